// The window's life as the system leads it: minimised, restored, resized and closed, on an
// off-screen window whose events the test sends as the system would.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/input/Input.hpp"
#include "engine/platform/sdl/SdlBackend.hpp"
#include "engine/render/GlRenderer.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/ui/Canvas.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/RectTransform.hpp"
#include "tests/support/OffscreenWindow.hpp"

namespace crumb {
namespace {

constexpr int Width = 320, Height = 180;

// What the game's savers see: every pause and resume.
struct LifeLog : Component {
    std::vector<bool> Pauses;
    void OnPause(bool paused) override { Pauses.push_back(paused); }
};

class SdlWindowTest : public testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        window = test::OpenOffscreenWindow(Width, Height, whyNot);
        if (!window) GTEST_SKIP() << "no GL context in this environment: " << whyNot;
        GameObject& hud = scene.CreateObject("HUD");
        hud.AddComponent<Canvas>();
        hud.AddComponent<RectTransform>();
        log = &hud.AddComponent<LifeLog>();
        GameObject& cover = scene.CreateObject("Cover", &hud.GetTransform());
        auto& rect = cover.AddComponent<RectTransform>();
        rect.SetAnchorMin({0, 0});
        rect.SetAnchorMax({1, 1});
        rect.SetSizeDelta({});
        cover.AddComponent<Image>().Tint = Color{1, 0, 0, 1};
        window->AttachTo(scene);
    }

    // One turn of the app's loop.
    void Frame() {
        window->PollEvents(scene);
        scene.RunFrame(window->BeginFrame());
        window->EndFrame(scene);
    }

    // The red of the cover at the middle of a fresh picture.
    bool DrawsTheCover() {
        window->Renderer().Draw(scene, Width, Height);
        std::vector<uint8_t> pixels = window->Renderer().ReadPixels(Width, Height);
        size_t middle = (static_cast<size_t>(Height / 2) * Width + Width / 2) * 4;
        return pixels[middle] > 200 && pixels[middle + 1] < 50 && pixels[middle + 2] < 50;
    }

    Scene scene;
    std::unique_ptr<SdlBackend> window;
    LifeLog* log = nullptr;
};

TEST_F(SdlWindowTest, MinimisingPausesAndRestoringResumesAndDrawsAgain) {
    Frame();
    ASSERT_TRUE(DrawsTheCover());
    window->Post(WindowChange::Minimised);
    window->Post(WindowChange::Restored);
    Frame();
    EXPECT_EQ(log->Pauses, (std::vector<bool>{true, false}));
    EXPECT_FALSE(window->QuitRequested());
    EXPECT_EQ(scene.GetTime().FrameCount(), 2u);
    EXPECT_TRUE(DrawsTheCover()) << "the GL context did not come back with the window";
}

// The wait of a minimised window ends with a close as well as with a restore.
TEST_F(SdlWindowTest, ClosingAMinimisedWindowQuitsWithoutWaitingForARestore) {
    Frame();
    window->Post(WindowChange::Minimised);
    window->Post(WindowChange::Closed);
    window->PollEvents(scene);
    EXPECT_TRUE(window->QuitRequested());
    EXPECT_EQ(log->Pauses, (std::vector<bool>{true}));
}

TEST_F(SdlWindowTest, AResizedWindowGivesTheSceneItsNewScreen) {
    Frame();
    window->Resize(Height, Width);  // turned to portrait
    Frame();
    EXPECT_EQ(scene.Service<Input>().ScreenSize(),
              Vector2(static_cast<float>(Height), static_cast<float>(Width)));
    EXPECT_TRUE(log->Pauses.empty());
}

}  // namespace
}  // namespace crumb
