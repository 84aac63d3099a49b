#include <gtest/gtest.h>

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

}  // namespace
}  // namespace crumb
