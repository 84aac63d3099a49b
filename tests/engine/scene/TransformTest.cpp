#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "engine/scene/Scene.hpp"

namespace crumb {
namespace {

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class TransformTest : public testing::Test {
protected:
    Scene scene;
    Transform& parent = scene.CreateObject("parent").GetTransform();
    Transform& child = scene.CreateObject("child", &parent).GetTransform();
};

TEST_F(TransformTest, ChildFollowsItsParentsPose) {
    parent.SetPosition({10, 0, 0});
    parent.SetEulerAngles({0, 90, 0});
    parent.SetLocalScale({2, 2, 2});
    child.SetLocalPosition({0, 0, 1});
    ExpectNear(child.Position(), {12, 0, 0});
    ExpectNear(child.Forward(), Vector3::Right());
    ExpectNear(child.LossyScale(), {2, 2, 2});
    ExpectNear(parent.InverseTransformPoint(child.Position()), {0, 0, 1});
}

TEST_F(TransformTest, ReparentingKeepsTheWorldPoseUnlessAskedNotTo) {
    parent.SetPosition({5, 0, 0});
    Transform& other = scene.CreateObject("other").GetTransform();
    other.SetPosition({1, 2, 3});
    other.SetParent(&parent);
    ExpectNear(other.Position(), {1, 2, 3});
    ExpectNear(other.LocalPosition(), {-4, 2, 3});
    other.SetParent(nullptr, false);
    ExpectNear(other.Position(), {-4, 2, 3});
}

TEST_F(TransformTest, ChangeStampGrowsWhenAParentMoves) {
    uint32_t before = child.ChangeStamp();
    child.Position();
    EXPECT_EQ(child.ChangeStamp(), before);
    parent.SetPosition({0, 1, 0});
    EXPECT_GT(child.ChangeStamp(), before);
}

// Writes through a pose skip the transform, so the pose must know its place in the hierarchy
// as the transform changes it: joining, leaving, and a sibling leaving.
TEST_F(TransformTest, PoseWritesFollowTheHierarchyAsItChanges) {
    Transform& other = scene.CreateObject("other").GetTransform();
    other.SetParent(&parent);
    other.SetParent(nullptr);  // the parent still has `child`
    ExpectNear(child.Position(), {0, 0, 0});
    parent.Pose().SetLocalScale({2, 2, 2});
    parent.Pose().SetLocalPosition({3, 0, 0});
    ExpectNear(child.Position(), {3, 0, 0});
    ExpectNear(child.LossyScale(), {2, 2, 2});

    child.Pose().SetPosition({5, 0, 0});  // a child's world position goes through its parent
    ExpectNear(child.Position(), {5, 0, 0});
    ExpectNear(child.LocalPosition(), {1, 0, 0});
    other.Pose().SetPosition({7, 0, 0});  // a root again
    ExpectNear(other.LocalPosition(), {7, 0, 0});
    ExpectNear(other.Position(), {7, 0, 0});
}

TEST_F(TransformTest, FindByPathAndRotateAndLookAt) {
    scene.CreateObject("SliderPanel", &scene.CreateObject("UI", &parent).GetTransform());
    ASSERT_NE(parent.Find("UI/SliderPanel"), nullptr);
    EXPECT_EQ(parent.Find("UI/SliderPanel")->GetGameObject().Name(), "SliderPanel");
    EXPECT_EQ(parent.Find("UI/Missing"), nullptr);
    EXPECT_EQ(scene.Find("parent/UI/SliderPanel"), &parent.Find("UI/SliderPanel")->GetGameObject());

    parent.Rotate({0, 45, 0});
    parent.Rotate({0, 45, 0});
    ExpectNear(parent.Forward(), Vector3::Right());
    parent.SetPosition({0, 0, 0});
    parent.LookAt(Vector3{0, 0, -5});
    ExpectNear(parent.Forward(), Vector3::Back());
}

// A pose that had no children, under one whose change went unwalked, gets a child; that child's
// stamp, once read, must still move with the top.
TEST(TransformChangeWalkTest, AChildMadeUnderALeafStillFollowsTheTop) {
    Scene scene;
    Transform& top = scene.CreateObject("top").GetTransform();
    Transform& leaf = scene.CreateObject("leaf", &top).GetTransform();
    top.SetLocalPosition({1, 0, 0});
    top.SetLocalPosition({2, 0, 0});
    Transform& child = scene.CreateObject("child", &leaf).GetTransform();
    const uint32_t read = child.ChangeStamp();
    top.SetLocalPosition({3, 0, 0});
    EXPECT_NE(child.ChangeStamp(), read);
    EXPECT_EQ(child.Position(), Vector3(3, 0, 0));
}

// A change below a pose that nothing has looked at since the last change goes unwalked; this
// plays random changes, looks and moves on a small tree against what walking every change to
// every pose below would show: stamps that moved since they were read, followed poses noted in
// change order, world poses equal to a tree made afresh from the same local poses.
TEST(TransformChangeWalkTest, EveryLookSeesWhatAFullWalkWouldShow) {
    Scene scene;
    // 0 root, 1 under 0, 2 under 1, 3 under 2, 4 under 1, 5 another root; 2 moves between
    // 1, 5 and the top, taking 3 with it.
    constexpr size_t Count = 6;
    std::array<Transform*, Count> t{};
    t[0] = &scene.CreateObject("0").GetTransform();
    t[1] = &scene.CreateObject("1", t[0]).GetTransform();
    t[2] = &scene.CreateObject("2", t[1]).GetTransform();
    t[3] = &scene.CreateObject("3", t[2]).GetTransform();
    t[4] = &scene.CreateObject("4", t[1]).GetTransform();
    t[5] = &scene.CreateObject("5").GetTransform();
    auto indexOf = [&](const Transform* x) {
        return static_cast<size_t>(std::find(t.begin(), t.end(), x) - t.begin());
    };

    std::array<bool, Count> changedSinceRead{}, followed{}, noted{};
    std::array<uint32_t, Count> readStamp{};
    for (size_t i = 0; i < Count; ++i)
        readStamp[i] = t[i]->ChangeStamp();
    std::vector<size_t> expectedNotes;
    auto changedWithAllBelow = [&](auto& self, size_t i) -> void {
        changedSinceRead[i] = true;
        if (followed[i] && !noted[i]) {
            noted[i] = true;
            expectedNotes.push_back(i);
        }
        for (const Transform* child : t[i]->Children())
            self(self, indexOf(child));
    };

    // The full computation: composed down from the root out of the local poses alone.
    struct WorldPose {
        Vector3 Position;
        Quaternion Rotation;
        Vector3 Scale;
    };
    auto composed = [&](auto& self, const Transform& x) -> WorldPose {
        if (!x.Parent()) return {x.LocalPosition(), x.LocalRotation(), x.LocalScale()};
        const WorldPose up = self(self, *x.Parent());
        return {up.Position + up.Rotation * Vector3::Scale(up.Scale, x.LocalPosition()),
                up.Rotation * x.LocalRotation(), Vector3::Scale(up.Scale, x.LocalScale())};
    };

    Random random(7);
    PooledVector<TransformPose*> taken;
    auto anyVector = [&] {
        return Vector3{random.Range(-3.0f, 3.0f), random.Range(-3.0f, 3.0f),
                       random.Range(-3.0f, 3.0f)};
    };
    for (int round = 0; round < 5000; ++round) {
        const size_t i = static_cast<size_t>(random.Range(0, static_cast<int>(Count)));
        Transform& x = *t[i];
        switch (random.Range(0, 9)) {
            case 0:
                x.SetLocalPosition(anyVector());
                changedWithAllBelow(changedWithAllBelow, i);
                break;
            case 1:
                x.SetPosition(anyVector());
                changedWithAllBelow(changedWithAllBelow, i);
                break;
            case 2:
                x.SetRotation(Quaternion::Euler(anyVector() * 60.0f));
                changedWithAllBelow(changedWithAllBelow, i);
                break;
            case 3:
                x.Pose().SetLocalScale(Vector3::One() + anyVector() * 0.1f);
                changedWithAllBelow(changedWithAllBelow, i);
                break;
            case 4: {
                const uint32_t stamp =
                    random.Range(0, 2) ? x.ChangeStamp() : x.Pose().ChangeStamp();
                EXPECT_EQ(stamp != readStamp[i], changedSinceRead[i])
                    << "pose " << i << ", round " << round;
                readStamp[i] = stamp;
                changedSinceRead[i] = false;
                break;
            }
            case 5: {
                const WorldPose expected = composed(composed, x);
                EXPECT_EQ(x.Position(), expected.Position) << "pose " << i << ", round " << round;
                EXPECT_EQ(x.Rotation(), expected.Rotation) << "pose " << i << ", round " << round;
                EXPECT_EQ(x.LossyScale(), expected.Scale) << "pose " << i << ", round " << round;
                break;
            }
            case 6:
                followed[i] = !followed[i];
                x.Pose().SetFollowed(followed[i]);
                break;
            case 7: {
                scene.TakeFollowedChanges(taken);
                std::vector<size_t> notes;
                for (const TransformPose* pose : taken)
                    notes.push_back(indexOf(&pose->GetTransform()));
                EXPECT_EQ(notes, expectedNotes) << "round " << round;
                expectedNotes.clear();
                noted = {};
                break;
            }
            case 8: {
                Transform* parents[] = {t[1], t[5], nullptr};
                Transform* parent = parents[random.Range(0, 3)];
                if (parent == t[2]->Parent()) break;
                t[2]->SetParent(parent, random.Range(0, 2) == 0);
                changedWithAllBelow(changedWithAllBelow, 2);
                break;
            }
        }
    }
}

}  // namespace
}  // namespace crumb
