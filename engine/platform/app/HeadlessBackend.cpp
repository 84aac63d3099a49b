#include "engine/platform/app/HeadlessBackend.hpp"

#include <thread>

#include "engine/scene/Scene.hpp"

namespace crumb {

HeadlessBackend::HeadlessBackend(float frameTime, bool realTime)
    : frameTime(frameTime > 0 ? frameTime : DefaultFrameTime),
      realTime(realTime),
      start(std::chrono::steady_clock::now()) {}

void HeadlessBackend::EndFrame(Scene& scene) {
    if (!realTime) return;
    auto gameTime = std::chrono::duration<double>(scene.GetTime().NowPrecise());
    std::this_thread::sleep_until(start +
                                  std::chrono::duration_cast<std::chrono::nanoseconds>(gameTime));
}

}  // namespace crumb
