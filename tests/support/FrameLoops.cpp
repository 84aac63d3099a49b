/*
 * Steps a scene by calling its RunFrame in a loop, so game time advances by exact frames.
 */
#include "tests/support/FrameLoops.hpp"

#include <cmath>

namespace crumb::test {

void RunFrames(Scene& scene, int frames, float frameTime) {
    for (int i = 0; i < frames; ++i)
        scene.RunFrame(frameTime);
}

void RunSeconds(Scene& scene, float seconds, const std::function<void()>& eachFrame) {
    // Rounds to the nearest frame: 0.01 seconds is 0.6 of a frame and runs one, 0.005 is 0.3 and
    // runs none.
    const int frames = static_cast<int>(std::lround(seconds / FrameTime));
    for (int i = 0; i < frames; ++i) {
        scene.RunFrame(FrameTime);
        if (eachFrame) eachFrame();
    }
}

void RunPhysicsSteps(Scene& scene, int steps) {
    RunFrames(scene, steps, scene.GetTime().FixedDeltaTime());
}

}  // namespace crumb::test
