/*
 * Runs tween sequences frame by frame and checks their order and timing through target values and
 * a shared log. Each named tween or sequence adds its name to the log on completion, so the log
 * shows both who finished and in what order. The tests cover a sequence that plays out and
 * sequences killed halfway, with and without completion.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tween/TweenManager.hpp"
#include "tests/support/FrameLoops.hpp"

namespace crumb {
namespace {

using test::RunFrames;

class SequenceTest : public testing::Test {
protected:
    Scene scene;
    // Must follow scene, which its initializer uses.
    Transform& t = scene.CreateObject("A").GetTransform();
    std::vector<std::string> log;

    Delegate<void()> Record(const char* entry) {
        return Delegate<void()>::Unbound([this, entry] { log.emplace_back(entry); });
    }
    // Linear easing makes the halfway value the plain midpoint, which keeps the expected numbers
    // simple.
    TweenHandle Linear(TweenHandle tween, const char* name) {
        return tween.SetEase(Ease::Linear).OnComplete(Record(name));
    }
};

TEST_F(SequenceTest, AppendedTweensRunInTurnAndStartWhereTheTargetIsThen) {
    // Timeline: out runs from 0 to 0.2 s with scale joined at 0 and done at 0.1, the interval
    // lasts until 0.3, and up runs until 0.5.
    TweenSequence sequence = Tween::NewSequence(scene)
                                 .Append(Linear(Tween::LocalMove(t, {2, 0, 0}, 0.2f), "out"))
                                 .Join(Linear(Tween::Scale(t, {3, 3, 3}, 0.1f), "scale"))
                                 .AppendInterval(0.1f)
                                 .Append(Linear(Tween::LocalMove(t, {2, 4, 0}, 0.2f), "up"))
                                 .OnComplete(Record("sequence"));
    scene.RunFrame(0.1f);
    EXPECT_NEAR(t.LocalPosition().x, 1.0f, 1e-5f);
    EXPECT_EQ(t.LocalScale(), (Vector3{3, 3, 3}));
    scene.RunFrame(0.1f);
    scene.RunFrame(0.1f);  // the interval
    EXPECT_EQ(t.LocalPosition(), (Vector3{2, 0, 0}));
    // The last move was created at the origin but starts from the first move's end.
    scene.RunFrame(0.1f);
    EXPECT_NEAR(t.LocalPosition().x, 2.0f, 1e-5f);
    EXPECT_NEAR(t.LocalPosition().y, 2.0f, 1e-5f);
    EXPECT_TRUE(sequence.IsActive());
    scene.RunFrame(0.1f);
    EXPECT_EQ(t.LocalPosition(), (Vector3{2, 4, 0}));
    EXPECT_EQ(log, (std::vector<std::string>{"scale", "out", "up", "sequence"}));
    EXPECT_FALSE(sequence.IsActive());
}

TEST_F(SequenceTest, KillStopsItsTweensAndCompletesThemOnlyWhenAsked) {
    TweenSequence stopped = Tween::NewSequence(scene)
                                .Append(Linear(Tween::LocalMove(t, {2, 0, 0}, 0.2f), "move"))
                                .OnComplete(Record("stopped"));
    Transform& other = scene.CreateObject("B").GetTransform();
    TweenHandle scale = Linear(Tween::Scale(other, {0, 0, 0}, 0.2f), "scale");
    TweenSequence completed =
        Tween::NewSequence(scene).AppendInterval(1.0f).Append(scale).OnComplete(
            Record("completed"));
    scene.RunFrame(0.1f);
    stopped.Kill();
    // Completing skips the rest of the 1 s interval, puts scale at its end value and logs it
    // before the sequence itself.
    completed.Kill(true);
    EXPECT_EQ(log, (std::vector<std::string>{"scale", "completed"}));
    EXPECT_EQ(other.LocalScale(), Vector3::Zero());
    EXPECT_FALSE(scale.IsActive());
    RunFrames(scene, 5, 0.1f);
    // The plain kill left the move halfway, at 0.1 of its 0.2 s, and later frames don't resume it.
    EXPECT_NEAR(t.LocalPosition().x, 1.0f, 1e-5f);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(scene.Service<TweenManager>().ActiveTweens(), 0u);
}

}  // namespace
}  // namespace crumb
