// The farm as the player sees it: frames of the shipped scene drawn off screen at the game's
// window size, in landscape and in portrait.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/sdl/SdlBackend.hpp"
#include "engine/render/GlRenderer.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/ui/Canvas.hpp"
#include "engine/ui/RectTransform.hpp"
#include "engine/ui/TextLabel.hpp"
#include "game/items/Item.hpp"
#include "game/items/ObjectPooler.hpp"
#include "game/items/SidePanel.hpp"
#include "tests/e2e/FarmRun.hpp"
#include "tests/support/FrameLoops.hpp"
#include "tests/support/OffscreenWindow.hpp"

namespace {

// The most draw calls a frame of the whole farm may take on a phone.
constexpr int DrawCallBudget = 150;

struct Screen {
    const char* Name;
    int Width, Height;
    // Empty for the whole screen.
    crumb::ScreenRect Safe;
};

const Screen Landscape{"Landscape", 1280, 720, {}};

// A pixel rectangle with the origin at the bottom-left, as screen points have it.
struct PixelBox {
    int Left = 0, Bottom = 0, Right = -1, Top = -1;  // inclusive; empty while Right < Left
    bool Empty() const { return Right < Left; }
};

class LookTest : public e2e::FarmRun {
protected:
    void Open(const Screen& screen) {
        width = screen.Width;
        height = screen.Height;
        window = crumb::test::OpenOffscreenWindow(width, height, whyNot);
        safe = screen.Safe;
    }
    virtual Screen Wanted() const { return Landscape; }
    void SetUp() override {
        FarmRun::SetUp();
        Open(Wanted());
        if (!window) GTEST_SKIP() << "no GL context in this environment: " << whyNot;
    }
    // The farm with the window's screen (and the case's safe area) in place before its HUD is
    // made, as the app loads it.
    std::unique_ptr<crumb::Scene> LoadOnScreen() {
        auto scene = std::make_unique<crumb::Scene>();
        scene->Service<crumb::Input>().SetScreen(
            {static_cast<float>(width), static_cast<float>(height)}, safe);
        crumb::LoadScene(*scene, registry, crumb::DefaultAssetsRoot() / "scenes/Main.json");
        return scene;
    }

    std::vector<uint8_t> Draw(crumb::Scene& scene) {
        window->Renderer().Draw(scene, width, height);
        return window->Renderer().ReadPixels(width, height);
    }
    // The pixels that change when `hide` takes something out of the picture and `show` puts it
    // back.
    std::vector<bool> Difference(crumb::Scene& scene, const std::function<void()>& hide,
                                 const std::function<void()>& show) {
        const std::vector<uint8_t> with = Draw(scene);
        hide();
        const std::vector<uint8_t> without = Draw(scene);
        show();
        std::vector<bool> mask(with.size() / 4);
        for (size_t i = 0; i < mask.size(); ++i)
            for (size_t c = 0; c < 3; ++c)
                mask[i] = mask[i] || with[i * 4 + c] != without[i * 4 + c];
        return mask;
    }
    // The pixels where the character's figure is: those that change when its renderers are
    // hidden. Its shadow is left out of both pictures, as it moves with the camera.
    std::vector<bool> CharacterMask(crumb::Scene& scene) {
        auto renderers = scene.Find("Player")->GetComponentsInChildren<crumb::MeshRenderer>();
        std::vector<float> shadows;
        for (auto* r : renderers)
            shadows.push_back(std::exchange(r->Shadow, 0.0f));
        auto shown = [&](bool value) {
            return [&renderers, value] {
                for (auto* r : renderers)
                    r->SetEnabled(value);
            };
        };
        std::vector<bool> mask = Difference(scene, shown(false), shown(true));
        for (size_t i = 0; i < renderers.size(); ++i)
            renderers[i]->Shadow = shadows[i];
        return mask;
    }
    PixelBox Bounds(const std::vector<bool>& mask) const {
        PixelBox box{width, height, -1, -1};
        for (size_t i = 0; i < mask.size(); ++i) {
            if (!mask[i]) continue;
            int x = static_cast<int>(i % static_cast<size_t>(width));
            // The frame is read back top row first.
            int y = height - 1 - static_cast<int>(i / static_cast<size_t>(width));
            box = {std::min(box.Left, x), std::min(box.Bottom, y), std::max(box.Right, x),
                   std::max(box.Top, y)};
        }
        return box;
    }
    // Where the layout puts an element on a screen canvas, in pixels.
    static crumb::Rect LaidOut(const crumb::RectTransform& rect) {
        crumb::Rect r = rect.CanvasRect();
        float scale = rect.GetCanvas()->ScaleFactor();
        return {r.X * scale, r.Y * scale, r.Width * scale, r.Height * scale};
    }
    // Every good's panel in view at once, each with a four-digit count.
    static std::vector<SidePanel*> ShowEveryPanel(crumb::Scene& scene) {
        Walk(scene, {1, 0}, 0.5f);  // past the start screen
        std::vector<SidePanel*> panels;
        for (crumb::Transform* child : scene.Find("GameManager/UI")->GetTransform().Children())
            if (auto* panel = child->GetGameObject().GetComponent<SidePanel>())
                panels.push_back(panel);
        EXPECT_GE(panels.size(), 12u);
        for (SidePanel* panel : panels) {
            panel->Show(false);
            panel->SetText(8888);
        }
        crumb::test::RunSeconds(scene, 0.5f);  // the panels' scale tweens are over
        return panels;
    }
    // Within a thousandth of a pixel: an edge laid on the safe area's edge is inside it.
    static bool Inside(const crumb::Rect& box, const crumb::Rect& area) {
        constexpr float slack = 1e-3f;
        return box.X >= area.X - slack && box.Y >= area.Y - slack &&
               box.X + box.Width <= area.X + area.Width + slack &&
               box.Y + box.Height <= area.Y + area.Height + slack;
    }
    static void ExpectInSafeAreaClearOfTheJoystick(crumb::Scene& scene,
                                                   const std::vector<SidePanel*>& panels,
                                                   const crumb::Rect& safeArea) {
        const auto* stick = scene.Find("Controls/Safe Area/Joystick/Background")
                                ->GetComponent<crumb::RectTransform>();
        const crumb::Rect joystick = LaidOut(*stick);
        EXPECT_TRUE(Inside(joystick, safeArea)) << "the joystick at " << joystick.X << ", "
                                                << joystick.Y << " is outside the safe area";
        for (SidePanel* panel : panels) {
            SCOPED_TRACE(panel->GetGameObject().Name());
            ASSERT_TRUE(panel->GetGameObject().ActiveInHierarchy());
            const crumb::Rect box = LaidOut(*panel->GetComponent<crumb::RectTransform>());
            EXPECT_TRUE(Inside(box, safeArea))
                << "the panel at " << box.X << ", " << box.Y << " is outside the safe area";
            const bool apart =
                box.X >= joystick.X + joystick.Width || joystick.X >= box.X + box.Width ||
                box.Y >= joystick.Y + joystick.Height || joystick.Y >= box.Y + box.Height;
            EXPECT_TRUE(apart) << "the panel covers the joystick";
        }
    }
    crumb::Rect SafeArea() const {
        if (safe.Width > 0) return {safe.X, safe.Y, safe.Width, safe.Height};
        return {0, 0, static_cast<float>(width), static_cast<float>(height)};
    }

    std::unique_ptr<crumb::SdlBackend> window;
    std::string whyNot;
    int width = 0, height = 0;
    crumb::ScreenRect safe;
};

// The colours of a sample of the frame's pixels: a blank frame has one.
size_t Colours(const std::vector<uint8_t>& frame) {
    std::vector<uint32_t> colours;
    for (size_t i = 0; i < frame.size(); i += 4 * 97)
        colours.push_back(frame[i] | frame[i + 1] << 8 | frame[i + 2] << 16);
    std::sort(colours.begin(), colours.end());
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    return colours.size();
}

size_t Count(const std::vector<bool>& mask) {
    return static_cast<size_t>(std::count(mask.begin(), mask.end(), true));
}

class ScreenLookTest : public LookTest, public testing::WithParamInterface<Screen> {
protected:
    Screen Wanted() const override { return GetParam(); }
};

TEST_P(ScreenLookTest, AFrameOfTheFarmIsNotBlankAndTheWalkingCharacterMoves) {
    auto scene = LoadOnScreen();
    Walk(*scene, {1, 0}, 1.0f);  // past the start screen, turned and up to speed
    scene->Service<crumb::Input>().SetJoystickOverride({1, 0});

    EXPECT_GT(Colours(Draw(*scene)), 20u) << "the frame is nearly one colour";

    const std::vector<bool> before = CharacterMask(*scene);
    crumb::test::RunSeconds(*scene, 0.2f);
    const std::vector<bool> after = CharacterMask(*scene);
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); ++i)
        changed += before[i] != after[i];
    // A figure of a few hundred pixels on the smallest screen, thousands on the larger ones.
    ASSERT_GT(Count(before), static_cast<size_t>(width * height) / 1500) << "not in view";
    // Walking across the view, the camera keeps the character in one place on screen: with
    // limbs that hang still hardly a pixel of its figure changes; with the swing and the bob
    // about half of them do.
    EXPECT_GT(changed, Count(before) / 5) << "the character's pixels stand still while it walks";
}

// Every good's panel shown at once, each with a four-digit count: its count is drawn, and drawn
// inside the panel as the layout places it; every panel lies inside the safe area and clear of
// the joystick.
TEST_P(ScreenLookTest, EveryCounterIsDrawnInsideItsPanelInsideTheSafeAreaClearOfTheJoystick) {
    auto scene = LoadOnScreen();
    const std::vector<SidePanel*> panels = ShowEveryPanel(*scene);
    ExpectInSafeAreaClearOfTheJoystick(*scene, panels, SafeArea());
    for (SidePanel* panel : panels) {
        SCOPED_TRACE(panel->GetGameObject().Name());
        const crumb::Rect box = LaidOut(*panel->GetComponent<crumb::RectTransform>());
        auto* count =
            panel->GetTransform().Find("Count")->GetGameObject().GetComponent<crumb::TextLabel>();
        const PixelBox drawn = Bounds(Difference(
            *scene, [&] { count->SetEnabled(false); }, [&] { count->SetEnabled(true); }));
        ASSERT_FALSE(drawn.Empty()) << "the count is not drawn";
        // Digits at least 12 pixels tall, as a desktop's small print; on the smallest screen
        // here they are 14 or 15.
        EXPECT_GE(drawn.Top - drawn.Bottom + 1, 12);
        EXPECT_GE(static_cast<float>(drawn.Left), box.X);
        EXPECT_GE(static_cast<float>(drawn.Bottom), box.Y);
        EXPECT_LT(static_cast<float>(drawn.Right), box.X + box.Width);
        EXPECT_LT(static_cast<float>(drawn.Top), box.Y + box.Height);
    }
}

// A window turned from landscape to a small notched portrait in play: the next frame's HUD
// fits the new screen. Needs no picture.
TEST_F(LookTest, TurnedToPortraitInPlayTheHudFitsTheNewScreen) {
    auto scene = LoadOnScreen();
    const std::vector<SidePanel*> panels = ShowEveryPanel(*scene);
    const crumb::ScreenRect notched{0, 34, 390, 776};
    scene->Service<crumb::Input>().SetScreen({390, 844}, notched);
    crumb::test::RunFrames(*scene, 1);
    ExpectInSafeAreaClearOfTheJoystick(*scene, panels,
                                       {notched.X, notched.Y, notched.Width, notched.Height});
}

// A phone at its pixel size, a notched one whose bars take the top and bottom, and a small
// window of a phone's shape.
INSTANTIATE_TEST_SUITE_P(Screens, ScreenLookTest,
                         testing::Values(Landscape, Screen{"Portrait", 720, 1280, {}},
                                         Screen{"NotchedPortrait", 720, 1280, {0, 48, 720, 1160}},
                                         Screen{"SmallPortrait", 390, 844, {}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Minimised, the farm saves as a phone app sent to the background does, and restored it is
// drawn again by the same window and context.
TEST_F(LookTest, MinimisingTheWindowSavesTheFarmAndRestoringItDrawsAgain) {
    auto scene = LoadOnScreen();
    Walk(*scene, {1, 0}, 1.0f);
    const crumb::Vector3 walkedTo = PlayerPosition(*scene);
    const size_t drawnBefore = Colours(Draw(*scene));
    window->Post(crumb::WindowChange::Minimised);
    window->Post(crumb::WindowChange::Restored);
    window->PollEvents(*scene);
    EXPECT_FALSE(window->QuitRequested());
    EXPECT_EQ(Colours(Draw(*scene)), drawnBefore);

    // Thrown away without a quit, as a phone kills a paused app: the next start on the same
    // data folder stands where the minimised one walked to.
    scene.reset();
    auto again = LoadOnScreen();
    crumb::test::RunFrames(*again, 1);
    EXPECT_TRUE(crumb::Vector3::Approximately(PlayerPosition(*again), walkedTo, 0.05f))
        << PlayerPosition(*again).x << " against " << walkedTo.x;
}

// A pickup's model turns while the pickup flies to its panel and stands as it was once it has
// arrived. Needs no picture. A chocolate waits for its tree to release it.
class PickupLookTest : public e2e::FarmRun {};

TEST_F(PickupLookTest, APickupsModelSpinsInFlightAndStandsStillOnceItArrives) {
    auto scene = Load();
    Walk(*scene, {0, 1}, 0.5f);
    crumb::Vector3 near = PlayerPosition(*scene) + crumb::Vector3{1, 1, 0};
    crumb::GameObject* pickup =
        ObjectPooler::Instance()->SpawnFromPool("Chocolate", near, crumb::Quaternion::Identity());
    ASSERT_TRUE(pickup);
    auto* item = pickup->GetComponent<Item>();
    crumb::Transform* model = pickup->GetTransform().Find("Model");
    ASSERT_TRUE(item && model);
    const crumb::Quaternion rest = model->LocalRotation();
    item->Move();
    float turned = 0;
    crumb::Quaternion last = rest;
    int flyingFrames = 0;
    for (int frame = 0; frame < 240 && item->OnTheWay(); ++frame) {
        crumb::test::RunFrames(*scene, 1);
        if (!item->Flying()) continue;
        ++flyingFrames;
        turned += crumb::Quaternion::Angle(last, model->LocalRotation());
        last = model->LocalRotation();
    }
    ASSERT_GT(flyingFrames, 0) << "the pickup never flew";
    EXPECT_GT(turned / static_cast<float>(flyingFrames), 3.0f) << "degrees a frame in flight";
    crumb::test::RunFrames(*scene, 2);
    EXPECT_TRUE(crumb::Quaternion::Approximately(model->LocalRotation(), rest, 0.5f));
}

// Every object under the map shown, as on a farm whose every plot is bought, seen from high
// enough to take it all in.
TEST_F(LookTest, TheWholeFarmDrawsWithinTheDrawCallBudget) {
    auto scene = LoadOnScreen();
    Walk(*scene, {0, 1}, 0.5f);
    std::function<void(crumb::Transform&)> showAll = [&](crumb::Transform& t) {
        t.GetGameObject().SetActive(true);
        for (crumb::Transform* child : t.Children())
            showAll(*child);
    };
    showAll(scene->Find("Map")->GetTransform());
    crumb::test::RunSeconds(*scene, 0.5f);
    Draw(*scene);
    const int drawCalls = window->Renderer().DrawCalls();
    // One per renderer is what drawing them one by one costs.
    size_t renderers = 0;
    for (auto* r : scene->FindObjectsOfType<crumb::MeshRenderer>())
        renderers += r->Enabled();
    std::cout << "draw calls: " << drawCalls << " for " << renderers << " mesh renderers\n";
    EXPECT_LE(drawCalls, DrawCallBudget);
    EXPECT_GT(renderers, static_cast<size_t>(DrawCallBudget));
}

}  // namespace
