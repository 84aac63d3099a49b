/*
 * Plays keyframed clips on a label through a scene and checks the transform at chosen moments.
 * Clips come from code, from a project file named by path, or from JSON text with deliberate
 * faults. Times are picked to fall on a key or midway between two, where the interpolated value is
 * easy to work out. The Animation component writes to its own object or to a child named by the
 * clip's path.
 */
#include <gtest/gtest.h>

#include "engine/animation/Animation.hpp"
#include "engine/animation/AnimatorController.hpp"
#include "engine/animation/AnimatorSystem.hpp"
#include "engine/scene/Scene.hpp"
#include "tests/support/FrameLoops.hpp"

namespace crumb {
namespace {

using test::RunSeconds;

AnimationClip Pulse() {
    AnimationClip clip;
    clip.Name = "Pulse";
    clip.Length = 0.4f;
    // Scale doubles by 0.2 s and is back to 1 at the end, so a finished pulse leaves the label as
    // it was.
    clip.LocalScale = {{0.0f, {1, 1, 1}}, {0.2f, {2, 2, 2}}, {0.4f, {1, 1, 1}}};
    return clip;
}

class LegacyAnimationTest : public ::testing::Test {
protected:
    Animation& MakeAnimation(std::vector<AnimationClip> clips) {
        auto& a = label.AddComponent<Animation>();
        a.Clips = std::move(clips);
        return a;
    }
    Scene scene;
    GameObject& label = scene.CreateObject("Label");
};

TEST_F(LegacyAnimationTest, APulsePlaysThroughItsKeysAndEnds) {
    Animation& anim = MakeAnimation({Pulse()});
    // An unknown name is reported by the return value and starts nothing.
    EXPECT_FALSE(anim.Play("Missing"));
    EXPECT_FALSE(anim.IsPlaying());

    ASSERT_TRUE(anim.Play("Pulse"));
    RunSeconds(scene, 0.1f);
    EXPECT_TRUE(anim.IsPlaying("Pulse"));
    // 0.1 s is midway between the keys at 0 and 0.2 s, so the scale is midway between 1 and 2.
    EXPECT_NEAR(label.GetTransform().LocalScale().x, 1.5f, 1e-3f);
    RunSeconds(scene, 0.1f);
    EXPECT_NEAR(label.GetTransform().LocalScale().y, 2.0f, 1e-3f);
    // Brings the total to 0.45 s, past the 0.4 s length, so the clip ends and its last key is left
    // in place.
    RunSeconds(scene, 0.25f);
    EXPECT_FALSE(anim.IsPlaying());
    EXPECT_EQ(label.GetTransform().LocalScale(), Vector3::One());

    // Playing again mid-way restarts from the first key.
    anim.Play("Pulse");
    RunSeconds(scene, 0.15f);
    anim.Play("Pulse");
    // No frame has run since Play, so Play itself must apply the first key.
    EXPECT_EQ(label.GetTransform().LocalScale(), Vector3::One());
    EXPECT_EQ(anim.Time(), 0.0f);
}

TEST_F(LegacyAnimationTest, ALoopingClipKeepsPlayingAndMovesAChildByPath) {
    // The child's name must match the clip's Path, which is looked up below the animated object.
    auto& child = scene.CreateObject("Count", &label.GetTransform());
    AnimationClip bob;
    bob.Name = "Bob";
    bob.Length = 1.0f;
    bob.Loop = true;
    bob.Path = "Count";
    bob.LocalPosition = {{0.0f, {0, 0, 0}}, {0.5f, {0, 1, 0}}, {1.0f, {0, 0, 0}}};
    Animation& anim = MakeAnimation({bob});
    anim.Play();
    // Two full loops and a quarter: 0.25 s is midway to the key at 0.5 s, so y is 0.5.
    RunSeconds(scene, 2.25f);
    EXPECT_TRUE(anim.IsPlaying("Bob"));
    EXPECT_NEAR(child.GetTransform().LocalPosition().y, 0.5f, 1e-3f);
    EXPECT_EQ(label.GetTransform().LocalPosition(), Vector3::Zero());
    anim.Stop();
    RunSeconds(scene, 0.1f);
    // Stop leaves the child in its current pose and does not rewind it.
    EXPECT_NEAR(child.GetTransform().LocalPosition().y, 0.5f, 1e-3f);
}

TEST_F(LegacyAnimationTest, TheSidePanelClipFileLoads) {
    scene.Service<AnimatorSystem>().SetAssetsFolder(std::filesystem::path(CRUMB_SOURCE_DIR) /
                                                    "assets");
    // Inside the batch ClipsPath can be set before the component's creation step reads it.
    scene.BeginBatch();
    auto& anim = label.AddComponent<Animation>();
    anim.ClipsPath = "animators/SidePanel.clips.json";
    scene.EndBatch();
    ASSERT_NE(anim.GetClip("ChangeTextAnim"), nullptr);
    EXPECT_TRUE(anim.Play("ChangeTextAnim"));
    RunSeconds(scene, 0.12f);
    EXPECT_GT(label.GetTransform().LocalScale().x, 1.1f);
    // 0.42 s in all, by which time the clip must have ended; lengthening it in the file breaks
    // this check.
    RunSeconds(scene, 0.3f);
    EXPECT_FALSE(anim.IsPlaying());
}

TEST(AnimationClipFile, FaultsNameTheSourceAndThePlace) {
    struct Case {
        const char* Text;
        const char* Place;
    };
    for (
        Case c :
        {Case{R"({"clips": [{"name": "A"}]})", "/clips/0/length"},
         Case{
             R"({"clips": [{"name": "A", "length": 1, "localScale": [{"time": 2, "value": [1, 1, 1]}]}]})",
             "/clips/0/localScale/0/time"},
         Case{
             R"({"clips": [{"name": "A", "length": 1, "localScale": [{"time": 0.5, "value": [1, 1, 1]}, {"time": 0.2, "value": [1, 1, 1]}]}]})",
             "/clips/0/localScale/1/time"},
         Case{R"({"clip": []})", "/clip"}}) {
        try {
            ParseAnimationClips(c.Text, "panel.clips.json");
            ADD_FAILURE() << "accepted: " << c.Text;
        } catch (const AnimationFileError& e) {
            // The source name is just a label here, as the text is parsed from memory; the path
            // follows it directly.
            EXPECT_NE(std::string(e.what()).find("panel.clips.json: /"), std::string::npos);
            EXPECT_NE(std::string(e.what()).find(c.Place), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace crumb
