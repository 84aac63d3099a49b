#include "game/core/Timer.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/scene/Scene.hpp"
#include "tests/support/FrameLoops.hpp"

namespace {

using crumb::test::RunFrames;

class Probe : public crumb::Component {
public:
    void A() { calls.push_back("A@" + std::to_string(GetTime().FrameCount())); }
    void B() { calls.push_back("B@" + std::to_string(GetTime().FrameCount())); }
    void AddsZeroDelay() {
        calls.push_back("adder");
        timer->Add(Timer::Callback::Bind(this, &Probe::B), 0.0f, "");
    }
    void DismissesB() {
        calls.push_back("dismisser");
        timer->Dismiss(Timer::Callback::Bind(this, &Probe::B));
    }
    void DismissesItself() {
        calls.push_back("self");
        timer->Dismiss(Timer::Callback::Bind(this, &Probe::DismissesItself));
    }
    std::vector<std::string> calls;
    Timer* timer = nullptr;
};

class TimerTest : public testing::Test {
protected:
    void SetUp() override {
        crumb::GameObject& object = scene.CreateObject("manager");
        timer = &object.AddComponent<Timer>();
        probe = &object.AddComponent<Probe>();
        probe->timer = timer;
        scene.Start();
    }
    Timer::Callback Cb(void (Probe::*method)()) { return Timer::Callback::Bind(probe, method); }
    crumb::Scene scene;
    Timer* timer = nullptr;
    Probe* probe = nullptr;
};

TEST_F(TimerTest, DueEventsRunInOrderOfAdditionNotOfTime) {
    timer->Add(Cb(&Probe::A), 10.0f, "");
    timer->Add(Cb(&Probe::B), 1.0f, "");
    RunFrames(scene, 60);
    EXPECT_EQ(probe->calls, std::vector<std::string>{"B@60"});
    RunFrames(scene, 540);
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"B@60", "A@600"}));

    probe->calls.clear();
    // Due in the same frame: the earlier-added runs first although it's due later.
    timer->Add(Cb(&Probe::A), 0.02f, "");
    timer->Add(Cb(&Probe::B), 0.019f, "");
    RunFrames(scene, 2);
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"A@602", "B@602"}));
    EXPECT_TRUE(timer->Events().empty());
}

TEST_F(TimerTest, CallbacksThatAddOrDismissDuringTheWalk) {
    timer->Add(Cb(&Probe::AddsZeroDelay), 0.0f, "");
    timer->Add(Cb(&Probe::A), 0.0f, "");
    RunFrames(scene, 1);
    // The zero-delay event added by a callback runs in the same walk, after A.
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"adder", "A@1", "B@1"}));

    probe->calls.clear();
    timer->Add(Cb(&Probe::DismissesB), 0.0f, "");
    timer->Add(Cb(&Probe::A), 0.0f, "");
    timer->Add(Cb(&Probe::B), 0.0f, "");
    timer->Add(Cb(&Probe::DismissesItself), -5.0f, "");
    timer->Add(Cb(&Probe::A), 0.0f, "");
    RunFrames(scene, 1);
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"dismisser", "A@2", "self", "A@2"}));
    EXPECT_TRUE(timer->Events().empty());
}

TEST_F(TimerTest, DismissRemovesOnlyTheFirstMatch) {
    timer->Add(Cb(&Probe::A), 1.0f, "");
    timer->Add(Cb(&Probe::A), 2.0f, "");
    timer->Add(Cb(&Probe::B), 1.0f, "");
    timer->Dismiss(std::string());  // every event has the empty tag: nothing is removed
    EXPECT_EQ(timer->Events().size(), 3u);
    timer->Dismiss(Cb(&Probe::A));
    ASSERT_EQ(timer->Events().size(), 2u);
    EXPECT_FLOAT_EQ(timer->Events()[0].TimeToExecute, 2.0f);

    timer->Add(Cb(&Probe::B), 1.0f, "grow");
    timer->Add(Cb(&Probe::B), 1.0f, "grow");
    timer->Dismiss(std::string("grow"));
    EXPECT_EQ(timer->Events().size(), 3u);
    timer->Dismiss(std::string("Grow"));  // tags are case-sensitive
    EXPECT_EQ(timer->Events().size(), 3u);
}

// The check is left out while nothing is due; each of these still runs in its own frame: one
// added sooner than those pending, one added by a callback for later, one pending behind a
// dismissed earlier one, one whose time is not a number (due at once, as the walk has it).
TEST_F(TimerTest, EventsRunInTheirFrameWhateverWasPendingBefore) {
    timer->Add(Cb(&Probe::A), 1.0f, "first");
    RunFrames(scene, 10);
    timer->Add(Cb(&Probe::B), 0.05f, "");  // due before the one pending
    RunFrames(scene, 4);
    EXPECT_EQ(probe->calls, std::vector<std::string>{"B@13"});
    timer->Add(Cb(&Probe::AddsZeroDelay), 0.0f, "");
    RunFrames(scene, 1);
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"B@13", "adder", "B@15"}));

    probe->calls.clear();
    timer->Dismiss(std::string("first"));
    timer->Add(Cb(&Probe::A), 0.5f, "");
    RunFrames(scene, 1);
    timer->Add(Cb(&Probe::B), std::numeric_limits<float>::quiet_NaN(), "");
    RunFrames(scene, 1);
    EXPECT_EQ(probe->calls, std::vector<std::string>{"B@17"});
    RunFrames(scene, 30);
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"B@17", "A@45"}));
    EXPECT_TRUE(timer->Events().empty());
}

TEST_F(TimerTest, CallbackOfADestroyedOwnerIsDropped) {
    crumb::GameObject& other = scene.CreateObject("other");
    Probe& doomed = other.AddComponent<Probe>();
    timer->Add(Timer::Callback::Bind(&doomed, &Probe::A), 0.1f, "");
    scene.Destroy(other);
    RunFrames(scene, 10);
    EXPECT_TRUE(timer->Events().empty());
}

}  // namespace
