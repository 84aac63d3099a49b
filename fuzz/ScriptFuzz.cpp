// Feeds arbitrary text to the input-script parser: a bad script must be a ScriptError naming the
// line, never a crash or another exception.

#include <cstdint>
#include <string_view>

#include "engine/platform/app/Script.hpp"
#include "fuzz/AllocationLimit.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const fuzz::AllocationLimit limit(size);
    try {
        (void)crumb::ParseScript(text, "fuzz.script");
    } catch (const crumb::ScriptError&) {
    }
    return 0;
}
