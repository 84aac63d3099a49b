#pragma once
// Progress lines of a run, "[t=12.34] text" with the game clock, for a person watching a
// headless run. Silent until enabled; main thread only.

#include <iosfwd>
#include <string_view>

namespace crumb {

class Time;

// Lines go to `out` (stdout by default) stamped with `clock`'s game time.
void EnableNarration(const Time& clock, std::ostream* out = nullptr);
void DisableNarration();
bool NarrationEnabled();
void Narrate(std::string_view text);

}  // namespace crumb
