/*
 * Runs three small components inside scenes built from inline JSON or by hand and compares the
 * state they leave with values worked out in the tests. RotatingObject is checked against the
 * physics steps actually taken, SafeAreaFilter against the anchors expected for several screens,
 * and UpdateInteractiveObjects against the properties of shared materials. Every test owns its
 * Scene and reaches input and materials through that scene's services, so nothing carries over
 * between tests. Whatever a component reads must be set before the load or frame that is to pick
 * it up.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "engine/input/Input.hpp"
#include "engine/render/Material.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/ui/RectTransform.hpp"
#include "game/player/RotatingObject.hpp"
#include "game/player/SafeAreaFilter.hpp"
#include "game/player/UpdateInteractiveObjects.hpp"
#include "tests/game/player/SceneTestSupport.hpp"
#include "tests/support/FrameLoops.hpp"

namespace {

using crumb::Quaternion;
using crumb::Vector2;
using crumb::Vector3;
using crumb::Vector4;
using crumb::test::RunFrames;
using player_test::LoadSceneText;
using player_test::Near;

constexpr float Frame = 1.0f / 60;

// Counts the physics steps, so that turns can be checked against the steps actually taken.
class StepCounter : public crumb::Component {
public:
    int Steps = 0;
    void OnFixedUpdate() override { ++Steps; }
};

struct RotationCase {
    const char* Name;
    const char* Fields;
    Vector3 Axis;
    float Angle;
};

class RotatingObjectTest : public testing::TestWithParam<RotationCase> {};

// The object starts tilted, so a turn about the world's axis instead of its own shows.
TEST_P(RotatingObjectTest, TurnsAboutItsOwnAxisEveryPhysicsStep) {
    const RotationCase& c = GetParam();
    crumb::Scene scene;
    LoadSceneText(scene, R"({"objects": [{"name": "Windmill",
        "transform": {"rotation": [30, 45, 0]},
        "components": [{"type": "RotatingObject", "fields": )" +
                             std::string(c.Fields) + "}]}]}");
    // Added before the first frame runs, so that it counts the same steps as the windmill takes.
    auto& counter = scene.CreateObject("Counter").AddComponent<StepCounter>();
    crumb::Transform& windmill = scene.Find("Windmill")->GetTransform();
    Quaternion start = windmill.Rotation();

    RunFrames(scene, 30);

    // With no steps the expected rotation would equal the start and the comparison would prove
    // nothing.
    ASSERT_GT(counter.Steps, 10);
    // Multiplying on the right applies the turn in the object's own tilted space; on the left it
    // would turn about the world's axis. The angle is per step, so 2 degrees over 15 steps make
    // 30.
    Quaternion expected = start * Quaternion::AngleAxis(c.Angle * counter.Steps, c.Axis);
    EXPECT_TRUE(Near(windmill.Rotation(), expected));
}

// The axis is written out as a vector for each name, so a swapped direction shows. The last case
// leaves the axis field out and expects forward.
INSTANTIATE_TEST_SUITE_P(
    Axes, RotatingObjectTest,
    testing::Values(RotationCase{"UpTwo", R"({"axis": "UP", "angle": 2})", {0, 1, 0}, 2},
                    RotationCase{"UpMinusTwo", R"({"axis": "UP", "angle": -2})", {0, 1, 0}, -2},
                    RotationCase{"UpZero", R"({"axis": "UP", "angle": 0})", {0, 1, 0}, 0},
                    RotationCase{"Left", R"({"axis": "LEFT", "angle": 1})", {-1, 0, 0}, 1},
                    RotationCase{"Down", R"({"axis": "DOWN", "angle": 1})", {0, -1, 0}, 1},
                    RotationCase{"Back", R"({"axis": "BACK", "angle": 3})", {0, 0, -1}, 3},
                    RotationCase{"ForwardByDefault", R"({"angle": 3})", {0, 0, 1}, 3}),
    [](const auto& info) { return std::string(info.param.Name); });

// Writes one field of a component through its field list, as a scene file would.
template <class T>
struct FieldWriter {
    const char* Name;
    T Value;
    // Called by Reflect with the name and a reference for a field. The type is compared at compile
    // time, because assigning a T to a field of another type might not even compile; the name then
    // picks the one to write.
    template <class F>
    void operator()(std::string_view name, F& field) {
        if constexpr (std::is_same_v<F, T>)
            if (name == Name) field = Value;
    }
};

TEST(RotatingObject, AnAxisOutsideTheEnumTurnsNothing) {
    crumb::Scene scene;
    // The fields are written inside the batch and before Start, so the component begins play with
    // them in place.
    scene.BeginBatch();
    auto& rotating = scene.CreateObject("Wheel").AddComponent<RotatingObject>();
    FieldWriter<RotatingObject::Axis> axis{"axis", static_cast<RotatingObject::Axis>(6)};
    // Not zero, so that only the unknown axis can be what keeps the wheel still.
    FieldWriter<float> angle{"angle", 5};
    rotating.Reflect(axis);
    rotating.Reflect(angle);
    scene.EndBatch();
    scene.Start();
    RunFrames(scene, 10);

    EXPECT_EQ(rotating.AxisDirection(), Vector3(0, 0, 0));
    EXPECT_TRUE(Near(rotating.GetTransform().Rotation(), Quaternion::Identity()));
}

struct SafeAreaCase {
    const char* Name;
    Vector2 Screen;
    crumb::ScreenRect Safe;
    Vector2 AnchorMin;
    Vector2 AnchorMax;
};

class SafeAreaFilterTest : public testing::TestWithParam<SafeAreaCase> {};

void ExpectAnchors(const crumb::RectTransform& rect, const SafeAreaCase& c) {
    EXPECT_NEAR(rect.AnchorMin().x, c.AnchorMin.x, 1e-5f);
    EXPECT_NEAR(rect.AnchorMin().y, c.AnchorMin.y, 1e-5f);
    EXPECT_NEAR(rect.AnchorMax().x, c.AnchorMax.x, 1e-5f);
    EXPECT_NEAR(rect.AnchorMax().y, c.AnchorMax.y, 1e-5f);
    // With no size or offset of its own the rectangle is exactly the box between its anchors, so
    // the anchors alone decide where it lies.
    EXPECT_EQ(rect.SizeDelta(), Vector2(0, 0));
    EXPECT_EQ(rect.AnchoredPosition(), Vector2(0, 0));
}

crumb::RectTransform& LoadSafeArea(crumb::Scene& scene) {
    LoadSceneText(scene, R"({"objects": [{"name": "Canvas",
        "components": [{"type": "Canvas"}, {"type": "RectTransform"}],
        "children": [{"name": "Safe", "components": [
            {"type": "RectTransform", "fields": {"SizeDelta": [0, 0], "AnchoredPosition": [0, 0]}},
            {"type": "SafeAreaFilter"}]}]}]})");
    return *scene.Find("Canvas/Safe")->GetComponent<crumb::RectTransform>();
}

TEST_P(SafeAreaFilterTest, AnchorsTheRectangleToTheSafeArea) {
    const SafeAreaCase& c = GetParam();
    crumb::Scene scene;
    // Set before loading, as no frame runs in this test: the filter has to fit the rectangle while
    // the scene starts.
    scene.Service<crumb::Input>().SetScreen(c.Screen, c.Safe);
    ExpectAnchors(LoadSafeArea(scene), c);
}

// The phone turned, or the window resized, after the start: the next frame fits the new screen.
TEST_P(SafeAreaFilterTest, FitsTheScreenAgainWhenItChanges) {
    const SafeAreaCase& c = GetParam();
    crumb::Scene scene;
    auto& input = scene.Service<crumb::Input>();
    // A screen that none of the cases uses, so anchors left over from the start cannot pass for
    // the new ones.
    input.SetScreen({1280, 720});
    crumb::RectTransform& rect = LoadSafeArea(scene);
    RunFrames(scene, 1);
    input.SetScreen(c.Screen, c.Safe);
    RunFrames(scene, 1);
    ExpectAnchors(rect, c);
    // Checks the layout as well as the anchors: for the tall phone, 0.9625 * 2400 - 80 gives back
    // the safe height of 2230.
    const crumb::Rect laidOut = rect.CanvasRect();
    EXPECT_NEAR(laidOut.X, c.Safe.X, 1e-2f);
    EXPECT_NEAR(laidOut.Y, c.Safe.Y, 1e-2f);
    EXPECT_NEAR(laidOut.Width, c.Safe.Width, 1e-2f);
    EXPECT_NEAR(laidOut.Height, c.Safe.Height, 1e-2f);
}

// The upper anchor is the far edge of the safe area over the screen's size: (80 + 2230) / 2400 =
// 0.9625 for the notch, and 88 + 2224 = 2312 of 2400 for the side cut-out.
INSTANTIATE_TEST_SUITE_P(
    Screens, SafeAreaFilterTest,
    testing::Values(SafeAreaCase{"TallPhoneWithNotch",
                                 {1080, 2400},
                                 {0, 80, 1080, 2230},
                                 {0, 80.0f / 2400},
                                 {1, 0.9625f}},
                    SafeAreaCase{"WholeScreen", {1080, 2400}, {0, 0, 1080, 2400}, {0, 0}, {1, 1}},
                    SafeAreaCase{"LandscapeWithSideCutOut",
                                 {2400, 1080},
                                 {88, 0, 2224, 1080},
                                 {88.0f / 2400, 0},
                                 {2312.0f / 2400, 1}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(UpdateInteractiveObjects, FeedsEveryListedMaterialEachFrame) {
    crumb::Scene scene;
    auto& library = scene.Service<crumb::MaterialLibrary>();
    // Fetched by name before the scene loads; the component must write to these same shared
    // materials for the checks to see it.
    auto grass = library.Get("Grass");
    auto flowers = library.Get("Flowers");
    auto stone = library.Get("Stone");
    LoadSceneText(scene, R"({"objects": [{"name": "Player",
        "transform": {"position": [3, 0, -2]},
        "components": [{"type": "UpdateInteractiveObjects",
                        "fields": {"materials": ["Grass", "Flowers"]}}]}]})");

    scene.RunFrame(Frame);
    for (const auto& material : {grass, flowers}) {
        EXPECT_EQ(material->GetVector("_InteractorPosition"), Vector4(3, 0, -2, 0));
        // The scene sets no radius, so this is the component's default.
        EXPECT_EQ(material->GetFloat("_InteractorRadius"), 1.0f);
    }
    // "Stone" is in the library but not in the component's list, so it must stay untouched.
    EXPECT_FALSE(stone->HasProperty("_InteractorPosition"));

    crumb::GameObject& player = *scene.Find("Player");
    player.GetTransform().SetPosition({-1, 0.5f, 4});
    // Position and radius both change during play, so values sent only once at the start would
    // fail the second round.
    player.GetComponent<UpdateInteractiveObjects>()->InteractorRadius = 2.5f;
    scene.RunFrame(Frame);
    for (const auto& material : {grass, flowers}) {
        EXPECT_EQ(material->GetVector("_InteractorPosition"), Vector4(-1, 0.5f, 4, 0));
        EXPECT_EQ(material->GetFloat("_InteractorRadius"), 2.5f);
    }
}

}  // namespace
