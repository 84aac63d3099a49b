/*
 * Checks what a scene reports to its FrameProbe while a frame runs. Outline turns the begin and
 * end callbacks into lines of text, and the helpers Call and Part build the same text for the
 * expected side, so one comparison covers what is reported, in which order and how it nests. The
 * text formats in Outline and in the helpers must therefore change together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/Scene.hpp"

namespace crumb {
namespace {

class Stepper : public Component {
public:
    void OnUpdate() override {}
    void OnLateUpdate() override {}
};

// Writes down each call and part it is told of, so a test can read the frame's outline.
class Outline : public FrameProbe {
public:
    std::vector<std::string> Lines;

    void BeginCall(Step step, const Component& c) override {
        Lines.push_back("call " + std::to_string(static_cast<int>(step)) + " " + c.Name());
    }
    // An end line does not say what ended; only its place after the begin line pairs them.
    void EndCall(Step, const Component&) override { Lines.push_back("end"); }
    void BeginPart(FramePart part, FramePhase phase, size_t index) override {
        Lines.push_back("part " + std::to_string(static_cast<int>(part)) + " " +
                        std::to_string(static_cast<int>(phase)) + " " + std::to_string(index));
    }
    void EndPart(FramePart, FramePhase, size_t) override { Lines.push_back("end"); }
};

std::string Call(Step step, const std::string& name) {
    return "call " + std::to_string(static_cast<int>(step)) + " " + name;
}
// The defaults match what the scene reports for parts other than hooks: FramePhase::Count and
// index 0.
std::string Part(FramePart part, FramePhase phase = FramePhase::Count, size_t index = 0) {
    return "part " + std::to_string(static_cast<int>(part)) + " " +
           std::to_string(static_cast<int>(phase)) + " " + std::to_string(index);
}

TEST(FrameProbeTest, IsToldOfEachStepCallAndEachPartOfTheFrameUntilTakenAway) {
    Scene scene;
    scene.CreateObject("on").AddComponent<Stepper>();
    // A disabled component must leave no line, so the name "off" is missing from the expected
    // outline.
    scene.CreateObject("off").AddComponent<Stepper>().SetEnabled(false);
    int hookRuns = 0;
    scene.AddFrameHook(FramePhase::Tweens, [&] { ++hookRuns; });
    scene.AddFrameHook(FramePhase::Tweens, [&] { ++hookRuns; });
    scene.Start();
    Outline outline;
    scene.SetFrameProbe(&outline);
    scene.GetTime().SetFixedDeltaTime(1.0f);  // no fixed step in a frame of 0.1 s
    scene.RunFrame(0.1f);
    const std::string end = "end";
    // The two hooks share a phase and are told apart by index, 0 and 1 in the order they were
    // added.
    EXPECT_EQ(
        outline.Lines,
        (std::vector<std::string>{
            Part(FramePart::Starts), end, Call(Step::Update, "on"), end, Part(FramePart::Invokes),
            end, Part(FramePart::Sequences), end, Part(FramePart::Hook, FramePhase::Tweens, 0), end,
            Part(FramePart::Hook, FramePhase::Tweens, 1), end, Call(Step::LateUpdate, "on"), end,
            Part(FramePart::Destroys), end}));
    EXPECT_EQ(hookRuns, 2);

    scene.SetFrameProbe(nullptr);
    outline.Lines.clear();
    scene.RunFrame(0.1f);
    EXPECT_TRUE(outline.Lines.empty());
    // Hooks run with or without a probe: two in each of the two frames.
    EXPECT_EQ(hookRuns, 4);
}

}  // namespace
}  // namespace crumb
