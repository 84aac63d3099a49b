// Chopping trees: pieces knocked out one by one, the fall, and the new tree on the spawn point.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/physics/Rigidbody.hpp"
#include "game/gathering/SpawnPoint.hpp"
#include "game/gathering/Tree.hpp"
#include "game/gathering/TreeController.hpp"
#include "tests/game/gathering/GatheringTestSupport.hpp"
#include "tests/support/PlayedSounds.hpp"

namespace {

using crumb::Vector3;

// Chops trees placed by a controller on its spawn points and follows them from the first cut to
// the replacement. Templates and forests are built as JSON; the fixture writes the templates
// before a test loads a scene that names them. A test walks the player in, takes the moment the
// axe appears as its zero, and measures the cuts from there. Cuts come 0.1 s after that and then
// every 0.4 s, and the checks on pausing, double entry and overlapping trees all rest on this
// rhythm.
constexpr float Frame = crumb::test::FrameTime;

// A tree of `pieces` stacked wood pieces under a 3-wide volume; `brace` puts a body on the
// child "Tree" too, ahead of the pieces.
std::string TreeTemplate(const std::string& name, int pieces, bool brace = false) {
    std::string children =
        R"({"name": "Tree", "transform": {"position": [0, 3, 0]})" +
        std::string(
            brace
                ? R"(, "components": [{"type": "Rigidbody", "fields": {"IsKinematic": true, "UseGravity": false}}])"
                : "") +
        "}";
    // Cubes of 0.5 are centred at 0.25, 0.75, 1.25 and so on, so each rests on the one below.
    // Their bodies start kinematic, which keeps the stack still until the first cut.
    for (int i = 0; i < pieces; ++i) {
        children += R"(, {"name": "Piece )" + std::to_string(i) +
                    R"(", "transform": {"position": [0, )" + std::to_string(0.25 + 0.5 * i) +
                    R"(, 0]}, "components": [
            {"type": "Rigidbody", "fields": {"IsKinematic": true, "UseGravity": false}},
            {"type": "BoxCollider", "fields": {"Size": [0.5, 0.5, 0.5]}}, {"type": "Wood"}]})";
    }
    return R"({"objects": [{"name": ")" + name + R"(", "components": [
        {"type": "BoxCollider", "fields": {"IsTrigger": true, "Center": [0, 1.5, 0], "Size": [3, 3, 3]}},
        {"type": "Tree"}], "children": [)" +
           children + "]}]}";
}

// A tree controller with spawn points at these x along the z = 0 line.
std::string ForestJson(const std::string& name, const std::string& templates,
                       const std::vector<float>& points) {
    std::string children;
    for (size_t i = 0; i < points.size(); ++i) {
        // Only the entries after the first are preceded by a comma, as the list holds nothing
        // else.
        children += std::string(i ? ", " : "") + R"({"name": "Point )" + std::to_string(i) +
                    R"(", "transform": {"position": [)" + std::to_string(points[i]) +
                    R"(, 0, 0]}, "components": [{"type": "SpawnPoint"}]})";
    }
    // The template names go into the array as they are, so callers pass them with their JSON
    // quotes.
    return R"({"name": ")" + name +
           R"(", "components": [{"type": "TreeController", "fields": {"trees": [)" + templates +
           R"(]}}], "children": [)" + children + "]}";
}

class TreeTest : public gathering_test::GatheringTest {
protected:
    // The templates have to be on disk before a test loads a forest, since the controller places
    // its first trees during the load.
    void SetUp() override {
        GatheringTest::SetUp();
        WriteTemplate("Trees/Oak", TreeTemplate("Oak", 3));
        WriteTemplate("Trees/Tall", TreeTemplate("Tall", 4));
        WriteTemplate("Trees/Sapling", TreeTemplate("Sapling", 1));
        WriteTemplate("Trees/Braced", TreeTemplate("Braced", 3, true));
    }
    SpawnPoint& Point(const std::string& path) const { return Get<SpawnPoint>(path); }
    Tree& TreeOn(const std::string& point) const {
        crumb::GameObject* tree = Point(point).SpawnedObject();
        EXPECT_NE(tree, nullptr) << point;
        return *tree->GetComponent<Tree>();
    }
    // Moves the player to `at` and runs frames until the axe comes out; the time it did.
    float WalkIn(Vector3 at) {
        Object("Player").GetTransform().SetPosition(at);
        // The volume's entry is noticed some frames after the move, so the axe is polled for up to
        // ten frames. Timing from its appearance keeps that delay out of the measured cuts.
        for (int frame = 0; frame < 10 && !ToolOut("Axe"); ++frame)
            Frames(1);
        EXPECT_TRUE(ToolOut("Axe"));
        return Now();
    }
};

TEST_F(TreeTest, AFelledTreeYieldsItsGoodsAndANewOneGrowsOnItsPoint) {
    Load(FarmJson(ForestJson("Forest", R"("Trees/Oak")", {0, 10})));
    for (const char* point : {"Forest/Point 0", "Forest/Point 1"}) {
        SCOPED_TRACE(point);
        EXPECT_EQ(TreeOn(point).PiecesLeft(), 3u);
        EXPECT_EQ(Point(point).SpawnedObject()->GetTransform().LocalScale(), Vector3::One())
            << "the first trees stand at full size";
    }
    Tree& tree = TreeOn("Forest/Point 0");
    // Both references are taken while the tree stands; this one turns empty when the tree is
    // destroyed, which is how its removal is seen later.
    const crumb::Ref<crumb::GameObject> felled = &tree.GetGameObject();
    const crumb::Ref<crumb::Transform> crown = tree.GetTransform().Find("Tree");

    const float entered = WalkIn({0, 0, -1.2f});
    std::vector<float> cuts;
    for (size_t left = 3; left > 0; --left) {
        const auto cut = When(entered, 1, [&] { return tree.PiecesLeft() < left; });
        ASSERT_TRUE(cut);
        cuts.push_back(*cut);
        if (left == 3) {
            // The first cut frees the whole stack at once, so the pieces above can drop.
            for (const auto& body : tree.Bodies()) {
                EXPECT_FALSE(body->IsKinematic());
                EXPECT_TRUE(body->UseGravity());
            }
        }
    }
    // Three pieces fall at 0.1, 0.5 and 0.9 s.
    for (size_t i = 0; i < cuts.size(); ++i)
        EXPECT_NEAR(cuts[i], 0.1f + 0.4f * static_cast<float>(i), 1.5f * Frame) << "cut " << i;
    const float lastCut = Now();
    EXPECT_FALSE(ToolOut("Axe"));
    EXPECT_TRUE(Reported("tree_chopping"));
    EXPECT_EQ(gathering_test::HandOutCounter::Count(), 3) << "one dust effect per piece";
    EXPECT_EQ(crumb::test::Played(*scene, crumb::Sound::Chop), 3);

    Object("Player").GetTransform().SetPosition({0, 0, -20});  // or the next tree is chopped too
    const auto shrinking = When(lastCut, 1, [&] { return crown->LocalScale().x != 1; });
    const auto gone = When(lastCut, 1, [&] { return !felled; });
    ASSERT_TRUE(shrinking && gone);
    // The crown waits 0.2 s after the last cut before it shrinks, and the whole tree is gone 0.25
    // s later.
    EXPECT_NEAR(*shrinking, 0.2f, 1.5f * Frame);
    EXPECT_NEAR(*gone, 0.45f, 2.5f * Frame);

    const float goneAt = Now();
    const auto placed = When(goneAt, 11, [&] { return Point("Forest/Point 0").SpawnedObject(); });
    ASSERT_TRUE(placed);
    // The new tree takes 10 s from the removal, plus up to 0.1 s until the spawn point next looks.
    EXPECT_GE(*placed, 10.0f);
    EXPECT_LE(*placed, 10.1f + 2 * Frame) << "the point notices within 0.1 s";
    crumb::Transform& grown = Point("Forest/Point 0").SpawnedObject()->GetTransform();
    EXPECT_LT(grown.LocalScale().x, 0.5f) << "a later tree grows in";
    Run(0.3f);
    EXPECT_EQ(grown.LocalScale(), Vector3::One());
    // Three goods for each of the three pieces.
    EXPECT_EQ(Held("Wood"), 9);

    Run(11.0f);  // one removal places one tree, however long the point goes on watching
    EXPECT_EQ(Object("Forest/Point 0").GetTransform().ChildCount(), 1u);
    int reports = 0;
    for (const auto& event : GameManager::Instance()->Events().Events())
        reports += event == "tree_chopping" ? 1 : 0;
    // The felling is reported once, not once per cut.
    EXPECT_EQ(reports, 1);
}

TEST_F(TreeTest, LeavingPausesTheChoppingAndTheRestFreezesUntilThePlayerComesBack) {
    Load(FarmJson(ForestJson("Forest", R"("Trees/Oak")", {0})));
    Tree& tree = TreeOn("Forest/Point 0");
    const float entered = WalkIn({0, 0, -1.2f});
    // Leaves one piece standing, so there is something to freeze and to come back for.
    ASSERT_TRUE(When(entered, 1, [&] { return tree.PiecesLeft() == 1; }));
    const float lastCut = Now();
    Put({0, 0, -20});
    EXPECT_FALSE(ToolOut("Axe"));
    // Leaving does not freeze the rest at once; loose pieces get time to settle.
    EXPECT_TRUE(tree.BodiesEnabled());

    const auto frozen = When(lastCut, 2, [&] { return !tree.BodiesEnabled(); });
    ASSERT_TRUE(frozen);
    // The freeze comes 1 s after the last cut, and turns the remaining body kinematic without
    // gravity again.
    EXPECT_NEAR(*frozen, 1.0f, 1.5f * Frame);
    ASSERT_EQ(tree.Bodies().size(), 1u);
    EXPECT_TRUE(tree.Bodies()[0]->IsKinematic());
    EXPECT_FALSE(tree.Bodies()[0]->UseGravity());
    Run(1.0f);
    EXPECT_EQ(tree.PiecesLeft(), 1u);

    const float back = WalkIn({0, 0, -1.2f});
    const auto resumed = When(back, 1, [&] { return tree.PiecesLeft() == 0; });
    ASSERT_TRUE(resumed);
    // Coming back starts with the same 0.1 s delay as a first entry.
    EXPECT_NEAR(*resumed, 0.1f, 1.5f * Frame);
}

TEST_F(TreeTest, ASecondEntryOfThePlayerKeepsTheRhythm) {
    Load(FarmJson(ForestJson("Forest", R"("Trees/Tall")", {0})));
    Tree& tree = TreeOn("Forest/Point 0");
    const float entered = WalkIn({0, 0, -1.2f});
    tree.OnTriggerEnter(PlayerCollider());  // a second report of the same player
    // Stops between the second cut at 0.5 s and the third at 0.9 s. A rhythm started twice or anew
    // would leave a number other than two of the four pieces.
    Run(0.55f - (Now() - entered));
    EXPECT_EQ(tree.PiecesLeft(), 2u) << "cuts at 0.1 s and 0.5 s only";
}

TEST_F(TreeTest, ACutTakesItsOwnPiecesBodyOutOfTheList) {
    Load(FarmJson(ForestJson("Forest", R"("Trees/Braced")", {0})));
    Tree& tree = TreeOn("Forest/Point 0");
    const crumb::Ref<crumb::Rigidbody> brace =
        tree.GetTransform().Find("Tree")->GetGameObject().GetComponent<crumb::Rigidbody>();
    const crumb::Ref<crumb::Rigidbody> second =
        tree.GetTransform().Find("Piece 1")->GetGameObject().GetComponent<crumb::Rigidbody>();
    // The brace on the crown and the three pieces.
    ASSERT_EQ(tree.Bodies().size(), 4u);
    const float entered = WalkIn({0, 0, -1.2f});
    ASSERT_TRUE(When(entered, 1, [&] { return tree.PiecesLeft() == 2; }));
    // Gives the list a frame to drop the body of the piece just cut.
    Frames(1);
    ASSERT_EQ(tree.Bodies().size(), 3u);
    // The brace is still first and Piece 1 follows it, so the body removed was Piece 0's own and
    // not simply the first in the list.
    EXPECT_EQ(tree.Bodies()[0], brace);
    EXPECT_EQ(tree.Bodies()[1], second);
}

TEST_F(TreeTest, TheAxeStaysOutWhileAnOverlappingTreeIsStillBeingChopped) {
    Load(FarmJson(ForestJson("Small", R"("Trees/Sapling")", {0}) + ", " +
                  ForestJson("Big", R"("Trees/Oak")", {2})));
    Tree& sapling = TreeOn("Small/Point 0");
    Tree& oak = TreeOn("Big/Point 0");
    // The volumes are 3 wide around x = 0 and x = 2, so they overlap from 0.5 to 1.5 and the
    // player at x = 1 chops both trees.
    const float entered = WalkIn({1, 0, -1.2f});
    ASSERT_TRUE(When(entered, 1, [&] { return sapling.PiecesLeft() == 0; }));
    // The sapling's only piece goes with the first cut, when the oak still has two left. The axe
    // may go away only when no tree needs it.
    EXPECT_TRUE(ToolOut("Axe")) << "the oak still uses it";
    ASSERT_TRUE(When(entered, 2, [&] { return oak.PiecesLeft() == 0; }));
    EXPECT_FALSE(ToolOut("Axe"));
}

TEST_F(TreeTest, EmptyPoolsGiveNoGoodsAndTheChoppingGoesOn) {
    // The last argument empties the pools, so a cut finds neither wood nor a dust effect to hand
    // out.
    Load(FarmJson(ForestJson("Forest", R"("Trees/Oak")", {0}), 0));
    Tree& tree = TreeOn("Forest/Point 0");
    const crumb::Ref<crumb::GameObject> felled = &tree.GetGameObject();
    WalkIn({0, 0, -1.2f});
    // Enough for the last cut at 0.9 s and the removal 0.45 s after it.
    Run(2.0f);
    EXPECT_FALSE(felled);
    EXPECT_EQ(Held("Wood"), 0);
    EXPECT_EQ(gathering_test::HandOutCounter::Count(), 0);
    EXPECT_TRUE(Reported("tree_chopping"));
}

}  // namespace
