// The HUD's settings panel, played with touches on its buttons: the joystick's place and size,
// the sound and reduced motion change at once and come back in the next run on the same data
// folder; the open panel freezes the player and keeps touches from steering; a damaged settings
// file is told of and kept aside.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/animation/Animation.hpp"
#include "engine/assets/ComponentRegistry.hpp"
#include "engine/assets/SceneLoader.hpp"
#include "engine/audio/Audio.hpp"
#include "engine/components/EngineComponents.hpp"
#include "engine/input/Input.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Log.hpp"
#include "engine/storage/DataFolder.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Joystick.hpp"
#include "engine/ui/RectTransform.hpp"
#include "engine/ui/TextLabel.hpp"
#include "game/GameComponents.hpp"
#include "game/items/Inventory.hpp"
#include "game/items/SidePanel.hpp"
#include "game/items/UIController.hpp"
#include "game/player/PlayerController.hpp"
#include "game/settings/Motion.hpp"
#include "game/settings/SettingsPanel.hpp"
#include "tests/support/FarmJson.hpp"
#include "tests/support/FrameLoops.hpp"
#include "tests/support/SceneQueries.hpp"
#include "tests/support/TempFolder.hpp"

namespace {

namespace fs = std::filesystem;

using crumb::JoystickPlacement;
using crumb::Vector3;

const std::string PanelRoot = "Settings/Safe Area/Panel";
// Built from PanelRoot, so it has to stay below it: constants of one file are initialized in the
// order written.
const std::string PanelPath = PanelRoot + "/";

// The game's controls canvas: a 240-pixel stick centred at the bottom, 50 pixels above it.
const char* const ControlsJson = R"({"name": "Controls", "components": [
    {"type": "Canvas", "fields": {"SortOrder": 5}}, {"type": "RectTransform"}], "children": [
      {"name": "Joystick", "components": [
        {"type": "RectTransform", "fields": {"AnchorMin": [0.5, 0], "AnchorMax": [0.5, 0],
                                             "AnchoredPosition": [0, 170],
                                             "SizeDelta": [240, 240]}},
        {"type": "Joystick"}], "children": [
          {"name": "Background", "components": [
            {"type": "RectTransform", "fields": {"SizeDelta": [240, 240]}}, {"type": "Image"}],
           "children": [{"name": "Handle", "components": [
             {"type": "RectTransform", "fields": {"SizeDelta": [100, 100]}},
             {"type": "Image"}]}]}]}]},
  {"template": "UI/Settings", "name": "Settings"})";

// Runs the real settings panel against a data folder of its own. Start may be called more than
// once in a test: each call ends the scene and loads a fresh one, so what carries over between
// runs is what was written to the folder.
class SettingsPanelTest : public testing::Test {
protected:
    void SetUp() override {
        // Before any scene exists, so that what a run loads and saves stays in the temporary
        // folder.
        crumb::SetDataFolderOverride(data);
        crumb::RegisterEngineComponents(registry);
        RegisterGameComponents(registry);
    }
    void TearDown() override {
        // The scene goes while the override still holds; anything it writes as it ends then lands
        // in the temporary folder too.
        scene.reset();
        crumb::ClearDataFolderOverride();
    }

    // Starts a run on a landscape phone screen; an earlier run ends first.
    void Start() {
        // The old scene has to be gone before the new one is made, with its last writes done; the
        // assignment below alone would destroy it only after building the new one.
        scene.reset();
        const fs::path file = temp.Path() / "Farm.json";
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete when LoadScene reads it. ControlsJson holds two top-level objects, which
        // FarmJson pastes as they are into its object list.
        std::ofstream(file) << crumb::test::FarmJson(crumb::test::PanelJson("CoinPanel"), "",
                                                     ControlsJson);
        scene = std::make_unique<crumb::Scene>();
        // Set before the load, so that the first layout already uses this size.
        scene->Service<crumb::Input>().SetScreen({1280, 720});
        crumb::LoadScene(*scene, registry, file, fs::path(CRUMB_SOURCE_DIR) / "assets");
        Run(0.1f);
    }
    void Run(float seconds) { crumb::test::RunSeconds(*scene, seconds); }

    // Down and up get a frame each, so the UI sees a press and then a release rather than both at
    // once.
    void TouchAt(crumb::Vector2 at) {
        auto& input = scene->Service<crumb::Input>();
        input.Queue(crumb::input_event::TouchDown{1, at});
        crumb::test::RunFrames(*scene, 1);
        input.Queue(crumb::input_event::TouchUp{1});
        crumb::test::RunFrames(*scene, 1);
    }
    crumb::Vector2 CentreOf(const std::string& path) const {
        return crumb::test::ComponentAt<crumb::RectTransform>(*scene, path).CanvasRect().Center();
    }
    // A tap in the middle of the element at `path`, as a thumb gives it.
    void Tap(const std::string& path) { TouchAt(CentreOf(path)); }
    void TapOnPanel(const std::string& path) { Tap(PanelPath + path); }
    // The gear, and the time the panel takes to pop up to its full size.
    void TapGear() {
        Tap("Settings/Safe Area/Gear");
        Run(SettingsPanel::PopTime + 0.05f);
    }

    SettingsPanel& Settings() const {
        return crumb::test::ComponentAt<SettingsPanel>(*scene, "Settings");
    }
    crumb::Joystick& Stick() const {
        return crumb::test::ComponentAt<crumb::Joystick>(*scene, "Controls/Joystick");
    }
    std::string LabelOf(const std::string& path) const {
        return std::string(
            crumb::test::ComponentAt<crumb::TextLabel>(*scene, PanelPath + path + "/Label").Text());
    }
    bool Reduced() const { return scene->Service<Motion>().Reduced(); }
    bool Muted() const { return scene->Service<crumb::Audio>().Muted(); }

    crumb::test::TempFolder temp{"crumb-settings"};
    // Declared after temp, whose path it needs. The folder is not created here; a test that puts a
    // file in it first creates it.
    fs::path data = temp.Path() / "data";
    crumb::ComponentRegistry registry;
    std::unique_ptr<crumb::Scene> scene;
};

TEST_F(SettingsPanelTest, ButtonsChangeEachSettingAndTheNextRunKeepsThem) {
    Start();
    EXPECT_FALSE(Settings().IsOpen());
    EXPECT_EQ(Stick().Placement(), JoystickPlacement::Centre);
    EXPECT_EQ(Stick().Size(), 1.0f);
    EXPECT_FALSE(Muted());
    EXPECT_FALSE(Reduced());

    TapGear();
    ASSERT_TRUE(Settings().IsOpen());
    EXPECT_FALSE(PlayerController::Instance()->Moving()) << "the player stands while it is open";
    EXPECT_EQ(LabelOf("Sound"), "Sound: on");
    EXPECT_EQ(LabelOf("Motion"), "Motion: full");

    TapOnPanel("Joystick/Right");
    TapOnPanel("Size/Large");
    TapOnPanel("Sound");
    TapOnPanel("Motion");
    EXPECT_EQ(Stick().Placement(), JoystickPlacement::Right);
    EXPECT_EQ(Stick().Size(), PlayerSettings::ScaleOf(JoystickSize::Large));
    EXPECT_TRUE(Muted());
    EXPECT_TRUE(Reduced());
    EXPECT_EQ(LabelOf("Sound"), "Sound: off");
    EXPECT_EQ(LabelOf("Motion"), "Motion: reduced");
    const auto tint = [&](const std::string& path) {
        return crumb::test::ComponentAt<crumb::Image>(*scene, PanelPath + path).GetColor();
    };
    EXPECT_NE(tint("Joystick/Right"), tint("Joystick/Left")) << "the chosen place stands out";
    // Centre was the chosen place until the tap, so equal tints also show that it lost its
    // highlight.
    EXPECT_EQ(tint("Joystick/Left"), tint("Joystick/Centre"));

    TapOnPanel("Done");
    EXPECT_FALSE(Settings().IsOpen());
    EXPECT_TRUE(PlayerController::Instance()->Moving());
    // Compares by prefix, so files named after these two with something added pass as well; any
    // other name, such as a build record, fails.
    for (const auto& entry : fs::directory_iterator(data)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.starts_with("settings.json") || name.starts_with("audio.json"))
            << name << ": settings are no game progress, and no save record holds them";
    }

    Start();  // the next run on the same data folder
    EXPECT_EQ(Stick().Placement(), JoystickPlacement::Right);
    EXPECT_EQ(Stick().Size(), PlayerSettings::ScaleOf(JoystickSize::Large));
    EXPECT_TRUE(Muted());
    EXPECT_TRUE(Reduced());
    EXPECT_TRUE(fs::exists(data / "audio.json")) << "the sound is the M key's setting";
}

TEST_F(SettingsPanelTest, TouchesOnTheOpenPanelNeitherSteerNorMoveThePlayer) {
    Start();
    TapGear();
    TapOnPanel("Joystick/Thumb");  // the stick would take any touch in the lower half
    ASSERT_EQ(Stick().Placement(), JoystickPlacement::UnderThumb);

    const crumb::Rect panel =
        crumb::test::ComponentAt<crumb::RectTransform>(*scene, PanelRoot).CanvasRect();
    auto& input = scene->Service<crumb::Input>();
    // On the panel between its buttons, and on the shade beside it, both in the lower half.
    for (crumb::Vector2 at : {crumb::Vector2{panel.X + 8, panel.Y + 8}, {60, 100}}) {
        SCOPED_TRACE(at.x);
        // At the top of the loop, so that in the second pass it checks what the first tap left;
        // the effect of the second tap is checked after the loop.
        EXPECT_TRUE(Settings().IsOpen()) << "a tap on the panel between its buttons keeps it";
        input.Queue(crumb::input_event::TouchDown{2, at});
        crumb::test::RunFrames(*scene, 1);
        // Looked at while the finger is down; after the release the stick would be free in any
        // case.
        EXPECT_FALSE(Stick().IsPressed());
        input.Queue(crumb::input_event::TouchUp{2});
        crumb::test::RunFrames(*scene, 1);
    }
    EXPECT_FALSE(Settings().IsOpen()) << "a tap on the shade closes the panel";

    TapGear();
    // The override lasts until it is cleared, so half a second of steady push meets the open
    // panel.
    input.SetJoystickOverride({0, 1});  // the keyboard pushes on
    Run(0.5f);
    EXPECT_FALSE(PlayerController::Instance()->Moving());
    EXPECT_FALSE(PlayerController::Instance()->Started()) << "no push reached the player";
    TapGear();
    input.ClearJoystickOverride();

    // The same point as the shade tap above, so the closed panel is the one thing that makes the
    // stick take it now.
    input.Queue(crumb::input_event::TouchDown{3, {60, 100}});
    crumb::test::RunFrames(*scene, 1);
    EXPECT_TRUE(Stick().IsPressed()) << "closed, the lower half steers again";
}

TEST_F(SettingsPanelTest, ReducedMotionSettlesTheHudsPopsAtOnce) {
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced" : "full");
        fs::create_directories(data);
        // Written before Start, as the run takes its motion setting from the file; the second pass
        // overwrites the first one's.
        crumb::test::WriteFile(data / "settings.json", std::string("{\"reducedMotion\": ") +
                                                           (reduced ? "true}" : "false}"));
        Start();
        crumb::Animation& pulse =
            crumb::test::ComponentAt<crumb::Animation>(*scene, "GameManager/UI/CoinPanel");
        // The farm's panel has an Animation without clips; the game's own are loaded here, so that
        // the pulse has something to play.
        pulse.Clips = crumb::LoadAnimationClips(fs::path(CRUMB_SOURCE_DIR) /
                                                "assets/animators/SidePanel.clips.json");
        SidePanel& panel = *scene->FindObjectOfType<UIController>()->FindPanel("CoinPanel");
        crumb::Transform& coin = panel.GetTransform();
        ::Inventory& inventory = *PlayerController::Instance()->Inventory();
        inventory.AddItem("Coin", 5);
        Run(0.5f);
        panel.Hide();
        crumb::test::RunFrames(*scene, 1);
        // One frame after Hide, a reduced panel is inactive already and a full one is still
        // folding.
        EXPECT_EQ(!panel.GetGameObject().ActiveSelf(), reduced) << "folded at once";
        Run(0.5f);
        ASSERT_FALSE(panel.GetGameObject().ActiveSelf());

        inventory.AddItem("Coin", 5);  // it pops up from its folded width
        crumb::test::RunFrames(*scene, 1);
        const float first = coin.LocalScale().x;
        // Read in the same frame as the width; later the clip may have ended by itself.
        const bool pulsing = pulse.IsPlaying("ChangeTextAnim");
        // The pop passes full width and comes back, so its end value of 1 hides the overshoot; the
        // largest width over the frames shows it.
        float widest = first;
        crumb::test::RunSeconds(*scene, 0.4f,
                                [&] { widest = std::max(widest, coin.LocalScale().x); });
        if (reduced) {
            EXPECT_EQ(first, 1.0f) << "in place after the first frame";
            EXPECT_EQ(widest, 1.0f) << "no overshoot";
            EXPECT_FALSE(pulsing);
        } else {
            EXPECT_LT(first, 1.0f);
            EXPECT_GT(widest, 1.01f) << "the pop overshoots";
            EXPECT_TRUE(pulsing);
        }
        EXPECT_EQ(coin.LocalScale().x, 1.0f);
    }
}

TEST_F(SettingsPanelTest, ADamagedSettingsFileIsToldOfAndKeptAside) {
    // The second line is a space, the 14 characters of "joystickSize" in quotes, a colon, a space
    // and the brace: 1 + 14 + 1 + 1 puts the brace at column 18, which the warning names.
    const std::string damaged = "{\"joystick\": \"left\",\n \"joystickSize\": }";
    fs::create_directories(data);
    crumb::test::WriteFile(data / "settings.json", damaged);
    crumb::MessageCapture messages;
    Start();
    EXPECT_TRUE(messages.Warned((data / "settings.json").string() + ":2:18: not valid JSON"))
        << testing::PrintToString(messages.Warnings());
    // The joystick's value "left" stands before the damage, yet is not taken: the file counts as a
    // whole or not at all.
    EXPECT_EQ(Stick().Placement(), JoystickPlacement::Centre) << "the defaults stand";
    Run(1);
    // A second of play with no change leaves the damaged file as it was; the next tap on a setting
    // is what replaces it.
    EXPECT_EQ(crumb::test::ReadFile(data / "settings.json"), damaged);

    TapGear();
    TapOnPanel("Joystick/Left");
    EXPECT_TRUE(messages.Warned("is kept as"));
    // Stays empty when no such file turns up, and the comparison below then fails.
    std::string aside;
    for (const auto& entry : fs::directory_iterator(data)) {
        if (entry.path().filename().string().starts_with("settings.json.corrupt-"))
            aside = crumb::test::ReadFile(entry.path());
    }
    EXPECT_EQ(aside, damaged);
    Start();
    EXPECT_EQ(Stick().Placement(), JoystickPlacement::Left);
}

}  // namespace
