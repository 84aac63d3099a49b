#pragma once
// An off-screen window with its GL context, never visible, display or not, for the tests that
// draw. Its frames are of the tests' fixed length. Header only: a test that includes it links
// crumb_platform_sdl.

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/platform/sdl/SdlBackend.hpp"
#include "tests/support/FrameLoops.hpp"

namespace crumb::test {

// Null with the reason when this machine gives no GL context.
inline std::unique_ptr<SdlBackend> OpenOffscreenWindow(int width, int height, std::string& whyNot) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SdlOptions options;
    options.Width = width;
    options.Height = height;
    options.AllowOffscreen = true;
    options.FixedFrameTime = FrameTime;
    return SdlBackend::Open(options, whyNot);
}

}  // namespace crumb::test
