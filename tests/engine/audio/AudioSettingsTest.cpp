// The mute setting in the data folder: kept across runs, and a bad file is a warning naming it
// rather than a failure.

#include <gtest/gtest.h>

#include <string>

#include "engine/audio/Audio.hpp"
#include "engine/audio/AudioSettings.hpp"
#include "engine/scene/Log.hpp"
#include "engine/storage/DataFolder.hpp"
#include "tests/support/TempFolder.hpp"

namespace {

using crumb::AudioSettings;

TEST(AudioSettings, AMissingFileMeansSoundOnAndTheSavedChoiceComesBack) {
    crumb::test::TempFolder folder("audio-settings");
    // The folder does not exist yet: loading must take that as no saved choice, and saving must
    // create it.
    const auto data = folder.Path() / "not-yet-made";
    crumb::MessageCapture messages;
    EXPECT_FALSE(crumb::LoadAudioSettings(data).Muted);
    ASSERT_TRUE(crumb::SaveAudioSettings(data, {true}));
    // The exact text is compared, final newline included, so any change to the written format
    // shows up here.
    EXPECT_EQ(crumb::test::ReadFile(data / "audio.json"), "{\"muted\":true}\n");
    EXPECT_TRUE(crumb::LoadAudioSettings(data).Muted);
    ASSERT_TRUE(crumb::SaveAudioSettings(data, {false}));
    EXPECT_FALSE(crumb::LoadAudioSettings(data).Muted);
    // Capturing began before the first load, so this also proves that a missing file is silent,
    // unlike a damaged one.
    EXPECT_TRUE(messages.Messages().empty());
}

TEST(AudioSettings, ABadFileWarnsWithItsNameAndLeavesSoundOn) {
    struct Case {
        const char* Text;
        const char* Says;
    };
    // The texts fail at different stages: the first is cut off, the next has the wrong type for
    // the value, "[true]" and "{}" are valid JSON without the key, and 1e999 is well formed but
    // beyond the largest double, about 1.8e308.
    for (const Case c : {Case{"{\"muted\": tru", "not JSON"},
                         Case{"{\"muted\": \"yes\"}", "true or false"}, Case{"[true]", "\"muted\""},
                         Case{"{}", "\"muted\""}, Case{"{\"muted\": 1e999}", "too large"}}) {
        SCOPED_TRACE(c.Text);
        crumb::test::TempFolder folder("audio-settings");
        const auto file = folder.Write("audio.json", c.Text);
        crumb::MessageCapture messages;
        EXPECT_FALSE(crumb::LoadAudioSettings(folder.Path()).Muted);
        // One warning has to carry both the file's path and the reason.
        ASSERT_EQ(messages.Warnings().size(), 1u);
        EXPECT_TRUE(messages.Warned(file.string()));
        EXPECT_TRUE(messages.Warned(c.Says));
    }
}

// The window and the settings panel both ask for the kept choice at start: one read, one warning.
TEST(AudioSettings, TheKeptChoiceIsReadOncePerScene) {
    crumb::test::TempFolder folder("audio-settings");
    // RestoreKeptMute takes no folder, so the test redirects the data folder for the whole
    // process. The checks below are EXPECT rather than ASSERT, because a failed ASSERT would
    // return before the override is cleared.
    crumb::SetDataFolderOverride(folder.Path());
    folder.Write("audio.json", "{bad");
    crumb::Scene scene;
    crumb::Audio& audio = scene.Service<crumb::Audio>();
    crumb::MessageCapture messages;
    crumb::RestoreKeptMute(audio);
    crumb::RestoreKeptMute(audio);
    EXPECT_EQ(messages.Warnings().size(), 1u);

    // The file is good now, but the first scene has already done its read, so a new scene is
    // needed to see it.
    folder.Write("audio.json", "{\"muted\": true}");
    crumb::Scene next;
    crumb::Audio& nextAudio = next.Service<crumb::Audio>();
    crumb::RestoreKeptMute(nextAudio);
    EXPECT_TRUE(nextAudio.Muted());
    // The file still says true here, so a second read would mute the sound again and fail the
    // check below.
    nextAudio.SetMuted(false);
    crumb::RestoreKeptMute(nextAudio);
    EXPECT_FALSE(nextAudio.Muted()) << "a later ask leaves the scene's own choice alone";
    crumb::ClearDataFolderOverride();
}

TEST(AudioSettings, TheMuteKeyFlipsTheSoundAndKeepsTheChoiceForTheNextRun) {
    crumb::test::TempFolder folder("audio-settings");
    crumb::Scene scene;
    crumb::Audio& audio = scene.Service<crumb::Audio>();
    crumb::MessageCapture messages;
    // Starting from sound on, three flips end muted, and the step with the blocked folder below
    // counts on that. Reading the file after each flip shows that the choice is saved at once.
    for (const bool muted : {true, false, true}) {
        crumb::ToggleMute(audio, folder.Path());
        EXPECT_EQ(audio.Muted(), muted);
        EXPECT_EQ(crumb::LoadAudioSettings(folder.Path()).Muted, muted);
    }
    EXPECT_TRUE(messages.Warnings().empty());

    // A data folder that cannot be made: the key still works, with one warning saying why.
    const auto blocked = folder.Write("a-file", "") / "data";
    crumb::ToggleMute(audio, blocked);
    // The flip takes effect in the running scene even though saving it failed.
    EXPECT_FALSE(audio.Muted());
    ASSERT_EQ(messages.Warnings().size(), 1u);
    EXPECT_TRUE(messages.Warned("not kept for the next run"));
    EXPECT_TRUE(messages.Warned(blocked.parent_path().string())) << "names the place";
}

}  // namespace
