/*
 * Sends touches to buttons on a screen canvas and on a board in the world, and counts the clicks
 * that result. The fixture builds buttons whose clicks all go to one counter, and its Tap joins
 * down, an optional slide and up into one gesture. The tests vary where a touch begins and ends,
 * what state the button is in, and what lies above it.
 */
#include "engine/ui/Button.hpp"

#include <gtest/gtest.h>

#include "UiFixture.hpp"
#include "engine/camera/Camera.hpp"

namespace crumb::test {
namespace {

struct ButtonFixture : UiFixture {
    int clicks = 0;

    // Adds to the shared counter for every button made here, so a test with two buttons needs a
    // handler of its own to tell them apart.
    Button& MakeButton(const char* name, Transform& parent, Vector2 position, Vector2 size) {
        RectTransform& rect = Box(name, parent, position, size);
        auto& button = rect.GetGameObject().AddComponent<Button>();
        button.OnClick += Delegate<void()>::Unbound([this] { ++clicks; });
        return button;
    }
    void Tap(int id, Vector2 from, Vector2 to) {
        Down(id, from);
        if (!(from == to)) Move(id, to);
        Up(id);
    }
};

// A 200 x 100 button centred on the screen, at (500, 1000).
TEST_F(ButtonFixture, TouchClicksWhenItBeginsAndEndsInside) {
    struct Case {
        const char* Name;
        Vector2 From, To;
        bool Clicks;
    };
    // The button covers x from 400 to 600 and y from 950 to 1050, so the corner case stays one
    // pixel inside at both ends.
    const Case cases[] = {
        {"tap inside", {500, 1000}, {500, 1000}, true},
        {"near the corner", {401, 951}, {599, 1049}, true},
        {"slides out before lifting", {500, 1000}, {500, 1200}, false},
        {"begins outside, ends inside", {500, 1200}, {500, 1000}, false},
        {"outside", {700, 1000}, {700, 1000}, false},
    };
    MakeButton("Play", Hud(), {}, {200, 100});
    RunFrames(scene, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        clicks = 0;
        Tap(1, c.From, c.To);
        EXPECT_EQ(clicks, c.Clicks ? 1 : 0);
    }
}

TEST_F(ButtonFixture, UnavailableButtonsAreNotClicked) {
    Button& button = MakeButton("Play", Hud(), {}, {200, 100});
    RunFrames(scene, 1);
    // Each obstacle is undone before the next is tried, so each refusal has a single cause; the
    // successful click at the end shows that all were undone.
    button.Interactable = false;
    Tap(1, {500, 1000}, {500, 1000});
    EXPECT_FALSE(button.Click());
    button.Interactable = true;
    hud->SetEnabled(false);  // an undrawn canvas takes no touches
    Tap(1, {500, 1000}, {500, 1000});
    hud->SetEnabled(true);
    button.SetEnabled(false);
    EXPECT_FALSE(button.Click());
    button.SetEnabled(true);
    button.GetGameObject().SetActive(false);
    EXPECT_FALSE(button.Click());
    EXPECT_EQ(clicks, 0);

    button.GetGameObject().SetActive(true);
    EXPECT_TRUE(button.Click());
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonFixture, CanceledTouchClicksNothing) {
    MakeButton("Play", Hud(), {}, {200, 100});
    RunFrames(scene, 1);
    Down(1, {500, 1000});
    // Sent in place of the lift. Although the touch began inside and never left, it must not count
    // as a click.
    input.Queue(input_event::TouchCancel{1});
    RunFrames(scene, 1);
    EXPECT_EQ(clicks, 0);
}

TEST_F(ButtonFixture, TopmostButtonTakesTheTouch) {
    Button& below = MakeButton("Below", Hud(), {}, {200, 100});
    // Spans x from 450 to 650 while the lower button spans 400 to 600, so 560 is in both and 420
    // only in the lower.
    Button& above = MakeButton("Above", Hud(), {50, 0}, {200, 100});
    int belowClicks = 0;
    below.OnClick += Delegate<void()>::Unbound([&] { ++belowClicks; });
    RunFrames(scene, 1);
    Tap(1, {560, 1000}, {560, 1000});  // where both lie: the later sibling is drawn on top
    EXPECT_EQ(belowClicks, 0);
    EXPECT_EQ(clicks, 1);
    Tap(1, {420, 1000}, {420, 1000});  // only the lower one is there
    EXPECT_EQ(belowClicks, 1);
    (void)above;
}

TEST_F(ButtonFixture, WorldCanvasIsHitThroughTheMainCamera) {
    GameObject& cameraObject = scene.CreateObject("Main Camera");
    cameraObject.SetTag(Camera::MainCameraTag);
    cameraObject.AddComponent<Camera>();
    cameraObject.GetTransform().SetPosition({0, 0, -10});

    // A 1 m board of 100 units, facing the camera 10 m ahead of it.
    scene.BeginBatch();  // as a scene load does: fields first, then creation
    GameObject& board = scene.CreateObject("Board");
    auto& canvas = board.AddComponent<Canvas>();
    canvas.SetMode(CanvasMode::WorldSpace);
    canvas.SetWorldSize({100, 100});
    board.AddComponent<RectTransform>();
    board.GetTransform().SetLocalScale({0.01f, 0.01f, 0.01f});
    MakeButton("Shake", board.GetTransform(), {}, {100, 100});
    scene.EndBatch();
    RunFrames(scene, 1);

    Camera& camera = *cameraObject.GetComponent<Camera>();
    // The board is 100 * 0.01 = 1 m wide and reaches 0.5 m from its centre, so 0.45 is on it and
    // 0.55 beside it.
    Vector3 corner = camera.WorldToScreenPoint({0.45f, 0.45f, 0});
    Tap(1, {corner.x, corner.y}, {corner.x, corner.y});
    EXPECT_EQ(clicks, 1);
    Vector3 beside = camera.WorldToScreenPoint({0.55f, 0, 0});
    Tap(1, {beside.x, beside.y}, {beside.x, beside.y});
    EXPECT_EQ(clicks, 1);

    board.GetTransform().SetEulerAngles({0, 180, 0});  // seen from behind it still takes touches
    Tap(1, {500, 1000}, {500, 1000});
    EXPECT_EQ(clicks, 2);
    cameraObject.SetActive(false);  // no main camera: world canvases cannot be reached
    Tap(1, {500, 1000}, {500, 1000});
    EXPECT_EQ(clicks, 2);
}

}  // namespace
}  // namespace crumb::test
