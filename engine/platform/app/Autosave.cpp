#include "engine/platform/app/Autosave.hpp"

#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"

namespace crumb {

bool Autosave::AfterFrame(Scene& scene) {
    // The same rounding allowance as the run's limits, so 60 s is frame 3600 at 1/60 s.
    if (interval <= 0 || scene.GetTime().NowPrecise() + 1e-6 < next) return false;
    while (next <= scene.GetTime().NowPrecise() + 1e-6)
        next += interval;
    Narrate("autosave");
    // The savers write their records on the way to the background; they hear of the return at
    // once, so nothing else of a pause happens: the clock runs on and the platform is not told.
    scene.Pause(true);
    scene.Pause(false);
    return true;
}

}  // namespace crumb
