/*
 * Supplies frames of a fixed length without a window; a frame time that isn't above zero becomes
 * the default.
 */
#include "engine/platform/app/HeadlessBackend.hpp"

#include "engine/scene/Scene.hpp"

namespace crumb {

HeadlessBackend::HeadlessBackend(float frameTime, std::optional<double> pace)
    : frameTime(frameTime > 0 ? frameTime : DefaultFrameTime), pacer(pace) {}

void HeadlessBackend::WaitForNextFrame(Scene& scene) {
    pacer.WaitFor(scene.GetTime().NowPrecise());
}

}  // namespace crumb
