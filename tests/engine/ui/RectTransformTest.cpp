#include "engine/ui/RectTransform.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "UiFixture.hpp"

namespace crumb::test {
namespace {

using RectTransformTest = UiFixture;

void ExpectRect(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.X, expected.X, 1e-2f);
    EXPECT_NEAR(actual.Y, expected.Y, 1e-2f);
    EXPECT_NEAR(actual.Width, expected.Width, 1e-2f);
    EXPECT_NEAR(actual.Height, expected.Height, 1e-2f);
}

TEST_F(RectTransformTest, AnchorsFollowAResizedScreen) {
    // A panel stretched over the screen less a 20-pixel margin, a counter pinned 10 pixels from
    // the top-right corner, and an icon at the left of the counter.
    RectTransform& panel = Element("Panel", Hud(), {0, 0}, {1, 1}, {}, {-40, -40});
    RectTransform& counter =
        Element("Counter", Hud(), {1, 1}, {1, 1}, {-10, -10}, {300, 100}, {1, 1});
    RectTransform& icon =
        Element("Icon", counter.GetTransform(), {0, 0.5f}, {0, 0.5f}, {50, 0}, {80, 80});
    struct Screen {
        Vector2 Size;
        Rect Panel, Counter, Icon;
    };
    const Screen screens[] = {
        {{1000, 2000}, {20, 20, 960, 1960}, {690, 1890, 300, 100}, {700, 1900, 80, 80}},
        {{2400, 1080}, {20, 20, 2360, 1040}, {2090, 970, 300, 100}, {2100, 980, 80, 80}},
    };
    for (const Screen& s : screens) {
        SCOPED_TRACE(s.Size.x);
        input.SetScreen(s.Size);
        RunFrames(scene, 1);
        ExpectRect(panel.CanvasRect(), s.Panel);
        ExpectRect(counter.CanvasRect(), s.Counter);
        ExpectRect(icon.CanvasRect(), s.Icon);
        // On a screen canvas an element stands at its pivot, in pixels.
        Vector3 iconAt = icon.GetTransform().Position();
        EXPECT_NEAR(iconAt.x, s.Icon.X + 40, 1e-2f);
        EXPECT_NEAR(iconAt.y, s.Icon.Y + 40, 1e-2f);
        Vector3 counterAt = counter.GetTransform().Position();
        EXPECT_NEAR(counterAt.x, s.Size.x - 10, 1e-2f);
        EXPECT_NEAR(counterAt.y, s.Size.y - 10, 1e-2f);
    }
}

TEST_F(RectTransformTest, SafeAreaAnchorsFitTheSafeArea) {
    input.SetScreen({1080, 2400}, {0, 80, 1080, 2230});
    RectTransform& safe = Element("Safe", Hud(), {0, 80.0f / 2400}, {1, 2310.0f / 2400}, {}, {});
    RunFrames(scene, 1);
    ExpectRect(safe.CanvasRect(), {0, 80, 1080, 2230});
}

// Where an element is drawn: its rectangle's corners through its transform, in screen pixels.
Rect OnScreen(const RectTransform& rect) {
    Rect local = rect.LocalRect();
    Vector3 low = rect.GetTransform().TransformPoint({local.X, local.Y, 0});
    Vector3 high =
        rect.GetTransform().TransformPoint({local.X + local.Width, local.Y + local.Height, 0});
    return {low.x, low.y, high.x - low.x, high.y - low.y};
}

TEST_F(RectTransformTest, AScalingCanvasKeepsItsLayoutInTheSafeAreaOfEveryScreen) {
    // A HUD drawn for a 720-pixel short side: a counter 24 units in from the top-left corner of
    // the safe area, a stick centred 170 units above its bottom.
    hud->SetReferenceShortSide(720);
    hud->SetInSafeArea(true);
    RectTransform& counter =
        Element("Counter", Hud(), {0, 1}, {0, 1}, {24, -24}, {200, 68}, {0, 1});
    RectTransform& stick = Element("Stick", Hud(), {0.5f, 0}, {0.5f, 0}, {0, 170}, {240, 240});
    struct Screen {
        const char* Name;
        Vector2 Size;
        ScreenRect Safe;
        Rect Counter, Stick;
    };
    const Screen screens[] = {
        {"landscape as drawn", {1280, 720}, {}, {24, 628, 200, 68}, {520, 50, 240, 240}},
        {"portrait", {720, 1280}, {}, {24, 1188, 200, 68}, {240, 50, 240, 240}},
        {"small portrait, at 390/720",
         {390, 844},
         {},
         {13, 794.17f, 108.33f, 36.83f},
         {130, 27.08f, 130, 130}},
        {"twice the pixels", {2560, 1440}, {}, {48, 1256, 400, 136}, {1040, 100, 480, 480}},
        {"notched phone at 1.5",
         {1080, 2400},
         {0, 80, 1080, 2230},
         {36, 2172, 300, 102},
         {360, 155, 360, 360}},
    };
    for (const Screen& s : screens) {
        SCOPED_TRACE(s.Name);
        input.SetScreen(s.Size, s.Safe);
        RunFrames(scene, 1);
        ExpectRect(OnScreen(counter), s.Counter);
        ExpectRect(OnScreen(stick), s.Stick);
        Vector2 middle = s.Counter.Center();
        EXPECT_TRUE(counter.ContainsScreenPoint(middle, nullptr));
        EXPECT_FALSE(counter.ContainsScreenPoint({middle.x, s.Counter.Y - 2}, nullptr));
    }
}

// The inner canvas takes its scale from the outer one, whichever of them came first.
TEST_F(RectTransformTest, ACanvasInsideAScaledOneKeepsTheWholeScreenAtItsOwnScale) {
    for (bool innerFirst : {false, true}) {
        SCOPED_TRACE(innerFirst ? "the inner canvas made first" : "the outer canvas made first");
        Scene ownScene;
        Input& ownInput = ownScene.Service<Input>();
        ownInput.SetScreen({720, 1280}, {0, 100, 720, 1100});
        GameObject& outer = ownScene.CreateObject("HUD");
        GameObject& overlay = ownScene.CreateObject("Overlay", &outer.GetTransform());
        auto makeCanvas = [](GameObject& object, float shortSide) {
            Canvas& canvas = object.AddComponent<Canvas>();
            canvas.SetReferenceShortSide(shortSide);
            canvas.SetInSafeArea(shortSide > 0);
            object.AddComponent<RectTransform>();
        };
        if (innerFirst) makeCanvas(overlay, 0);
        makeCanvas(outer, 360);
        if (!innerFirst) makeCanvas(overlay, 0);
        GameObject& shadeObject = ownScene.CreateObject("Shade", &overlay.GetTransform());
        RectTransform& shade = shadeObject.AddComponent<RectTransform>();
        shade.SetAnchorMin({0, 0});
        shade.SetAnchorMax({1, 1});
        shade.SetSizeDelta({});
        RunFrames(ownScene, 1);
        ExpectRect(OnScreen(shade), {0, 0, 720, 1280});
        // The phone turned: in place at the first frame, and still there at the next ones.
        ownInput.SetScreen({1280, 720}, {100, 0, 1080, 720});
        for (int frame = 0; frame < 2; ++frame) {
            RunFrames(ownScene, 1);
            ExpectRect(OnScreen(shade), {0, 0, 1280, 720});
        }
    }
}

TEST_F(RectTransformTest, MovedElementStaysUntilItsLayoutChanges) {
    RectTransform& panel = Box("Panel", Hud(), {0, 0}, {100, 100});
    RectTransform& other = Box("Other", Hud(), {0, -300}, {100, 100});
    RunFrames(scene, 1);
    panel.GetTransform().SetPosition({100, 100, 0});  // a tween slid it away
    const std::function<void()> elsewhere[] = {
        [] {},
        [&] {
            other.SetAnchoredPosition({0, -400});
        },
        [&] { scene.CreateObject("Tree"); },  // every element is looked at again
    };
    for (const auto& change : elsewhere) {
        change();
        RunFrames(scene, 1);
        EXPECT_TRUE(Vector3::Approximately(panel.GetTransform().Position(), {100, 100, 0}));
    }
    panel.SetAnchoredPosition({0, 50});
    RunFrames(scene, 1);
    EXPECT_TRUE(Vector3::Approximately(panel.GetTransform().Position(), {500, 1050, 0}));
}

// Where the layout puts the transform: at its pivot, measured from its parent's pivot.
void ExpectAtItsPivot(const RectTransform& rect) {
    const Transform* parent = rect.GetTransform().Parent();
    const auto* above = parent->GetGameObject().GetComponent<RectTransform>();
    const Vector2 offset = rect.PivotPosition() - above->PivotPosition();
    SCOPED_TRACE(rect.GetGameObject().Name());
    EXPECT_NEAR(rect.GetTransform().LocalPosition().x, offset.x, 1e-2f);
    EXPECT_NEAR(rect.GetTransform().LocalPosition().y, offset.y, 1e-2f);
}

// Layouts are kept from frame to frame, and a frame lays out only what changed; each change
// below must still reach the icon, two levels down, in the next frame, and the frame after it,
// with nothing changed, lays nothing out.
TEST_F(RectTransformTest, KeptLayoutsFollowAChangeAnywhereAbove) {
    const UiSystem& ui = scene.Service<UiSystem>();
    hud->SetInSafeArea(true);  // the whole screen until the screen has a safe area
    RectTransform& panel = Element("Panel", Hud(), {0, 0}, {1, 1}, {}, {-40, -40});
    RectTransform& bar = Element("Bar", panel.GetTransform(), {0, 1}, {1, 1}, {0, -50}, {0, 100});
    RectTransform& icon =
        Element("Icon", bar.GetTransform(), {0, 0.5f}, {0, 0.5f}, {50, 0}, {80, 80});
    GameObject& board = scene.CreateObject("Board");
    Canvas& world = board.AddComponent<Canvas>();
    world.SetMode(CanvasMode::WorldSpace);
    world.SetWorldSize({400, 200});
    RectTransform& holder = board.AddComponent<RectTransform>();
    RunFrames(scene, 1);
    ExpectRect(icon.CanvasRect(), {30, 1890, 80, 80});
    struct Change {
        const char* What;
        std::function<void()> Make;
        Rect Icon;
    };
    const Change changes[] = {
        {"the panel's margin",
         [&] {
             panel.SetSizeDelta({-100, -100});
         },
         {60, 1860, 80, 80}},
        {"the bar's place",
         [&] {
             bar.SetAnchoredPosition({0, -100});
         },
         {60, 1810, 80, 80}},
        {"the screen",
         [&] {
             input.SetScreen({500, 1000});
         },
         {60, 810, 80, 80}},
        {"the icon's anchors",
         [&] {
             icon.SetAnchorMin({0.5f, 0.5f});
             icon.SetAnchorMax({0.5f, 0.5f});
         },
         {260, 810, 80, 80}},
        {"the icon's pivot",
         [&] {
             icon.SetPivot({0, 0});
         },
         {300, 850, 80, 80}},
        {"the bar's pivot",
         [&] {
             bar.SetPivot({0.5f, 0});
         },
         {300, 900, 80, 80}},
        {"the safe area",
         [&] {
             input.SetScreen({500, 1000}, {0, 100, 500, 800});
         },
         {300, 800, 80, 80}},
        {"the canvas's scale", [&] { hud->SetReferenceShortSide(250); }, {175, 350, 80, 80}},
        {"the bar's place while the panel is hidden",
         [&] {
             panel.GetGameObject().SetActive(false);
             bar.SetAnchoredPosition({0, -150});
             RunFrames(scene, 1);
             panel.GetGameObject().SetActive(true);
         },
         {175, 300, 80, 80}},
        {"the bar's parent",
         [&] { bar.GetTransform().SetParent(&holder.GetTransform(), false); },
         {250, 100, 80, 80}},
        {"the world canvas's size",
         [&] {
             world.SetWorldSize({400, 400});
         },
         {250, 300, 80, 80}},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.What);
        change.Make();
        // Asked at once, before any layout, as the joystick asks for its background.
        ExpectRect(icon.CanvasRect(), change.Icon);
        RunFrames(scene, 1);
        ExpectRect(icon.CanvasRect(), change.Icon);
        // And each transform on the way stands where the layout puts it.
        for (const RectTransform* rect : {&panel, &bar, &icon})
            ExpectAtItsPivot(*rect);
        const uint64_t visited = ui.VisitedRects();
        RunFrames(scene, 1);
        EXPECT_EQ(ui.VisitedRects(), visited);
    }
}

// A kept layout is asked for again before the UI system has seen a new screen (an input source
// reading the screen in the frame it turned): the screen counts even with the safe area the same.
TEST_F(RectTransformTest, AKeptLayoutFollowsANewScreenAtOnce) {
    input.SetScreen({1000, 2000}, {0, 0, 800, 1500});
    RectTransform& bar = Element("Bar", Hud(), {0, 1}, {1, 1}, {0, -50}, {0, 100});
    RunFrames(scene, 1);
    ExpectRect(bar.CanvasRect(), {0, 1900, 1000, 100});
    input.SetScreen({600, 1200}, {0, 0, 800, 1500});
    ExpectRect(bar.CanvasRect(), {0, 1100, 600, 100});
}

// A set element is laid out with what hangs on it, and nothing else; a change that may move
// anything lays out every shown element.
TEST_F(RectTransformTest, ASetElementLaysOutItsOwnBranchOnly) {
    const UiSystem& ui = scene.Service<UiSystem>();
    RectTransform& panel = Element("Panel", Hud(), {0, 0}, {1, 1}, {}, {-40, -40});
    RectTransform& bar = Element("Bar", panel.GetTransform(), {0, 1}, {1, 1}, {0, -50}, {0, 100});
    RectTransform& icon =
        Element("Icon", bar.GetTransform(), {0, 0.5f}, {0, 0.5f}, {50, 0}, {80, 80});
    Box("Hidden", bar.GetTransform(), {}, {10, 10}).GetGameObject().SetActive(false);
    RectTransform& stick = Box("Stick", Hud(), {0, -800}, {200, 200});
    RunFrames(scene, 1);
    struct Change {
        const char* What;
        std::function<void()> Make;
        uint64_t Visited;
    };
    const Change changes[] = {
        {"the icon",
         [&] {
             icon.SetAnchoredPosition({60, 0});
         },
         1},
        {"the bar",
         [&] {
             bar.SetAnchoredPosition({0, -60});
         },
         2},
        {"the bar twice and the icon",
         [&] {
             bar.SetSizeDelta({0, 120});
             bar.SetSizeDelta({0, 110});
             icon.SetSizeDelta({90, 90});
         },
         3},
        {"the stick and the panel",
         [&] {
             stick.SetPivot({0, 0});
             panel.SetAnchoredPosition({5, 5});
         },
         4},
        {"the stick to what it holds",
         [&] {
             stick.SetPivot({0, 0});
         },
         0},
        {"the screen",
         [&] {
             input.SetScreen({2000, 1000});
         },
         5},
        {"the canvas", [&] { hud->SetReferenceShortSide(500); }, 5},
        {"an object made elsewhere", [&] { scene.CreateObject("Tree"); }, 5},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.What);
        const uint64_t before = ui.VisitedRects();
        change.Make();
        RunFrames(scene, 1);
        EXPECT_EQ(ui.VisitedRects() - before, change.Visited);
    }
    // What moved is where it belongs: on the 1000-unit wide canvas, 60 units in from the left
    // end of the bar, which is 960 wide and has its pivot in its middle.
    EXPECT_NEAR(icon.GetTransform().LocalPosition().x, -960.0f / 2 + 60, 1e-2f);
}

// An element laid out at once after it was set (as the joystick places its handle) is left by
// the next layout, unless it is set again, something hangs on it or something above it moved;
// each time it stands where a layout of everything puts it.
TEST_F(RectTransformTest, AnElementLaidOutAsItIsSetIsLeftOnlyWhileThatLayoutHolds) {
    const UiSystem& ui = scene.Service<UiSystem>();
    RectTransform& panel = Box("Panel", Hud(), {0, 0}, {600, 600});
    RectTransform& solo = Box("Solo", panel.GetTransform(), {0, 0}, {80, 80});
    RectTransform& holder = Box("Holder", panel.GetTransform(), {100, 0}, {80, 80});
    RectTransform& inner = Element("Inner", holder.GetTransform(), {0, 0}, {1, 1}, {5, 5}, {});
    RunFrames(scene, 1);
    struct Change {
        const char* What;
        std::function<void()> Make;
        uint64_t Visited;
    };
    auto setAndLayOut = [](RectTransform& rect, Vector2 position) {
        rect.SetAnchoredPosition(position);
        rect.ApplyLayout();
    };
    const Change changes[] = {
        {"set and laid out",
         [&] {
             setAndLayOut(solo, {10, 0});
         },
         0},
        {"set, laid out and set again",
         [&] {
             setAndLayOut(solo, {20, 0});
             solo.SetAnchoredPosition({30, 0});
         },
         1},
        {"set and laid out, then its parent set",
         [&] {
             setAndLayOut(solo, {40, 0});
             panel.SetSizeDelta({500, 500});
         },
         4},
        {"set and laid out with an element under it",
         [&] {
             setAndLayOut(holder, {120, 0});
         },
         2},
        {"set and laid out, then the screen turned",
         [&] {
             setAndLayOut(solo, {50, 0});
             input.SetScreen({2000, 1000});
         },
         5},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.What);
        const uint64_t before = ui.VisitedRects();
        change.Make();
        RunFrames(scene, 1);
        EXPECT_EQ(ui.VisitedRects() - before, change.Visited);
        for (const RectTransform* rect : {&panel, &solo, &holder, &inner})
            ExpectAtItsPivot(*rect);
    }
}

// Set in the middle of a frame and then put away before the next layout.
class SetAndGone : public Component {
public:
    bool Destroy = false;
    void OnUpdate() override {
        GetComponent<RectTransform>()->SetAnchoredPosition({10, 10});
        if (Destroy)
            GetScene().Destroy(GetGameObject());
        else
            GetGameObject().SetActive(false);
    }
};

TEST_F(RectTransformTest, AnElementSetAndThenHiddenOrDestroyedIsPassedOver) {
    RectTransform& hidden = Box("Hidden", Hud(), {}, {100, 100});
    hidden.GetGameObject().AddComponent<SetAndGone>();
    Box("Destroyed", Hud(), {}, {100, 100}).GetGameObject().AddComponent<SetAndGone>().Destroy =
        true;
    RunFrames(scene, 3);
    EXPECT_EQ(scene.Find("HUD/Destroyed"), nullptr);
    hidden.GetGameObject().SetActive(true);
    EXPECT_TRUE(Vector3::Approximately(hidden.GetTransform().Position(), {510, 1010, 0}));
}

TEST_F(RectTransformTest, AHiddenElementCatchesUpWhenShown) {
    RectTransform& panel = Element("Panel", Hud(), {0, 0}, {1, 1}, {}, {-40, -40});
    RectTransform& counter =
        Element("Counter", panel.GetTransform(), {1, 1}, {1, 1}, {-10, -10}, {300, 100}, {1, 1});
    RunFrames(scene, 1);
    panel.GetGameObject().SetActive(false);
    input.SetScreen({2400, 1080});
    counter.SetAnchoredPosition({-20, -20});
    RunFrames(scene, 2);
    panel.GetGameObject().SetActive(true);
    RunFrames(scene, 1);
    ExpectRect(counter.CanvasRect(), {2060, 940, 300, 100});
    EXPECT_NEAR(counter.GetTransform().Position().x, 2360, 1e-2f);
    EXPECT_NEAR(counter.GetTransform().Position().y, 1040, 1e-2f);
}

TEST_F(RectTransformTest, ScreenPointsHitTheScaledElement) {
    RectTransform& box = Box("Box", Hud(), {}, {200, 100});
    RunFrames(scene, 1);
    EXPECT_TRUE(box.ContainsScreenPoint({590, 1040}, nullptr));
    box.GetTransform().SetLocalScale({0.5f, 0.5f, 1});  // half way through an appear tween
    EXPECT_FALSE(box.ContainsScreenPoint({590, 1040}, nullptr));
    EXPECT_TRUE(box.ContainsScreenPoint({540, 1020}, nullptr));
    box.GetTransform().SetLocalScale({0, 0, 0});
    EXPECT_FALSE(box.ContainsScreenPoint({500, 1000}, nullptr));
}

}  // namespace
}  // namespace crumb::test
