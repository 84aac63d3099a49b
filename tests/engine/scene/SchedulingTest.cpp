#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"
#include "tests/support/FrameLoops.hpp"

namespace crumb {
namespace {

using test::RunFrames;

constexpr float kFrame = 1.0f / 60.0f;

class Payer : public Component {
public:
    void OnCreate() override {
        RegisterMethod("Pay", &Payer::Pay);
        RegisterMethod("Once", &Payer::Once);
    }
    void Pay() {
        ++paid;
        if (paid == stopAt) CancelInvoke("Pay");
    }
    void Once() { onceAt.push_back(GetTime().Now()); }

    int paid = 0;
    int stopAt = -1;
    std::vector<float> onceAt;
};

class Walker : public Component {
public:
    Sequence Walk() {
        steps.push_back("begin");
        co_await WaitSeconds(0.5f);
        steps.push_back("after wait " + std::to_string(GetTime().FrameCount()));
        co_await NextFrame();
        steps.push_back("next frame " + std::to_string(GetTime().FrameCount()));
    }
    std::vector<std::string> steps;
};

class SchedulingTest : public testing::Test {
protected:
    Scene scene;
    Payer& payer = scene.CreateObject("payer").AddComponent<Payer>();
};

TEST_F(SchedulingTest, FastRepeatingCallKeepsItsRateInGameTime) {
    payer.InvokeRepeating("Pay", 0.0f, 0.001f);
    RunFrames(scene, 60);
    // One second of frames at one call per millisecond, counting the call at time zero.
    EXPECT_NEAR(payer.paid, 1001, 2);
}

TEST_F(SchedulingTest, RepeatingCallCanCancelItselfMidFrame) {
    payer.stopAt = 5;
    payer.InvokeRepeating("Pay", 0.0f, 0.001f);
    RunFrames(scene, 3);
    EXPECT_EQ(payer.paid, 5);
    EXPECT_FALSE(payer.IsInvoking("Pay"));
}

TEST_F(SchedulingTest, DelayedCallsRunWhenDueEarliestFirst) {
    payer.Invoke("Once", 0.5f);
    payer.Invoke("Once", 0.1f);
    RunFrames(scene, 60);
    ASSERT_EQ(payer.onceAt.size(), 2u);
    EXPECT_GE(payer.onceAt[0], 0.1f);
    EXPECT_LT(payer.onceAt[0], 0.1f + kFrame + 1e-4f);
    EXPECT_GE(payer.onceAt[1], 0.5f);
}

TEST_F(SchedulingTest, CancelAndOwnerDestructionDropPendingCalls) {
    payer.Invoke("Once", 0.1f);
    payer.InvokeRepeating("Pay", 0.1f, 0.1f);
    EXPECT_TRUE(payer.IsInvoking("Pay"));
    payer.CancelInvoke("Once");
    RunFrames(scene, 9);
    EXPECT_TRUE(payer.onceAt.empty());
    EXPECT_EQ(payer.paid, 1);
    scene.Destroy(payer.GetGameObject());
    RunFrames(scene, 30);
    EXPECT_EQ(scene.GetScheduler().PendingInvokes(), 0u);
}

// A call that queues more than the scheduler has room for, with its own next run still to come:
// the calls queued meanwhile move what is waiting, and every one still runs once, in time order.
TEST_F(SchedulingTest, CallsQueuedFromACallAllRunAndTheQueuingCallKeepsRepeating) {
    struct Spawner : Component {
        int Spawned = 0;
        std::vector<float> Ran;
        void OnCreate() override {
            RegisterMethod("Spawn", &Spawner::Spawn);
            RegisterMethod("Run", &Spawner::Run);
        }
        void Spawn() {
            for (int i = 0; i < 300; ++i)
                Invoke("Run", 0.1f + static_cast<float>(i % 7) * 0.01f);
            ++Spawned;
        }
        void Run() { Ran.push_back(GetTime().Now()); }
    };
    auto& spawner = scene.CreateObject("spawner").AddComponent<Spawner>();
    spawner.InvokeRepeating("Spawn", 0.0f, 0.5f);
    RunFrames(scene, 50);  // calls at 0 and 0.5 s; all their spawns due by 0.66 s
    EXPECT_EQ(spawner.Spawned, 2);
    EXPECT_EQ(spawner.Ran.size(), 600u);
    EXPECT_TRUE(std::is_sorted(spawner.Ran.begin(), spawner.Ran.end()));
    EXPECT_TRUE(spawner.IsInvoking("Spawn"));
    EXPECT_EQ(scene.GetScheduler().PendingInvokes(), 1u);
}

// Calls due at one moment run in the order they were first queued, a repeating one keeping its
// place across its runs; and a one-shot that queues a repeating call while it runs stays a
// one-shot (the new call must not land where the running one waits).
TEST_F(SchedulingTest, CallsDueTogetherRunInQueuingOrderAndKeepTheirOwnKinds) {
    struct Caller : Component {
        std::string Log;
        void OnCreate() override {
            RegisterMethod("A", &Caller::A);
            RegisterMethod("B", &Caller::B);
            RegisterMethod("C", &Caller::C);
            RegisterMethod("Tick", &Caller::Tick);
        }
        void A() {
            Log += 'A';
            InvokeRepeating("Tick", 0.5f, 0.5f);
        }
        void B() { Log += 'B'; }
        void C() { Log += 'C'; }
        void Tick() { Log += 't'; }
    };
    auto& caller = scene.CreateObject("caller").AddComponent<Caller>();
    caller.InvokeRepeating("B", 0.25f, 0.25f);
    caller.Invoke("A", 0.5f);
    caller.InvokeRepeating("C", 0.5f, 0.5f);
    RunFrames(scene, 31);  // to 0.5 s
    EXPECT_EQ(caller.Log, "BBAC");
    RunFrames(scene, 32);  // past 1 s: B's and C's places come before the newer Tick's
    EXPECT_EQ(caller.Log, "BBACBBCt");
    EXPECT_FALSE(caller.IsInvoking("A"));
    EXPECT_EQ(scene.GetScheduler().PendingInvokes(), 3u);
}

// A running call waits at the top of the queue; one it queues with a negative delay comes due
// before it and must still run next, with the running call (one-shot or repeating) settled
// behind it. While it runs, a one-shot is not "invoking", and neither is a repeating call that
// cancelled itself.
TEST_F(SchedulingTest, ACallQueuedFromACallToComeDueEarlierRunsNext) {
    struct Caller : Component {
        std::string Log;
        bool Repeats = false;
        std::vector<bool> InvokingInside;
        void OnCreate() override {
            RegisterMethod("A", &Caller::A);
            RegisterMethod("Early", &Caller::Early);
        }
        void A() {
            Log += 'A';
            InvokingInside.push_back(IsInvoking("A"));
            if (Log.size() > 3) CancelInvoke("A");
            InvokingInside.push_back(IsInvoking("A"));
            Invoke("Early", -1.0f);
        }
        void Early() { Log += 'e'; }
    };
    for (const bool repeats : {false, true}) {
        SCOPED_TRACE(repeats ? "repeating" : "one-shot");
        auto& caller = scene.CreateObject("caller").AddComponent<Caller>();
        for (int i = 0; i < 5; ++i)
            caller.Invoke("Early", 3.0f);  // others waiting, so the heap has a shape
        if (repeats) {
            caller.InvokeRepeating("A", 0.1f, 0.1f);
        } else {
            caller.Invoke("A", 0.1f);
        }
        RunFrames(scene, 25);  // 0.4 s
        EXPECT_EQ(caller.Log, repeats ? "AeAeAe" : "Ae");
        const std::vector<bool> inside =
            repeats ? std::vector<bool>{true, true, true, true, true, false}
                    : std::vector<bool>{false, false};
        EXPECT_EQ(caller.InvokingInside, inside);
        EXPECT_FALSE(caller.IsInvoking("A"));
        EXPECT_EQ(scene.GetScheduler().PendingInvokes(), 5u);
        scene.Destroy(caller.GetGameObject());
        RunFrames(scene, 1);
    }
}

TEST_F(SchedulingTest, CallOfAnUnregisteredNameWarnsAndSchedulesNothing) {
    MessageCapture messages;
    payer.Invoke("Refund", 0.1f);
    payer.InvokeRepeating("Refund", 0.0f, 0.1f);
    EXPECT_FALSE(payer.IsInvoking("Refund"));
    EXPECT_EQ(
        messages.Warnings(),
        std::vector<std::string>(2, "'payer' has no method \"Refund\" registered to call by name"));
}

TEST_F(SchedulingTest, SequenceRunsToItsFirstWaitAtOnceThenAcrossFrames) {
    Walker& walker = scene.CreateObject("walker").AddComponent<Walker>();
    walker.StartSequence(walker.Walk());
    EXPECT_EQ(walker.steps, std::vector<std::string>{"begin"});
    RunFrames(scene, 29);  // 0.483 s
    EXPECT_EQ(walker.steps.size(), 1u);
    RunFrames(scene, 1);  // 0.5 s at frame 30
    ASSERT_EQ(walker.steps.size(), 2u);
    EXPECT_EQ(walker.steps[1], "after wait 30");
    RunFrames(scene, 1);
    ASSERT_EQ(walker.steps.size(), 3u);
    EXPECT_EQ(walker.steps[2], "next frame 31");
    EXPECT_EQ(scene.GetScheduler().RunningSequences(), 0u);
}

TEST_F(SchedulingTest, SequenceEndsWithItsOwner) {
    Walker& walker = scene.CreateObject("walker").AddComponent<Walker>();
    walker.StartSequence(walker.Walk());
    scene.Destroy(walker.GetGameObject());
    RunFrames(scene, 40);
    EXPECT_EQ(scene.GetScheduler().RunningSequences(), 0u);
}

}  // namespace
}  // namespace crumb
