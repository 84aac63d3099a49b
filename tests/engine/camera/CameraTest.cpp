/*
 * Checks the mapping between screen points and world points against values worked out by hand from
 * the field of view and the aspect. The fixture puts one tagged camera, moved and turned off the
 * axes, into a scene whose Input service holds the screen size, and the camera takes its aspect
 * from there. Screen points carry pixels in x and y and a depth in z. The last test leaves
 * projection aside and covers how the main camera is chosen.
 */
#include "engine/camera/Camera.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/input/Input.hpp"
#include "engine/scene/Scene.hpp"

namespace crumb {
namespace {

// A portrait phone screen, so a wrong aspect shows on x at once.
struct CameraFixture : ::testing::Test {
    Scene scene;
    Camera* camera = nullptr;

    void SetUp() override {
        // 1000 by 2000 gives an aspect of 0.5, the factor the expected sideways distances below
        // rely on.
        scene.Service<Input>().SetScreen({1000, 2000});
        GameObject& object = scene.CreateObject("Main Camera");
        object.SetTag(Camera::MainCameraTag);
        camera = &object.AddComponent<Camera>();
        camera->FieldOfView = 60;
        object.GetTransform().SetPosition({1, 2, 3});
        object.GetTransform().SetEulerAngles({20, 135, 0});
    }
};

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST_F(CameraFixture, ScreenAndWorldPointsRoundTrip) {
    const Vector3 points[] = {{500, 1000, 10}, {0, 0, 1}, {1000, 2000, 50}, {120, 1730, 0.5f}};
    for (Vector3 screen : points) {
        SCOPED_TRACE(testing::Message() << screen.x << "," << screen.y << "," << screen.z);
        Vector3 world = camera->ScreenToWorldPoint(screen);
        // The looser tolerance is in pixels for x and y, where float error grows with the size of
        // the coordinates.
        ExpectNear(camera->WorldToScreenPoint(world), screen, 2e-2f);
    }
}

TEST_F(CameraFixture, DepthIsDistanceAlongTheViewDirection) {
    const Transform& t = camera->GetTransform();
    Vector3 centre = camera->ScreenToWorldPoint({500, 1000, 10});
    ExpectNear(centre, t.Position() + t.Forward() * 10);

    // The right edge at depth d lies d * tan(fov / 2) * aspect to the side.
    Vector3 edge = camera->ScreenToWorldPoint({1000, 1000, 10});
    // The field of view is vertical, so half of 60 degrees gives 10 * tan(30) = 5.77 up to the top
    // edge, and the aspect of 0.5 halves that to 2.89 at the side.
    float side = 10 * std::tan(30 * Mathf::Deg2Rad) * 0.5f;
    ExpectNear(edge, centre + t.Right() * side);
    Vector3 top = camera->ScreenToWorldPoint({500, 2000, 10});
    ExpectNear(top, centre + t.Up() * (10 * std::tan(30 * Mathf::Deg2Rad)));

    EXPECT_NEAR(camera->WorldToScreenPoint(t.Position() + t.Forward() * 7).z, 7, 1e-4f);
    // A point behind the camera keeps its signed depth, which is how a caller can tell it from one
    // in front.
    EXPECT_LT(camera->WorldToScreenPoint(t.Position() - t.Forward() * 7).z, 0);
}

TEST_F(CameraFixture, AspectFollowsTheScreen) {
    EXPECT_FLOAT_EQ(camera->Aspect(), 0.5f);
    scene.Service<Input>().SetScreen({2000, 1000});
    EXPECT_FLOAT_EQ(camera->Aspect(), 2.0f);
    Vector3 edge = camera->ScreenToWorldPoint({2000, 500, 1});
    Vector3 local = camera->GetTransform().InverseTransformPoint(edge);
    // Measured in the camera's own space, so its pose drops out: tan(30) * 2 = 1.155 at depth 1.
    EXPECT_NEAR(local.x, std::tan(30 * Mathf::Deg2Rad) * 2, 1e-4f);
}

TEST_F(CameraFixture, RayStartsOnTheNearPlaneThroughThePoint) {
    camera->NearClipPlane = 0.5f;
    Ray ray = camera->ScreenPointToRay({250, 1500, 0});
    Vector3 atTwenty = camera->ScreenToWorldPoint({250, 1500, 20});
    ExpectNear(ray.Origin, camera->ScreenToWorldPoint({250, 1500, 0.5f}));
    EXPECT_NEAR(ray.Direction.Magnitude(), 1, 1e-5f);
    // Points under one pixel at different depths lie on one line through the camera, so the
    // direction from the near-plane origin to depth 20 must be the ray's own.
    Vector3 toPoint = (atTwenty - ray.Origin).Normalized();
    ExpectNear(ray.Direction, toPoint, 1e-4f);
}

TEST_F(CameraFixture, MainIsTheFirstActiveTaggedCamera) {
    GameObject& other = scene.CreateObject("Other");
    other.AddComponent<Camera>();
    EXPECT_EQ(Camera::Main(scene), camera);
    camera->GetGameObject().SetActive(false);
    EXPECT_EQ(Camera::Main(scene), nullptr);  // the untagged one never counts
    other.SetTag(Camera::MainCameraTag);
    EXPECT_EQ(Camera::Main(scene), other.GetComponent<Camera>());
    scene.Destroy(other);
    // The destroyed object is looked for only after a frame has run.
    scene.RunFrame(1.0f / 60);
    EXPECT_EQ(Camera::Main(scene), nullptr);
}

}  // namespace
}  // namespace crumb
