#include "engine/platform/app/Narrate.hpp"

#include <cstdio>
#include <iostream>

#include "engine/time/Time.hpp"

namespace crumb {

namespace {
const Time* narrationClock = nullptr;
std::ostream* narrationOut = nullptr;
}  // namespace

void EnableNarration(const Time& clock, std::ostream* out) {
    narrationClock = &clock;
    narrationOut = out ? out : &std::cout;
}

void DisableNarration() {
    narrationClock = nullptr;
    narrationOut = nullptr;
}

bool NarrationEnabled() {
    return narrationOut != nullptr;
}

void Narrate(std::string_view text) {
    if (!narrationOut) return;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[t=%.2f] ", narrationClock->NowPrecise());
    // Flushed per line, so a watcher (or a test reading a pipe) sees progress as it happens.
    *narrationOut << stamp << text << std::endl;
}

}  // namespace crumb
