#pragma once
// The loops that drive a scene through time in tests: a count of frames, a span of game time,
// or a count of physics steps.

#include <functional>

#include "engine/scene/Scene.hpp"

namespace crumb::test {

// One frame at the 60 frames a second the game asks for.
inline constexpr float FrameTime = 1.0f / 60;

// Runs `frames` frames of `frameTime` seconds each.
void RunFrames(Scene& scene, int frames, float frameTime = FrameTime);
// Runs the whole number of frames nearest to `seconds`, calling `eachFrame` after each one.
void RunSeconds(Scene& scene, float seconds, const std::function<void()>& eachFrame = {});
// Runs `steps` frames each as long as the fixed step, so every frame takes exactly one physics
// step and a test can count them.
void RunPhysicsSteps(Scene& scene, int steps);

}  // namespace crumb::test
