// Fields: planting on the grid one plant a frame, cutting with the scythe, and the replanting.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/ui/Button.hpp"
#include "game/gathering/FarmlandController.hpp"
#include "game/gathering/Plant.hpp"
#include "tests/game/gathering/GatheringTestSupport.hpp"

namespace {

using crumb::Vector3;

constexpr float Frame = crumb::test::FrameTime;
const Vector3 Hand{0, 0.3f, 0.4f};  // where the scythe is, from the player's feet

// The defaults make a grid of three columns and two rows, six plants, the count that most tests
// expect. With a margin of 2 the volume is 4 deep, so a player at z = -1.8 stands off the grid,
// which ends at -1, but inside the volume.
struct FieldSettings {
    Vector3 Size{3, 1, 2};
    float Step = 1;
    int RandomFactor = 1;
    float Margin = 2;  // how much wider and deeper the volume is than the grid
};

std::string Vec(Vector3 v) {
    return "[" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) +
           "]";
}

// A field at `at` planted at its creation; its volume reaches past the grid by half the margin.
std::string FieldJson(const std::string& name, Vector3 at, FieldSettings settings = {}) {
    // The button starts hidden, so a test that sees it shown knows that the field did it. Its
    // click calls Cut on the parent object, the field itself.
    return R"({"name": ")" + name + R"(", "transform": {"position": )" + Vec(at) +
           R"(}, "components": [
        {"type": "BoxCollider", "fields": {"IsTrigger": true, "Center": [0, 1, 0], "Size": )" +
           Vec(settings.Size + Vector3(settings.Margin, 1, settings.Margin)) + R"(}},
        {"type": "FarmlandController", "fields": {"plant": "Plants/Corn", "size": )" +
           Vec(settings.Size) + R"(, "step": )" + std::to_string(settings.Step) +
           R"(, "randomFactor": )" + std::to_string(settings.RandomFactor) +
           R"(, "startSpawned": true}}],
      "children": [{"name": "Plants"},
                   {"name": "UI", "active": false, "components": [{"type": "Button", "fields": {
                     "OnClick": [{"target": "..", "component": "FarmlandController",
                                  "method": "Cut"}]}}]}]})";
}

class FarmlandTest : public gathering_test::GatheringTest {
protected:
    void SetUp() override {
        GatheringTest::SetUp();
        // The item and effect names match the tags of two pools in FarmJson, from which the pickup
        // and the dust of a cut plant come. The trigger sphere is centred 0.3 above the ground,
        // the height at which Reap holds the scythe.
        WriteTemplate("Plants/Corn", R"({"objects": [{"name": "Corn", "components": [
            {"type": "SphereCollider", "fields": {"IsTrigger": true, "Radius": 0.3,
                                                  "Center": [0, 0.3, 0]}},
            {"type": "Plant", "fields": {"itemName": "Corn", "effectName": "CornEffect"}}]}]})");
    }
    FarmlandController& Field(const char* name = "Field") const {
        return Get<FarmlandController>(name);
    }
    bool CutButtonShown(const char* field = "Field") const {
        return Object(std::string(field) + "/UI").ActiveSelf();
    }
    // Returns a copy of the list, so that a test can cut plants while it walks through them. The
    // pointers in it do not notice when a plant is destroyed.
    std::vector<crumb::Transform*> PlantsOf(const char* field = "Field") const {
        const auto& plants = Object(std::string(field) + "/Plants").GetTransform().Children();
        return {plants.begin(), plants.end()};
    }
    // Walks the scythe over `plant` and lets the physics notice.
    void Reap(const crumb::Transform& plant) {
        // Taking the hand's offset away and adding 0.3 in height centres the scythe on the plant's
        // sphere: for a plant at the origin the player stands at (0, 0, -0.4) and the scythe at
        // (0, 0.3, 0). The scythe must be out, as its box otherwise has scale zero. The box
        // reaches 0.6 to each side and the sphere 0.3, so a neighbour scattered nearer than 0.9
        // may be cut too.
        Object("Player").GetTransform().SetPosition(plant.Position() - Hand + Vector3(0, 0.3f, 0));
        Frames(2);
    }
    crumb::Collider& Scythe() const { return Get<crumb::BoxCollider>("Player/Hand/Scythe"); }
    // Hands the scythe's collider to the plant without any physics step, so a test decides exactly
    // which plants are cut, and within which frame.
    void CutDirectly(crumb::Transform& plant) {
        plant.GetGameObject().GetComponent<Plant>()->OnTriggerEnter(Scythe());
    }
};

TEST_F(FarmlandTest, EveryCellGetsAPlantOnePerFrameWithAFactorOfOne) {
    Load(FarmJson(FieldJson("Field", {5, 0, 0})));
    std::vector<int> counts;
    // The first reading comes before any frame, so one plant must stand right after the load. The
    // seventh repeats the six and shows that planting stops when the grid is full.
    for (int frame = 0; frame < 7; ++frame) {
        counts.push_back(Field().PlantCount());
        Frames(1);
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4, 5, 6, 6}));
    // Three columns a step apart from 0.25 inside the field's corner, two rows.
    for (size_t i = 0; i < PlantsOf().size(); ++i) {
        const Vector3 at = PlantsOf()[i]->Position();
        // Plants come row by row. The fifth, i = 4, is in column 1 and row 1: x = 5 - 1.25 + 1 =
        // 4.75 and z = -0.75 + 1 = 0.25, each give or take the scatter.
        const Vector3 cell{5 - 1.25f + static_cast<float>(i % 3), 0,
                           -0.75f + static_cast<float>(i / 3)};
        EXPECT_LE(std::abs(at.x - cell.x), FarmlandController::Scatter + 1e-4f) << i;
        EXPECT_LE(std::abs(at.z - cell.z), FarmlandController::Scatter + 1e-4f) << i;
        EXPECT_EQ(at.y, 0);
    }
}

TEST_F(FarmlandTest, SettingsOutsideTheirRangePlantSafely) {
    struct Case {
        const char* Name;
        FieldSettings Settings;
        int Plants;
    };
    // Each entry gives size, step and factor. A step of zero or less could never cross the field,
    // so nothing is planted; a step of 10 leaves the field after its first cell.
    const Case cases[] = {
        {"no step", {{3, 1, 2}, 0, 1}, 0},
        {"a negative step", {{3, 1, 2}, -1, 1}, 0},
        {"a factor of zero counts as one", {{3, 1, 2}, 1, 0}, 6},
        {"a negative factor counts as one", {{3, 1, 2}, 1, -4}, 6},
        {"a step wider than the field", {{3, 1, 2}, 10, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Load(FarmJson(FieldJson("Field", {0, 0, 0}, c.Settings)));
        Frames(10);
        EXPECT_EQ(Field().PlantCount(), c.Plants);
    }
    // Looks at the field of the last case, so the wide step has to stay last in the list. Its one
    // plant stands 0.25 inside the corner at (-1.5, -1).
    const Vector3 only = PlantsOf().front()->Position();
    EXPECT_NEAR(only.x, -1.25f, FarmlandController::Scatter + 1e-4f);
    EXPECT_NEAR(only.z, -0.75f, FarmlandController::Scatter + 1e-4f);
}

TEST_F(FarmlandTest, CuttingGivesOneOfEverythingPerPlantAndReplantsTenSecondsAfterTheLastCut) {
    Load(FarmJson(FieldJson("Field", {0, 0, 0})));
    Frames(6);
    Put({0, 0, -1.8f});
    ASSERT_TRUE(CutButtonShown());
    ASSERT_TRUE(Get<crumb::Button>("Field/UI").Click());
    EXPECT_FALSE(CutButtonShown());
    EXPECT_TRUE(ToolOut("Scythe"));

    // These references turn empty when a plant is destroyed, which lets the loop below skip those
    // that an earlier swing took along.
    std::vector<crumb::Ref<crumb::Transform>> plants;
    for (crumb::Transform* plant : PlantsOf())
        plants.emplace_back(plant);
    for (const auto& plant : plants) {
        if (plant) Reap(*plant);  // a swing may take a neighbour along
    }
    ASSERT_EQ(Field().PlantCount(), 0);
    // Read after the two frames of the last Reap, so the cut itself may be slightly older; the
    // tolerance of 2.5 frames on the ten seconds covers that.
    const float lastCut = Now();
    EXPECT_FALSE(ToolOut("Scythe"));
    EXPECT_TRUE(Reported("corn_chopping"));
    // The counter sits on the dust effect, so six means one effect for each plant, even where one
    // swing cut two.
    EXPECT_EQ(gathering_test::HandOutCounter::Count(), 6);

    Object("Player").GetTransform().SetPosition({0, 0, -1.8f});  // stays in the field
    const auto replanted = When(lastCut, 11, [&] { return Field().PlantCount() > 0; });
    ASSERT_TRUE(replanted);
    EXPECT_NEAR(*replanted, 10.0f, 2.5f * Frame);
    EXPECT_EQ(Held("Corn"), 6);
    EXPECT_FALSE(CutButtonShown()) << "until the planting is done";
    Frames(6);
    EXPECT_EQ(Field().PlantCount(), 6);
    EXPECT_TRUE(CutButtonShown()) << "back for the player who stayed";
}

TEST_F(FarmlandTest, LeavingRightAfterTheLastCutStillReplantsOnce) {
    Load(FarmJson(FieldJson("Field", {0, 0, 0})));
    Frames(6);
    Put({0, 0, -1.8f});
    Field().Cut();
    std::vector<crumb::Transform*> plants = PlantsOf();
    // All six are cut with no frame between them, so the player can be gone before the field has
    // looked at its empty grid.
    for (crumb::Transform* plant : plants)
        CutDirectly(*plant);
    Object("Player").GetTransform().SetPosition({0, 0, -20});
    Frames(1);  // the exit comes before the field's next check
    EXPECT_EQ(Field().Player(), nullptr);
    Run(10.5f);
    EXPECT_EQ(Field().PlantCount(), 6);
    // Together with the 10.5 s before, this outlasts a second wait of ten seconds, so a replanting
    // started twice would have shown itself.
    Run(11.0f);
    EXPECT_EQ(Field().PlantCount(), 6) << "one replanting only";
}

TEST_F(FarmlandTest, AScytheReachingANeighbouringFieldLeavesItReplantedAndTheScytheOut) {
    // The margin of 8 makes the first volume reach from x = -5.5 to 5.5, over the whole neighbour,
    // whose own volume runs from 2 to 5. The player at x = 2.2 is therefore inside both, while
    // only the first field is told to cut.
    Load(FarmJson(FieldJson("Field", {0, 0, 0}, {{3, 1, 2}, 1, 1, 8}) + ", " +
                  FieldJson("Neighbour", {3.5f, 0, 0}, {{1, 1, 1}, 1, 1})));
    Frames(6);
    Put({2.2f, 0, -1.2f});
    ASSERT_TRUE(CutButtonShown("Neighbour")) << "the player stands in both";
    Field().Cut();
    Reap(*PlantsOf("Neighbour").front());
    ASSERT_EQ(Get<FarmlandController>("Neighbour").PlantCount(), 0);
    EXPECT_TRUE(ToolOut("Scythe")) << "the field being cut still uses it";
    EXPECT_EQ(Field().PlantCount(), 6);

    // Leaving ends the cutting of the first field, and the neighbour must still replant with
    // nobody standing in it.
    Object("Player").GetTransform().SetPosition({0, 0, -20});
    Run(10.5f);
    EXPECT_EQ(Get<FarmlandController>("Neighbour").PlantCount(), 1);
    EXPECT_FALSE(ToolOut("Scythe"));
}

TEST_F(FarmlandTest, APlantCutTwiceBeforeItGoesGivesOnePickup) {
    Load(FarmJson(FieldJson("Field", {0, 0, 0})));
    Frames(6);
    crumb::Transform& plant = *PlantsOf().front();
    // No frame passes between the two calls, so the plant may still be there for the second, which
    // must change nothing.
    CutDirectly(plant);
    CutDirectly(plant);
    EXPECT_EQ(Field().PlantCount(), 5);
    EXPECT_EQ(gathering_test::HandOutCounter::Count(), 1);
    Run(2.0f);
    EXPECT_EQ(Held("Corn"), 1);
}

TEST_F(FarmlandTest, LeavingWhileCuttingPutsTheScytheAwayAndLeavesTheRest) {
    Load(FarmJson(FieldJson("Field", {0, 0, 0})));
    Frames(6);
    Put({0, 0, -1.8f});
    Field().Cut();
    Reap(*PlantsOf().front());
    const int left = Field().PlantCount();
    // Not compared with five, because the swing may have cut a neighbour as well.
    ASSERT_LT(left, 6);
    Put({0, 0, -20});
    EXPECT_FALSE(ToolOut("Scythe"));
    EXPECT_FALSE(CutButtonShown());
    // Longer than the ten seconds of a replanting: a field that still has plants must not start
    // one.
    Run(11.0f);
    EXPECT_EQ(Field().PlantCount(), left);
    EXPECT_FALSE(Field().ReplantPending());
    Put({0, 0, -1.8f});
    EXPECT_TRUE(CutButtonShown());
}

}  // namespace
