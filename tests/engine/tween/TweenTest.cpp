/*
 * Drives tweens through whole scene frames with fixed time steps and checks the values they write,
 * when they end and which completions run. Tests start tweens on transforms or on a component that
 * owns a float handler, advance the scene, then compare the target with numbers worked out from
 * the easing curve. Completions append to a log that outlives single frames, so it shows order,
 * omissions and repeats. Much of the coverage is about changes made while the manager is in its
 * pass: completions and handlers that kill, start or re-sequence tweens, and targets destroyed
 * before their tween ends.
 */
#include "engine/tween/TweenManager.hpp"
#include "tests/support/FrameLoops.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace crumb {
namespace {

using test::RunFrames;

// A component without behaviour, to own float tweens and bound delegates.
struct Probe : Component {};

class TweenTest : public testing::Test {
protected:
    Scene scene;
    TweenManager& tweens = scene.Service<TweenManager>();
    std::vector<std::string> log;

    Transform& NewObject(const char* name, Transform* parent = nullptr) {
        return scene.CreateObject(name, parent).GetTransform();
    }
    // An unbound delegate has no owner whose death would silence it, so a missing entry means that
    // the tween didn't complete.
    Delegate<void()> Record(const char* entry) {
        return Delegate<void()>::Unbound([this, entry] { log.emplace_back(entry); });
    }
};

void ExpectNear(Vector3 actual, Vector3 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

// The child sits under a moved and scaled parent, so world and local values differ.
TEST_F(TweenTest, EachKindInterpolatesFromItsStartAndEndsOnItsTarget) {
    Transform& parent = NewObject("Parent");
    parent.SetPosition({10, 0, 0});
    parent.SetLocalScale({2, 2, 2});
    float value = 0.0f;
    auto& owner = NewObject("Owner").GetGameObject().AddComponent<Probe>();
    struct Case {
        const char* Name;
        std::function<TweenHandle(Transform&)> Start;
        std::function<Vector3(Transform&)> Read;
        Vector3 AtQuarter, AtEnd;
    };
    const Case cases[] = {
        {"Move",
         [](Transform& t) {
             // The child starts at world x = 10 + 2 * 1 = 12, so a quarter of the way to 16 is 13.
             return Tween::Move(t, {16, 0, 4}, 1.0f);
         },
         [](Transform& t) { return t.Position(); },
         {13, 0, 1},
         {16, 0, 4}},
        {"LocalMove",
         [](Transform& t) {
             return Tween::LocalMove(t, {3, 0, 2}, 1.0f);
         },
         [](Transform& t) { return t.LocalPosition(); },
         {1.5f, 0, 0.5f},
         {3, 0, 2}},
        {"Scale",
         [](Transform& t) {
             return Tween::Scale(t, {2, 4, 0}, 1.0f);
         },
         [](Transform& t) { return t.LocalScale(); },
         {1.25f, 1.75f, 0.75f},
         {2, 4, 0}},
        // Two hops of height 2: the quarter is the top of the first.
        {"LocalJump",
         [](Transform& t) {
             return Tween::LocalJump(t, {3, 0, 1}, 2.0f, 2, 1.0f);
         },
         [](Transform& t) { return t.LocalPosition(); },
         {1.5f, 2, 0.25f},
         {3, 0, 1}},
        // A quarter turn to the right, seen from the child's world position (12, 0, 0).
        {"LookAt",
         [](Transform& t) {
             // The turn is 90 degrees, so the quarter is 22.5 degrees, with sine 0.3826834 and
             // cosine 0.9238795.
             return Tween::LookAt(t, {20, 0, 0}, 1.0f);
         },
         [](Transform& t) { return t.Forward(); },
         {0.3826834f, 0, 0.9238795f},
         {1, 0, 0}},
        {"Float",
         [&](Transform&) {
             // A float tween has no transform to read, so its handler stores the value outside the
             // loop and Read wraps it in a vector.
             return Tween::Float(owner, 2.0f, 6.0f, 1.0f,
                                 Delegate<void(float)>::Unbound([&](float v) { value = v; }));
         },
         [&](Transform&) {
             return Vector3{value, 0, 0};
         },
         {3, 0, 0},
         {6, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Transform& child = NewObject(c.Name, &parent);
        child.SetLocalPosition({1, 0, 0});
        // Replaces the default ease before the first frame, so a quarter of the time is a quarter
        // of the way.
        TweenHandle tween = c.Start(child).SetEase(Ease::Linear);
        RunFrames(scene, 1, 0.25f);
        ExpectNear(c.Read(child), c.AtQuarter);
        EXPECT_TRUE(tween.IsActive());
        // Four steps of 0.25 add up to exactly 1 in floating point, so the tween ends in this last
        // frame.
        RunFrames(scene, 3, 0.25f);
        ExpectNear(c.Read(child), c.AtEnd);
        EXPECT_FALSE(tween.IsActive());
        scene.Destroy(child.GetGameObject());
    }
}

TEST_F(TweenTest, StartsFromTheValueAtCreationWithOutQuadByDefault) {
    Transform& t = NewObject("A");
    t.SetPosition({4, 0, 0});
    Tween::Move(t, {8, 0, 0}, 1.0f);
    // The tween keeps the start of 4 it took at creation, so this jump to 100 doesn't count: the
    // quarter gives 4 + 4 * 0.4375 = 5.75.
    t.SetPosition({100, 0, 0});
    RunFrames(scene, 1, 0.25f);
    EXPECT_NEAR(t.Position().x, 4.0f + 4.0f * 0.4375f, 1e-5f);
}

TEST_F(TweenTest, EndsExactlyOnTheTargetWhateverTheRounding) {
    Transform& t = NewObject("A");
    t.SetLocalPosition({0.3f, 0.3f, 0.3f});
    t.SetLocalScale({0.3f, 0.3f, 0.3f});
    float value = 0.0f;
    auto& owner = t.GetGameObject().AddComponent<Probe>();
    // Adding the scaled difference to 0.3 can miss the target by a rounding step, hence the exact
    // comparisons below instead of tolerances.
    Tween::LocalMove(t, {-1.1f, -1.1f, -1.1f}, 0.7f).SetEase(Ease::InBack);
    Tween::Scale(t, {-1.1f, 2.3f, 0.9f}, 0.7f).SetEase(Ease::OutBack);
    Tween::Float(owner, 0.3f, -1.1f, 0.7f,
                 Delegate<void(float)>::Unbound([&](float v) { value = v; }))
        .SetEase(Ease::InOutBack)
        .OnComplete(Record("float"));
    RunFrames(scene, 50, 1.0f / 60.0f);
    EXPECT_EQ(t.LocalPosition(), (Vector3{-1.1f, -1.1f, -1.1f}));
    EXPECT_EQ(t.LocalScale(), (Vector3{-1.1f, 2.3f, 0.9f}));
    EXPECT_EQ(value, -1.1f);
    EXPECT_EQ(log, std::vector<std::string>{"float"});
    EXPECT_EQ(tweens.ActiveTweens(), 0u);
}

TEST_F(TweenTest, TweensEndingInOneFrameCompleteInStartOrder) {
    Tween::Move(NewObject("A"), {1, 0, 0}, 0.3f).OnComplete(Record("A"));
    Tween::Move(NewObject("B"), {1, 0, 0}, 0.1f).OnComplete(Record("B"));
    Tween::Move(NewObject("Late"), {1, 0, 0}, 0.9f).OnComplete(Record("Late"));
    Tween::Scale(NewObject("C"), {2, 2, 2}, 0.2f).OnComplete(Record("C"));
    // One step passes 0.3, 0.1 and 0.2 s at once; ordering by end time would log B, C, A.
    RunFrames(scene, 1, 0.5f);
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "C"}));
    RunFrames(scene, 1, 0.5f);
    EXPECT_EQ(log.back(), "Late");
}

// Enough tweens for the manager to reorder its pass by target, started in an order unrelated
// to where their targets are, some of them after the reordering.
TEST_F(TweenTest, ManyTweensEndingInOneFrameCompleteInStartOrderWhereverTheirTargetsAre) {
    // 170 and the stride of 37 below share no factor, so (i * 37) % Count gives each tween a
    // target of its own; tween 10 gets target 30 and tween 100 gets target 130.
    constexpr int Count = 170;
    constexpr int Late = 150;  // the tweens from here on start after the first frame
    std::vector<Transform*> targets;
    for (int i = 0; i < Count; ++i)
        targets.push_back(&NewObject("T"));
    std::vector<int> completed;
    // -1 tells a completion that never ran from a kill that found nothing.
    int killedEarlier = -1;
    const auto start = [&](int i, float duration) {
        Transform& target = *targets[(i * 37) % Count];
        // i is captured by value, since the parameter is gone by the time the completion runs.
        Tween::Move(target, {1, 0, 0}, duration).OnComplete(Delegate<void()>::Unbound([&, i] {
            completed.push_back(i);
            if (i == 10) {
                // Tween 100 is due in this frame too but comes later in start order, so it is
                // still there to kill.
                EXPECT_EQ(Tween::KillTweens(*targets[(100 * 37) % Count]), 1);
            }
            if (i == 20) killedEarlier = Tween::KillTweens(*targets[(5 * 37) % Count]);
        }));
    };
    for (int i = 0; i < Late; ++i)
        start(i, 0.2f);
    // The first 150 tweens are halfway after this frame; those started next last 0.1 s, so all 170
    // are due in the second one.
    RunFrames(scene, 1, 0.1f);
    for (int i = Late; i < Count; ++i)
        start(i, 0.1f);
    RunFrames(scene, 1, 0.1f);

    std::vector<int> expected;
    for (int i = 0; i < Count; ++i) {
        if (i != 100) expected.push_back(i);  // killed by the completion of 10
    }
    EXPECT_EQ(completed, expected);
    EXPECT_EQ(killedEarlier, 0);  // 5 had completed before 20 did
    EXPECT_EQ(tweens.ActiveTweens(), 0u);
}

TEST_F(TweenTest, ZeroDurationCompletesOnTheNextUpdate) {
    Transform& t = NewObject("A");
    // A duration of zero doesn't write the target at once: the tween waits for an update, and a
    // frame of 0 s is enough.
    TweenHandle tween = Tween::Scale(t, {3, 3, 3}, 0.0f).OnComplete(Record("done"));
    EXPECT_EQ(t.LocalScale(), Vector3::One());
    EXPECT_TRUE(tween.IsActive());
    RunFrames(scene, 1, 0.0f);
    EXPECT_EQ(t.LocalScale(), (Vector3{3, 3, 3}));
    RunFrames(scene, 2, 0.1f);
    EXPECT_EQ(log, std::vector<std::string>{"done"});
}

TEST_F(TweenTest, DestroyedTargetIsDroppedWithoutCompleting) {
    Transform& moved = NewObject("Moved");
    auto& owner = NewObject("Owner").GetGameObject().AddComponent<Probe>();
    int updates = 0;
    TweenHandle move = Tween::Move(moved, {5, 0, 0}, 0.5f).OnComplete(Record("move"));
    Tween::Float(owner, 0, 1, 0.5f, Delegate<void(float)>::Unbound([&](float) { ++updates; }))
        .OnComplete(Record("float"));
    scene.Destroy(moved.GetGameObject());
    scene.Destroy(owner.GetGameObject());
    RunFrames(scene, 1, 0.1f);  // destroys happen at the frame's end, after the tween phase
    // Taken after the first frame, in which the owner was still alive and its handler could run.
    const int updatesBeforeDeath = updates;
    RunFrames(scene, 10, 0.1f);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(updates, updatesBeforeDeath);
    EXPECT_FALSE(move.IsActive());
    EXPECT_EQ(tweens.ActiveTweens(), 0u);
}

// The pass writes a target's pose straight; the pose of a destroyed object is soon the pose of
// the next object made.
TEST_F(TweenTest, TweenOfADestroyedTargetNeverWritesTheObjectInItsPlace) {
    Transform& doomed = NewObject("Doomed");
    // Kept only to compare addresses, never read through once the object is gone.
    const TransformPose* formerPose = &doomed.Pose();
    Tween::LocalMove(doomed, {9, 9, 9}, 1.0f);
    Tween::Scale(doomed, {9, 9, 9}, 1.0f);
    scene.Destroy(doomed.GetGameObject());
    RunFrames(scene, 1, 0.1f);
    Transform& newcomer = NewObject("Newcomer");
    // Without the reuse of the pose the checks below would prove nothing, so the test stops here.
    ASSERT_EQ(&newcomer.Pose(), formerPose);
    RunFrames(scene, 3, 0.1f);
    ExpectNear(newcomer.LocalPosition(), Vector3::Zero());
    ExpectNear(newcomer.LocalScale(), Vector3::One());
    EXPECT_EQ(tweens.ActiveTweens(), 0u);
}

TEST_F(TweenTest, CompletionWithADeadOwnerIsSkippedButTheTweenEnds) {
    Transform& t = NewObject("A");
    auto& listener = NewObject("Listener").GetGameObject().AddComponent<Probe>();
    // Bind ties the completion to the listener, not to the tween's target, so the listener's death
    // silences the call while the scale runs on to its end.
    Tween::Scale(t, {2, 2, 2}, 0.2f).OnComplete(Delegate<void()>::Bind(&listener, [this] {
        log.emplace_back("called");
    }));
    scene.Destroy(listener.GetGameObject());
    RunFrames(scene, 3, 0.1f);
    EXPECT_EQ(t.LocalScale(), (Vector3{2, 2, 2}));
    EXPECT_TRUE(log.empty());
}

TEST_F(TweenTest, RunsOnAnInactiveObject) {
    Transform& panel = NewObject("Panel");
    // An inactive target neither pauses nor drops its tweens.
    panel.GetGameObject().SetActive(false);
    Tween::Scale(panel, {0, 1, 1}, 0.3f).SetEase(Ease::InBack).OnComplete(Record("hidden"));
    RunFrames(scene, 4, 0.1f);
    EXPECT_EQ(panel.LocalScale(), (Vector3{0, 1, 1}));
    EXPECT_EQ(log, std::vector<std::string>{"hidden"});
}

TEST_F(TweenTest, CompletionChainsATweenOnTheSameTarget) {
    Transform& t = NewObject("A");
    t.SetLocalScale(Vector3::Zero());
    Tween::Scale(t, Vector3::One(), 0.2f)
        .SetEase(Ease::OutBack)
        .OnComplete(Delegate<void()>::Unbound([&] {
            log.emplace_back("grown");
            EXPECT_EQ(t.LocalScale(), Vector3::One());
            // Started inside the completion, when the scale is already exactly 1, so that is the
            // start it takes.
            Tween::Scale(t, {0, 0, 0}, 0.2f).SetEase(Ease::Linear).OnComplete(Record("shrunk"));
        }));
    RunFrames(scene, 2, 0.1f);
    EXPECT_EQ(log, std::vector<std::string>{"grown"});
    // The chained tween starts from 1 and first moves in the next frame.
    RunFrames(scene, 1, 0.1f);
    EXPECT_NEAR(t.LocalScale().x, 0.5f, 1e-5f);
    RunFrames(scene, 1, 0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"grown", "shrunk"}));
    EXPECT_EQ(t.LocalScale(), Vector3::Zero());
}

TEST_F(TweenTest, CompletionMayKillTweensDueInTheSameFrame) {
    Transform& t = NewObject("A");
    Tween::Scale(t, {2, 2, 2}, 0.1f).OnComplete(Delegate<void()>::Unbound([&] {
        log.emplace_back("first");
        EXPECT_EQ(Tween::KillTweens(t), 1);  // the move below, due in this very frame
        // Also 0.1 s long, but it waits for the next frame instead of using up the rest of this
        // one.
        Tween::LocalMove(t, {0, 9, 0}, 0.1f).OnComplete(Record("restarted"));
    }));
    Tween::LocalMove(t, {5, 0, 0}, 0.1f).OnComplete(Record("killed"));
    RunFrames(scene, 1, 0.2f);
    EXPECT_EQ(log, std::vector<std::string>{"first"});
    RunFrames(scene, 1, 0.2f);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "restarted"}));
    EXPECT_EQ(t.LocalPosition(), (Vector3{0, 9, 0}));
}

TEST_F(TweenTest, CompletionMayPutATweenDueInTheSameFrameInASequence) {
    // Filled in after the first tween is started; the completion captures it by reference and
    // reads it only when it runs.
    TweenHandle second;
    Tween::Scale(NewObject("A"), {2, 2, 2}, 0.1f).OnComplete(Delegate<void()>::Unbound([&] {
        log.emplace_back("first");
        // From here the sequence decides when second runs: it was due in this frame, but must now
        // wait out the 1 s interval.
        tweens.NewSequence().AppendInterval(1.0f).Append(second);
    }));
    second = Tween::LocalMove(NewObject("B"), {3, 0, 0}, 0.1f).OnComplete(Record("second"));
    RunFrames(scene, 1, 0.2f);
    EXPECT_EQ(log, std::vector<std::string>{"first"});
    EXPECT_TRUE(second.IsActive());
    RunFrames(scene, 6, 0.2f);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
}

TEST_F(TweenTest, KillTweensStopsOnlyThatTarget) {
    Transform& a = NewObject("A");
    Transform& b = NewObject("B");
    Tween::LocalMove(a, {4, 0, 0}, 1.0f).OnComplete(Record("a move"));
    Tween::Scale(a, {3, 3, 3}, 1.0f).OnComplete(Record("a scale"));
    Tween::LocalMove(b, {4, 0, 0}, 1.0f).OnComplete(Record("b move"));
    RunFrames(scene, 1, 0.5f);
    // A plain kill leaves the target where the last frame put it.
    const Vector3 whereKilled = a.LocalPosition();
    EXPECT_EQ(Tween::KillTweens(a), 2);
    RunFrames(scene, 2, 0.5f);
    EXPECT_EQ(a.LocalPosition(), whereKilled);
    EXPECT_EQ(log, std::vector<std::string>{"b move"});
}

TEST_F(TweenTest, KillTweensWithCompleteJumpsToTheEndAndCompletesInOrder) {
    Transform& a = NewObject("A");
    Tween::LocalMove(a, {4, 0, 0}, 1.0f).OnComplete(Record("move"));
    Tween::Scale(a, {3, 3, 3}, 1.0f).OnComplete(Record("scale"));
    RunFrames(scene, 1, 0.1f);
    // Works inside the call: the end values and both completions are checked before another frame
    // runs.
    EXPECT_EQ(Tween::KillTweens(a, true), 2);
    EXPECT_EQ(a.LocalPosition(), (Vector3{4, 0, 0}));
    EXPECT_EQ(a.LocalScale(), (Vector3{3, 3, 3}));
    EXPECT_EQ(log, (std::vector<std::string>{"move", "scale"}));
    RunFrames(scene, 2, 1.0f);
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(TweenTest, TweensStartedByAKillsCompletionsSurviveIt) {
    Transform& t = NewObject("A");
    Tween::Scale(t, {2, 2, 2}, 1.0f).OnComplete(Delegate<void()>::Unbound([&] {
        // This new tween has the target that is being killed, yet the kill covers only the two
        // that existed when it was called.
        Tween::LocalMove(t, {0, 3, 0}, 0.2f).OnComplete(Record("chained"));
    }));
    Tween::LocalMove(t, {5, 0, 0}, 1.0f).OnComplete(Record("second"));
    EXPECT_EQ(Tween::KillTweens(t, true), 2);
    EXPECT_EQ(log, std::vector<std::string>{"second"});
    RunFrames(scene, 3, 0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"second", "chained"}));
    EXPECT_EQ(t.LocalPosition(), (Vector3{0, 3, 0}));
}

TEST_F(TweenTest, FloatHandlerMayEndItsOwnTween) {
    auto& owner = NewObject("Owner").GetGameObject().AddComponent<Probe>();
    std::vector<float> seen;
    // Captures enough to live on the heap, so a handler freed while it runs would show.
    static constexpr const char* Text = "a label long enough to leave the small buffer";
    const std::string label = Text;
    // At 0.25 the handler only records. At 0.5 it kills with completion, which calls it again with
    // 1.0 from within itself; the nested kill must not end this tween once more, or seen would
    // hold another 1.0.
    Tween::Float(owner, 0, 1, 1.0f, Delegate<void(float)>::Unbound([&, label](float v) {
                     seen.push_back(v);
                     if (v > 0.3f) Tween::KillTweens(owner, true);
                     EXPECT_EQ(label, Text);
                 }))
        .SetEase(Ease::Linear)
        .OnComplete(Record("done"));
    Tween::Float(owner, 5, 6, 1.0f, Delegate<void(float)>::Unbound([](float) {}));
    RunFrames(scene, 3, 0.25f);
    EXPECT_EQ(seen, (std::vector<float>{0.25f, 0.5f, 1.0f}));
    EXPECT_EQ(log, std::vector<std::string>{"done"});
    EXPECT_EQ(tweens.ActiveTweens(), 0u);
}

TEST_F(TweenTest, StaleHandleNeverTouchesARecycledSlot) {
    Transform& t = NewObject("A");
    TweenHandle old = Tween::LocalMove(t, {1, 0, 0}, 1.0f);
    old.Kill();
    RunFrames(scene, 1, 0.1f);  // frees the slot
    TweenHandle fresh = Tween::LocalMove(t, {2, 0, 0}, 0.5f).SetEase(Ease::Linear);
    // Each call returns a handle, so the whole chain goes through the stale one and must leave the
    // fresh tween alone.
    old.SetEase(Ease::OutBack).OnComplete(Record("stale")).Kill(true);
    EXPECT_FALSE(old.IsActive());
    EXPECT_TRUE(fresh.IsActive());
    EXPECT_FALSE(TweenHandle().IsActive());
    // Half of 0.5 s gives x = 1; had OutBack been taken over, it would be about 2.18.
    RunFrames(scene, 1, 0.25f);
    EXPECT_NEAR(t.LocalPosition().x, 1.0f, 1e-5f);  // still linear, still running
    RunFrames(scene, 2, 0.25f);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(t.LocalPosition(), (Vector3{2, 0, 0}));
}

TEST_F(TweenTest, GrowsPastItsCapacity) {
    // Asks for room for 10 tweens, far fewer than the 600 started below, all of them live at once.
    tweens.SetCapacity(10, 1);
    std::vector<Transform*> objects;
    for (int i = 0; i < 600; ++i) {
        objects.push_back(&NewObject("T"));
        Tween::LocalMove(*objects.back(), {float(i), 0, 0}, 0.1f);
    }
    EXPECT_EQ(tweens.ActiveTweens(), 600u);
    EXPECT_GE(tweens.TweenCapacity(), 600u);
    RunFrames(scene, 1, 0.2f);
    EXPECT_EQ(tweens.ActiveTweens(), 0u);
    // Whole numbers this small are exact in a float, so equality holds; the assert stops at the
    // first mismatch.
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(objects[i]->LocalPosition().x, float(i));
}

}  // namespace
}  // namespace crumb
