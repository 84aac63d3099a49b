// Interaction zones, HUD triggers, popups and camera-facing labels in the world.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/ui/Canvas.hpp"
#include "engine/ui/TextLabel.hpp"
#include "game/items/HUDTrigger.hpp"
#include "game/items/InteractionPoint.hpp"
#include "game/items/LookAtCamera.hpp"
#include "game/items/Popup.hpp"
#include "tests/game/items/ItemsTestSupport.hpp"

namespace {

using crumb::Quaternion;
using crumb::Vector3;

// An owner of a zone, as an oven is: it hears every crossing.
class Listener : public crumb::Component {
public:
    // One entry is added per call, so Heard keeps the order as well as the number of crossings.
    // The tests compare the whole list, which makes a repeated call fail as surely as a missing
    // one.
    void PointTrigger(bool inside) { Heard.push_back(inside); }
    std::vector<bool> Heard;
};

// The trigger box is 3 units wide and centred on (0, 1, 10), so it spans x -1.5 to 1.5, y -0.5 to
// 2.5 and z 8.5 to 11.5. The log starts at x 20, far outside it, and is kinematic without gravity,
// so it stays where a test puts it.
const char* const ZoneObjects = R"(
  {"name": "Zone", "transform": {"position": [0, 1, 10]}, "components": [
    {"type": "BoxCollider", "fields": {"IsTrigger": true, "Size": [3, 3, 3]}},
    {"type": "InteractionPoint"}, {"type": "Canvas", "fields": {"Mode": "WorldSpace"}},
    {"type": "HUDTrigger"}]},
  {"name": "Log", "transform": {"position": [20, 0.5, 0]}, "components": [
    {"type": "Rigidbody", "fields": {"IsKinematic": true, "UseGravity": false}},
    {"type": "BoxCollider", "fields": {"Size": [0.5, 0.5, 0.5]}}]})";

class ZonesTest : public items_test::ItemsTest {
protected:
    void SetUp() override {
        ItemsTest::SetUp();
        Load(FarmJson("", "", ZoneObjects));
        canvas = Object("Zone").GetComponent<crumb::Canvas>();
        // The canvas is off before any frame of the fixture runs, so a test that later finds it on
        // knows it was turned on after this point.
        canvas->SetEnabled(false);
        listener = &Object("Zone").AddComponent<Listener>();
        auto& trigger = Object("Zone").GetComponent<InteractionPoint>()->Trigger;
        const auto handler = crumb::Event<bool>::Handler::Bind(listener, &Listener::PointTrigger);
        // The second pass must find the handler bound in the first. If two bindings to the same
        // listener and method did not compare equal, the handler would be added twice and one
        // entry of the player would be heard as true, true.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!trigger.Contains(handler)) trigger.Add(handler);
        }
        // These frames run with the handler already bound. A crossing raised while the scene
        // settles would land in Heard and break the exact lists that the tests expect.
        Run(0.1f);
    }
    // Setting the position does not stand for a crossing by itself: the frames run afterwards let
    // the physics meet the object at its new place. Read Heard and the canvas after this returns.
    void Put(const char* object, Vector3 at) {
        Object(object).GetTransform().SetPosition(at);
        Run(0.1f);
    }

    crumb::Canvas* canvas = nullptr;
    Listener* listener = nullptr;
};

TEST_F(ZonesTest, PlayerWalkingInOutAndInRaisesTrueFalseTrue) {
    Put("Player", {0, 0, 10});
    // Heard is not cleared between moves, so each expectation holds the full history: one entry
    // here, two after leaving, three after coming back.
    EXPECT_EQ(listener->Heard, std::vector<bool>{true});
    EXPECT_TRUE(canvas->Enabled());
    Put("Player", {0, 0, 0});
    EXPECT_EQ(listener->Heard, (std::vector<bool>{true, false}));
    EXPECT_FALSE(canvas->Enabled());
    // Leaving hides the canvas component and not the object that carries it. The zone has to stay
    // active, as its collider must still notice the player coming back below.
    EXPECT_TRUE(Object("Zone").ActiveSelf());
    Put("Player", {0.5f, 0, 10});
    EXPECT_EQ(listener->Heard, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(canvas->Enabled());
}

TEST_F(ZonesTest, OtherCollidersCrossingRaiseNothing) {
    // This point lies inside the trigger box, with y 0.5 between -0.5 and 2.5, and the next move
    // takes the log out again. Both an entry and an exit are thus covered before the list is
    // checked.
    Put("Log", {0, 0.5f, 10});
    Put("Log", {20, 0.5f, 0});
    EXPECT_TRUE(listener->Heard.empty());
    EXPECT_FALSE(canvas->Enabled());
}

TEST(PopupTest, ShowsItsTextAndIgnoresItWithoutALabel) {
    crumb::Scene scene;
    auto& labelled = scene.CreateObject("Price");
    // The label sits on a child and not on the popup's own object, so the popup has to search
    // below itself to find it.
    auto& label =
        scene.CreateObject("Text", &labelled.GetTransform()).AddComponent<crumb::TextLabel>();
    auto& popup = labelled.AddComponent<Popup>();
    // This object has no label on it or under it. No expectation follows for it; the check is that
    // SetText returns normally.
    auto& silent = scene.CreateObject("Bare").AddComponent<Popup>();
    scene.Start();
    popup.SetText("1.5k");
    silent.SetText("12");
    EXPECT_EQ(label.Text(), "1.5k");
}

TEST(PopupTest, ALabelHiddenWhenThePopupWasMadeShowsTheTextSetOnceItIsActive) {
    crumb::Scene scene;
    auto& labelled = scene.CreateObject("Price");
    auto& textObject = scene.CreateObject("Text", &labelled.GetTransform());
    auto& label = textObject.AddComponent<crumb::TextLabel>();
    // The label is hidden before the popup is added, so a lookup that skips inactive objects and
    // runs just once, at creation, would leave the popup without a label for good.
    textObject.SetActive(false);
    auto& popup = labelled.AddComponent<Popup>();
    scene.Start();
    popup.SetText("40");
    // Text set while the label is inactive does not reach it. The popup has to look for the label
    // again on a later call, which is how "39" arrives below.
    EXPECT_EQ(label.Text(), "");
    textObject.SetActive(true);
    popup.SetText("39");
    EXPECT_EQ(label.Text(), "39");
}

TEST(LookAtCameraTest, TurnsAsTheCameraIsTurned) {
    // The angles cover a pitch alone, a pitch with a yaw, and all three axes together. Their y
    // values differ, so the trace tells the cases apart.
    for (const Vector3 camera : {Vector3{45, 0, 0}, Vector3{45, 30, 0}, Vector3{-20, 200, 10}}) {
        SCOPED_TRACE(camera.y);
        crumb::Scene scene;
        auto& cam = scene.CreateObject("Main Camera");
        cam.SetTag("MainCamera");
        cam.AddComponent<crumb::Camera>();
        cam.GetTransform().SetEulerAngles(camera);
        auto& label = scene.CreateObject("Label");
        label.GetTransform().SetPosition({3, 1, 5});
        label.AddComponent<LookAtCamera>();
        scene.Start();
        scene.RunFrame(items_test::Frame);
        const Quaternion turned = label.GetTransform().Rotation();
        // The label takes on the camera's own rotation and is not aimed at the camera's position.
        // Standing off to the side at (3, 1, 5) must therefore make no difference to the angle.
        EXPECT_LT(Quaternion::Angle(turned, cam.GetTransform().Rotation()), 0.05f);
        EXPECT_TRUE(Vector3::Approximately(label.GetTransform().Position(), {3, 1, 5}));
    }
}

// Labels of one frame share what they have in common, and one that did not move since its last
// turn keeps where it stands; each still comes out bit for bit as its own turn towards the point
// ahead of the camera would, wherever it stands and however its parent is turned, also when only
// a parent turned since the last frame, or a parent or the label moved as the camera turned.
TEST(LookAtCameraTest, EachLabelTurnsExactlyAsItsOwnLookAt) {
    crumb::Scene scene;
    auto& cam = scene.CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.AddComponent<crumb::Camera>();
    auto& stall = scene.CreateObject("Stall");
    auto& shed = scene.CreateObject("Shed");
    stall.GetTransform().SetEulerAngles({0, 75, 10});
    shed.GetTransform().SetEulerAngles({0, -40, 0});
    crumb::Transform* const parents[] = {nullptr, &stall.GetTransform(), &shed.GetTransform()};
    // The first two places are equal and the third is close by, which tries labels that could
    // share a result. The far ones bring in rounding: near 1000 neighbouring floats are about
    // 0.00006 apart, so adding a direction to the position and taking it off again does not give
    // back the same bits.
    const std::vector<Vector3> places = {{3, 1, 5},           {3, 1, 5},     {3.5f, 1, 5},
                                         {1000.3f, 2, -7.7f}, {1e-3f, 0, 0}, {-250.01f, 40, 61.7f}};
    std::vector<std::pair<crumb::GameObject*, crumb::GameObject*>> labels;
    // Three parents with six places each give 18 pairs. The reference gets the same parent but no
    // LookAtCamera, so its rotation comes from the explicit LookAt call below.
    for (crumb::Transform* parent : parents) {
        for (const Vector3 place : places) {
            auto& label = scene.CreateObject("Label");
            auto& reference = scene.CreateObject("Reference");
            label.GetTransform().SetParent(parent);
            reference.GetTransform().SetParent(parent);
            label.GetTransform().SetPosition(place);
            label.AddComponent<LookAtCamera>();
            labels.emplace_back(&label, &reference);
        }
    }
    scene.Start();
    // The steps build on each other in one scene, so whatever a label kept from the frame before
    // is put to the test. Their order matters: "stall only" must follow a frame in which the
    // camera already had its present rotation.
    const std::vector<std::pair<const char*, std::function<void()>>> frames = {
        {"camera 30",
         [&] {
             cam.GetTransform().SetEulerAngles({45, 30, 0});
         }},
        {"camera 200",
         [&] {
             cam.GetTransform().SetEulerAngles({-20, 200, 10});
         }},
        {"stall only",
         [&] {
             stall.GetTransform().SetEulerAngles({5, 20, 0});
         }},
        {"camera 0",
         [&] {
             cam.GetTransform().SetEulerAngles({10, 0, 0});
         }},
        {"camera 80, stall moved",
         [&] {
             cam.GetTransform().SetEulerAngles({35, 80, 0});
             stall.GetTransform().SetPosition({640.7f, 3, -91.3f});
         }},
        {"camera 150, labels moved",
         [&] {
             cam.GetTransform().SetEulerAngles({60, 150, 5});
             // The move is in world space, so labels under a turned parent shift by the same
             // vector as those without one.
             for (auto& label : labels)
                 label.first->GetTransform().Translate({-317.9f, 0.5f, 811.3f},
                                                       crumb::Space::World);
         }},
    };
    for (const auto& [name, change] : frames) {
        change();
        scene.RunFrame(items_test::Frame);
        const Quaternion q = cam.GetTransform().Rotation();
        for (size_t i = 0; i < labels.size(); ++i) {
            SCOPED_TRACE(testing::Message() << name << ", label " << i);
            crumb::Transform& own = labels[i].second->GetTransform();
            // The local position is copied because it carries over bit for bit. Going through the
            // world position of a turned parent could round differently and upset the exact
            // comparison.
            own.SetLocalPosition(labels[i].first->GetTransform().LocalPosition());
            own.LookAt(own.Position() + q * Vector3::Forward(), q * Vector3::Up());
            const Quaternion expected = own.LocalRotation(),
                             actual = labels[i].first->GetTransform().LocalRotation();
            // Comparing bytes is stricter than comparing floats: 0 and -0 count as different here,
            // so even a reordered calculation can fail.
            EXPECT_EQ(std::memcmp(&expected, &actual, sizeof(Quaternion)), 0);
        }
    }
}

// Between turns the element is left alone, but a camera turned, a parent turned or the element
// turned by hand each bring the turn back.
TEST(LookAtCameraTest, TurnsAgainAfterAnyChange) {
    crumb::Scene scene;
    auto& cam = scene.CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.AddComponent<crumb::Camera>();
    cam.GetTransform().SetEulerAngles({45, 30, 0});
    auto& parent = scene.CreateObject("Stall");
    auto& label = scene.CreateObject("Label");
    label.GetTransform().SetParent(&parent.GetTransform());
    label.AddComponent<LookAtCamera>();
    scene.Start();
    scene.RunFrame(items_test::Frame);
    // Each change touches one thing and leaves the others as they were. Turning the parent alters
    // the label's world rotation while its local one stays the same, so watching the local
    // rotation alone would miss it.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"camera",
         [&] {
             cam.GetTransform().SetEulerAngles({30, 120, 0});
         }},
        {"parent",
         [&] {
             parent.GetTransform().SetEulerAngles({0, 75, 10});
         }},
        {"label",
         [&] {
             label.GetTransform().SetEulerAngles({5, 5, 5});
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change();
        scene.RunFrame(items_test::Frame);
        EXPECT_LT(Quaternion::Angle(label.GetTransform().Rotation(), cam.GetTransform().Rotation()),
                  0.05f);
    }
}

}  // namespace
