/*
 * Drives the Input service the way a platform would: events are queued, a scene frame is run, and
 * the state is read back. A frame first moves the existing phases on, then takes in what sources
 * and callers have queued. An event that would hide an earlier one from the game, such as a
 * release in the same frame as its press, waits for a later frame. Queue order therefore matters,
 * and each check holds for the frame just run.
 */
#include "engine/input/Input.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace crumb {
namespace {

using namespace input_event;

class InputTest : public ::testing::Test {
protected:
    // Declared before input, whose initialiser asks this scene for the service.
    Scene scene;
    Input& input = scene.Service<Input>();

    void Frame() { scene.RunFrame(1.0f / 60.0f); }
    // Lists the phases in touch index order, so one comparison checks the count, the order and the
    // phases together.
    std::vector<TouchPhase> Phases() const {
        std::vector<TouchPhase> phases;
        for (int i = 0; i < input.TouchCount(); ++i)
            phases.push_back(input.GetTouch(i).Phase);
        return phases;
    }
};

using P = TouchPhase;

TEST_F(InputTest, PhasesAdvanceAcrossFramesAndAnEndedTouchIsSeenForOneFrame) {
    input.Queue(TouchDown{7, {100, 200}});
    EXPECT_EQ(input.TouchCount(), 0) << "events wait for the input phase";
    Frame();
    // ASSERT rather than EXPECT, because GetTouch(0) below needs a touch to be there.
    ASSERT_EQ(Phases(), std::vector<P>{P::Began});
    EXPECT_EQ(input.GetTouch(0).FingerId, 7);
    EXPECT_EQ(input.GetTouch(0).Position, (Vector2{100, 200}));

    Frame();
    EXPECT_EQ(Phases(), std::vector<P>{P::Stationary});

    input.Queue(TouchMove{7, {110, 190}});
    input.Queue(TouchMove{7, {130, 180}});
    Frame();
    ASSERT_EQ(Phases(), std::vector<P>{P::Moved});
    EXPECT_EQ(input.GetTouch(0).Position, (Vector2{130, 180}));
    // The delta runs from last frame's position to the newest one, across both moves: 130 - 100 =
    // 30 and 180 - 200 = -20.
    EXPECT_EQ(input.GetTouch(0).DeltaPosition, (Vector2{30, -20}));

    Frame();
    EXPECT_EQ(Phases(), std::vector<P>{P::Stationary});
    EXPECT_EQ(input.GetTouch(0).DeltaPosition, (Vector2{0, 0}));

    input.Queue(TouchUp{7});
    // The ended touch is still listed for this frame, so a reader polling once a frame cannot miss
    // the release; the next frame removes it.
    Frame();
    EXPECT_EQ(Phases(), std::vector<P>{P::Ended});
    Frame();
    EXPECT_EQ(input.TouchCount(), 0);
}

TEST_F(InputTest, ATapWithinOneFrameIsSeenBeganThenEnded) {
    input.Queue(TouchDown{1, {5, 5}});
    input.Queue(TouchUp{1});
    // Three events for one finger take three frames: Began, then Ended, then Began again at (9,
    // 9). Merging them would lose the tap.
    input.Queue(TouchDown{1, {9, 9}});  // the same finger again, behind the end
    Frame();
    EXPECT_EQ(Phases(), std::vector<P>{P::Began});
    Frame();
    EXPECT_EQ(Phases(), std::vector<P>{P::Ended});
    Frame();
    ASSERT_EQ(Phases(), std::vector<P>{P::Began});
    EXPECT_EQ(input.GetTouch(0).Position, (Vector2{9, 9}));
}

TEST_F(InputTest, TouchesKeepTheirOrderAndAnEndedOneItsIndexForItsLastFrame) {
    input.Queue(TouchDown{1, {0, 0}});
    input.Queue(TouchDown{2, {50, 50}});
    Frame();
    input.Queue(TouchCancel{1});
    input.Queue(TouchMove{2, {60, 50}});
    Frame();
    // Finger 1 is over but still holds index 0, so finger 2 stays at index 1. It moves down to
    // index 0 one frame later, when the cancelled touch is gone.
    EXPECT_EQ(Phases(), (std::vector<P>{P::Canceled, P::Moved}));
    Frame();
    ASSERT_EQ(input.TouchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).FingerId, 2);
    EXPECT_EQ(input.GetTouch(0).Phase, P::Stationary);
}

TEST_F(InputTest, EventsForFingersThatAreNotDownAreDropped) {
    // Neither finger was ever put down, so there is no touch to move or end, and none may be
    // created.
    input.Queue(TouchMove{3, {1, 1}});
    input.Queue(TouchUp{4});
    Frame();
    EXPECT_EQ(input.TouchCount(), 0);
}

TEST_F(InputTest, MouseButtonsAreHeldPressedAndReleasedOnceEach) {
    input.Queue(Button{MouseButton::Right, true});
    input.Queue(Button{MouseButton::Right, false});  // a click shorter than a frame
    Frame();
    EXPECT_TRUE(input.GetMouseButtonDown(MouseButton::Right));
    // The release is already queued but held back, so the button counts as down for this whole
    // frame and comes up in the next.
    EXPECT_TRUE(input.GetMouseButton(MouseButton::Right));
    EXPECT_FALSE(input.GetMouseButtonUp(MouseButton::Right));
    EXPECT_FALSE(input.GetMouseButton(MouseButton::Left));
    Frame();
    EXPECT_FALSE(input.GetMouseButtonDown(MouseButton::Right));
    EXPECT_FALSE(input.GetMouseButton(MouseButton::Right));
    EXPECT_TRUE(input.GetMouseButtonUp(MouseButton::Right));
    Frame();
    EXPECT_FALSE(input.GetMouseButtonUp(MouseButton::Right));
}

TEST_F(InputTest, MouseAxesAreDeltasOfOneFrameAndOtherAxesHold) {
    EXPECT_EQ(input.GetAxis("Horizontal"), 0.0f);
    input.Queue(Axis{"Horizontal", -1});
    // Mouse movement and the wheel are amounts for one frame and fall back to zero without a new
    // event. "Horizontal" is a position and stays at -1 until another event changes it.
    input.Queue(Axis{"Mouse X", 2.5f});
    input.Queue(Axis{"Mouse ScrollWheel", 0.1f});
    Frame();
    EXPECT_EQ(input.GetAxis("Horizontal"), -1.0f);
    EXPECT_EQ(input.GetAxis("Mouse X"), 2.5f);
    EXPECT_EQ(input.GetAxis("Mouse ScrollWheel"), 0.1f);
    Frame();
    EXPECT_EQ(input.GetAxis("Horizontal"), -1.0f);
    EXPECT_EQ(input.GetAxis("Mouse X"), 0.0f);
    EXPECT_EQ(input.GetAxis("Mouse ScrollWheel"), 0.0f);
}

TEST_F(InputTest, JoystickOverrideIsClampedAndClears) {
    EXPECT_FALSE(input.JoystickOverride());
    // Each component is limited to the range -1 to 1 on its own: -3 becomes -1 while 0.5 stays.
    input.SetJoystickOverride({0.5f, -3});
    ASSERT_TRUE(input.JoystickOverride());
    EXPECT_EQ(*input.JoystickOverride(), (Vector2{0.5f, -1}));
    Frame();
    EXPECT_TRUE(input.JoystickOverride()) << "an override holds across frames";
    input.ClearJoystickOverride();
    EXPECT_FALSE(input.JoystickOverride());
}

TEST_F(InputTest, SourcesQueueIntoTheSameFrameAfterPhasesAdvance) {
    int calls = 0;
    input.AddSource([&] {
        ++calls;
        // The source runs once a frame, and its touch on the second call must show as Began in
        // that same frame. Had phases advanced after the sources ran, it would already read
        // Stationary.
        if (calls == 2) input.Queue(TouchDown{1, {3, 4}});
    });
    Frame();
    EXPECT_EQ(input.TouchCount(), 0);
    Frame();
    EXPECT_EQ(Phases(), std::vector<P>{P::Began});
}

TEST_F(InputTest, AnEmptySafeAreaMeansTheWholeScreen) {
    input.SetScreen({800, 600});
    EXPECT_EQ(input.ScreenSize(), (Vector2{800, 600}));
    // With no safe area given, the rectangle is filled in from the screen size.
    EXPECT_EQ(input.SafeArea(), (ScreenRect{0, 0, 800, 600}));
    input.SetScreen({800, 600}, {0, 40, 800, 520});
    EXPECT_EQ(input.SafeArea(), (ScreenRect{0, 40, 800, 520}));
}

}  // namespace
}  // namespace crumb
