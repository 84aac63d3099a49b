/*
 * Builds sticks from an area, a background and a handle, then drives them with touches or an input
 * override and checks direction, handle position and layout. The first fixture fills the lower
 * half of the screen and covers dragging, dead zone, snapping, several fingers and floating. The
 * second derives from it and puts a smaller stick near the bottom edge to cover placement and
 * resizing. Both keep pointers to the parts of the stick made last, so a test must build one
 * before it looks at them.
 */
#include "engine/ui/Joystick.hpp"

#include <gtest/gtest.h>

#include "UiFixture.hpp"

namespace crumb::test {
namespace {

// The stick's area is the lower half of the screen; its 200-pixel background is centred at
// (500, 500), so 100 pixels of drag is full deflection.
struct JoystickFixture : UiFixture {
    Joystick* stick = nullptr;
    RectTransform* background = nullptr;
    RectTransform* handle = nullptr;

    Joystick& Make(JoystickMode mode = JoystickMode::Fixed, float deadZone = 0, bool snap = false) {
        // The batch lets the mode, dead zone and snapping be set before the stick comes to life,
        // so a floating one is hidden after the first frame.
        scene.BeginBatch();
        RectTransform& area = Element("Joystick", Hud(), {0, 0}, {1, 0.5f}, {}, {});
        background = &Box("Background", area.GetTransform(), {}, {200, 200});
        handle = &Box("Handle", background->GetTransform(), {}, {80, 80});
        stick = &area.GetGameObject().AddComponent<Joystick>();
        stick->Mode = mode;
        stick->DeadZone = deadZone;
        stick->SnapX = stick->SnapY = snap;
        scene.EndBatch();
        RunFrames(scene, 1);
        return *stick;
    }
    Vector3 HandleAt() const { return handle->GetTransform().Position(); }
};

TEST_F(JoystickFixture, ValueFollowsTheDrag) {
    struct Case {
        const char* Name;
        float DeadZone;
        bool Snap;
        Vector2 Thumb;
        Vector2 Expected;
    };
    // Values are the drag divided by 100. (700, 700) is cut to length 1, hence 0.7071 on each
    // axis; (510, 510) is 0.14 long, below the dead zone of 0.2, while 0.3 passes unscaled.
    // Snapping turns a drag of (60, 20) into (1, 0), but (40, -50) lies near the diagonal and
    // keeps both axes.
    const Case cases[] = {
        {"half right", 0, false, {550, 500}, {0.5f, 0}},
        {"past the rim is clamped", 0, false, {700, 500}, {1, 0}},
        {"diagonal past the rim", 0, false, {700, 700}, {0.70710678f, 0.70710678f}},
        {"down and left", 0, false, {470, 460}, {-0.3f, -0.4f}},
        {"inside the dead zone", 0.2f, false, {510, 510}, {0, 0}},
        {"outside the dead zone", 0.2f, false, {530, 500}, {0.3f, 0}},
        {"snapped near an axis", 0, true, {560, 520}, {1, 0}},
        {"snapped on a diagonal", 0, true, {540, 450}, {1, -1}},
        {"snapped near the vertical", 0, true, {490, 560}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Make(JoystickMode::Fixed, c.DeadZone, c.Snap);
        Down(1, {500, 500});
        Move(1, c.Thumb);
        EXPECT_NEAR(stick->Horizontal(), c.Expected.x, 1e-4f);
        EXPECT_NEAR(stick->Vertical(), c.Expected.y, 1e-4f);
        Up(1);
        EXPECT_EQ(stick->Direction(), Vector2(0, 0));
        // Every case makes its own stick, so the old one has to go before it could take the next
        // touch; the frame carries out the destroy.
        scene.Destroy(stick->GetGameObject());
        RunFrames(scene, 1);
    }
}

TEST_F(JoystickFixture, HandleShowsTheClampedDrag) {
    Make();
    Down(1, {500, 500});
    // The drag (60, -80) is exactly 100 long, so it reaches the rim without being cut; the next
    // one, of 300, is cut to 100.
    Move(1, {560, 420});
    EXPECT_TRUE(Vector3::Approximately(HandleAt(), {560, 420, 0}, 1e-3f));
    Move(1, {800, 500});
    EXPECT_TRUE(Vector3::Approximately(HandleAt(), {600, 500, 0}, 1e-3f));
    Up(1);
    EXPECT_TRUE(Vector3::Approximately(HandleAt(), {500, 500, 0}, 1e-3f));
}

TEST_F(JoystickFixture, OtherFingersNeitherTakeNorFreezeIt) {
    Make();
    Down(7, {500, 1500});  // above the stick's area: not its touch
    EXPECT_FALSE(stick->IsPressed());
    Down(3, {500, 500});
    Move(3, {550, 500});
    EXPECT_EQ(stick->TouchId(), 3);

    Up(7);  // the first-listed touch goes away under the stick's finger
    Move(3, {500, 580});
    EXPECT_NEAR(stick->Vertical(), 0.8f, 1e-4f);
    Down(9, {450, 450});  // a second finger inside the area changes nothing
    // Followed, this finger would pull the stick down and to the left; the value stays with touch
    // 3.
    Move(9, {400, 400});
    EXPECT_NEAR(stick->Horizontal(), 0, 1e-4f);
    EXPECT_NEAR(stick->Vertical(), 0.8f, 1e-4f);

    Up(3);
    EXPECT_FALSE(stick->IsPressed());
    EXPECT_EQ(stick->Direction(), Vector2(0, 0));
}

TEST_F(JoystickFixture, FloatingStickAppearsUnderTheThumb) {
    Make(JoystickMode::Floating);
    EXPECT_FALSE(background->GetGameObject().ActiveSelf());

    Down(1, {1000, 2000});  // outside its area
    EXPECT_FALSE(background->GetGameObject().ActiveSelf());
    Up(1);

    Down(2, {250, 300});
    EXPECT_TRUE(background->GetGameObject().ActiveSelf());
    EXPECT_TRUE(
        Vector3::Approximately(background->GetTransform().Position(), {250, 300, 0}, 1e-3f));
    // The stick is centred on the thumb, so landing off the area's middle gives no deflection.
    EXPECT_EQ(stick->Direction(), Vector2(0, 0));
    Move(2, {250, 250});
    EXPECT_NEAR(stick->Vertical(), -0.5f, 1e-4f);
    Up(2);
    EXPECT_FALSE(background->GetGameObject().ActiveSelf());
}

TEST_F(JoystickFixture, OverrideDrivesItWhileNoTouchDoes) {
    Make();
    input.SetJoystickOverride({0.6f, -0.8f});
    RunFrames(scene, 1);
    EXPECT_NEAR(stick->Horizontal(), 0.6f, 1e-5f);
    EXPECT_NEAR(stick->Vertical(), -0.8f, 1e-5f);
    // The override moves the handle as a drag would: 500 + 60 and 500 - 80.
    EXPECT_TRUE(Vector3::Approximately(HandleAt(), {560, 420, 0}, 1e-3f));

    Down(1, {500, 500});
    Move(1, {550, 500});
    EXPECT_NEAR(stick->Horizontal(), 0.5f, 1e-5f);  // the finger wins
    EXPECT_NEAR(stick->Vertical(), 0, 1e-5f);
    // The override is still set, so it takes over again once the finger lifts.
    Up(1);
    EXPECT_NEAR(stick->Vertical(), -0.8f, 1e-5f);

    input.ClearJoystickOverride();
    RunFrames(scene, 1);
    EXPECT_EQ(stick->Direction(), Vector2(0, 0));
}

// As the game lays it out: a 240-pixel stick centred 50 pixels above the bottom of a
// 1000 x 2000 screen, its background the same size, its handle 100.
struct PlacedJoystickFixture : JoystickFixture {
    Joystick& MakeAtTheBottom() {
        scene.BeginBatch();
        // Anchored to the middle of the bottom edge with its centre 170 up: half of 240 is 120,
        // which leaves the gap of 50.
        RectTransform& area =
            Element("Joystick", Hud(), {0.5f, 0}, {0.5f, 0}, {0, 170}, {240, 240});
        background = &Box("Background", area.GetTransform(), {}, {240, 240});
        handle = &Box("Handle", background->GetTransform(), {}, {100, 100});
        stick = &area.GetGameObject().AddComponent<Joystick>();
        scene.EndBatch();
        RunFrames(scene, 1);
        return *stick;
    }
    Vector3 BackgroundAt() const { return background->GetTransform().Position(); }
    float BackgroundWidth() const { return background->CanvasRect().Width; }
};

TEST_F(PlacedJoystickFixture, PlacementsMoveTheStickAndKeepItsGapToTheEdges) {
    struct Case {
        const char* Name;
        JoystickPlacement Placement;
        float Scale;
        Vector3 Centre;  // where the background stands
    };
    // The distance from an edge to the centre is 50 + 120 * Scale: 170 at 1, 230 at 1.5 and 110 at
    // 0.5. On the right it is taken from 1000, giving 830 and 770.
    const Case cases[] = {
        {"as the scene put it", JoystickPlacement::Centre, 1, {500, 170, 0}},
        {"left", JoystickPlacement::Left, 1, {170, 170, 0}},
        {"right", JoystickPlacement::Right, 1, {830, 170, 0}},
        {"right and large", JoystickPlacement::Right, 1.5f, {770, 230, 0}},
        {"centre and small", JoystickPlacement::Centre, 0.5f, {500, 110, 0}},
    };
    MakeAtTheBottom();
    // One stick goes through all the cases, so a size must apply to the original 240 and not to
    // the last one: 0.5 after 1.5 gives 120, not 180.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        stick->SetSize(c.Scale);
        stick->Place(c.Placement);
        RunFrames(scene, 1);
        EXPECT_TRUE(Vector3::Approximately(BackgroundAt(), c.Centre, 1e-3f)) << BackgroundAt().x;
        EXPECT_NEAR(BackgroundWidth(), 240 * c.Scale, 1e-3f);
        EXPECT_NEAR(handle->CanvasRect().Width, 100 * c.Scale, 1e-3f);
        EXPECT_EQ(stick->Mode, JoystickMode::Fixed);
        EXPECT_TRUE(background->GetGameObject().ActiveSelf());
        // Full deflection is still the background's rim.
        Down(1, {c.Centre.x, c.Centre.y});
        Move(1, {c.Centre.x + 120 * c.Scale, c.Centre.y});
        EXPECT_NEAR(stick->Horizontal(), 1, 1e-4f);
        Up(1);
    }
}

// A handle held still by the override is left alone, yet it keeps to the rim of a stick that
// grows under it; at rest it stays in the middle.
TEST_F(PlacedJoystickFixture, AHandleHeldStillFollowsTheSticksSize) {
    MakeAtTheBottom();
    input.SetJoystickOverride({1, 0});
    // The second frame repeats the same direction, so the handle has nothing new to follow before
    // the size changes.
    RunFrames(scene, 2);
    EXPECT_TRUE(Vector3::Approximately(HandleAt(), {620, 170, 0}, 1e-3f)) << HandleAt().x;
    stick->SetSize(1.5f);  // a background of 360, centred 230 up
    RunFrames(scene, 1);
    // The rim is now 360 / 2 = 180 from the centre at 500.
    EXPECT_TRUE(Vector3::Approximately(HandleAt(), {680, 230, 0}, 1e-3f)) << HandleAt().x;
    background->SetSizeDelta({300, 300});  // resized by other code
    RunFrames(scene, 1);
    // The rim must come from the background's present size: 300 / 2 = 150, while the centre stays
    // 230 up.
    EXPECT_TRUE(Vector3::Approximately(HandleAt(), {650, 230, 0}, 1e-3f)) << HandleAt().x;
    input.ClearJoystickOverride();
    RunFrames(scene, 1);
    EXPECT_TRUE(Vector3::Approximately(HandleAt(), {500, 230, 0}, 1e-3f)) << HandleAt().x;
    stick->SetSize(1);
    RunFrames(scene, 1);
    EXPECT_TRUE(Vector3::Approximately(HandleAt(), {500, 170, 0}, 1e-3f)) << HandleAt().x;
}

TEST_F(PlacedJoystickFixture, UnderTheThumbItFloatsOverTheLowerHalfAndComesBackFixed) {
    MakeAtTheBottom();
    stick->SetSize(1.5f);
    stick->Place(JoystickPlacement::UnderThumb);
    RunFrames(scene, 1);
    EXPECT_EQ(stick->Mode, JoystickMode::Floating);
    EXPECT_FALSE(background->GetGameObject().ActiveSelf());

    Down(1, {150, 1100});  // above the lower half
    EXPECT_FALSE(stick->IsPressed());
    Up(1);
    Down(2, {900, 950});
    EXPECT_TRUE(stick->IsPressed());
    EXPECT_TRUE(Vector3::Approximately(BackgroundAt(), {900, 950, 0}, 1e-3f));
    EXPECT_NEAR(BackgroundWidth(), 360, 1e-3f);
    // 90 pixels up against a radius of 180 is half. The finger may leave the lower half once it
    // has the stick.
    Move(2, {900, 1040});
    EXPECT_NEAR(stick->Vertical(), 0.5f, 1e-4f);

    // Moving the stick lets go of the finger that drove it.
    stick->SetSize(1);
    stick->Place(JoystickPlacement::Left);
    RunFrames(scene, 1);
    EXPECT_FALSE(stick->IsPressed());
    EXPECT_EQ(stick->Direction(), Vector2(0, 0));
    EXPECT_EQ(stick->Mode, JoystickMode::Fixed);
    EXPECT_TRUE(background->GetGameObject().ActiveSelf());
    EXPECT_TRUE(Vector3::Approximately(BackgroundAt(), {170, 170, 0}, 1e-3f));
    Up(2);
}

}  // namespace
}  // namespace crumb::test
