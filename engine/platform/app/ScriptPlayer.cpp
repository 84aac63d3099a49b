/*
 * Turns parsed script commands into calls on the scene and its input. Prepare moves the commands
 * whose waits have passed into a due list, the callback registered with Input applies them, and
 * FinishFrame writes the dumps they asked for. Both lists hold pointers into the script's command
 * vector, so that vector must not change while the player lives. The first failure is kept as the
 * error and stops further commands and dumps from being carried out.
 */
#include "engine/platform/app/ScriptPlayer.hpp"

#include "engine/input/Input.hpp"
#include "engine/scene/Excerpt.hpp"
#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/StateReport.hpp"
#include "engine/ui/Button.hpp"

namespace crumb {

namespace {

bool IsWait(const ScriptCommand& c) {
    return c.Op == ScriptOp::WaitSeconds || c.Op == ScriptOp::WaitFrames;
}

// Frame clocks are sums of float frame times; this absorbs their rounding.
double Tolerance(double target) {
    // The allowance grows with the target: at 10 s it is 1e-6 + 1e-6, or 2 microseconds.
    return 1e-6 + 1e-7 * target;
}

}  // namespace

ScriptPlayer::ScriptPlayer(Scene& scene, Script script)
    : scene(scene), input(scene.Service<Input>()), script(std::move(script)) {
    sourceId = input.AddSource([this] { ApplyDue(); });
}

ScriptPlayer::~ScriptPlayer() {
    input.RemoveSource(sourceId);
}

void ScriptPlayer::Prepare(uint64_t frame, double clock) {
    due.clear();
    while (next < script.Commands.size()) {
        const ScriptCommand& c = script.Commands[next];
        // A wait that has passed is consumed and the loop goes on, so one frame can pass several
        // waits and gather the commands after each.
        if (IsWait(c) && !WaitPassed(c, frame, clock)) break;
        ++next;
        if (!IsWait(c)) due.push_back(&c);
    }
}

bool ScriptPlayer::WaitPassed(const ScriptCommand& wait, uint64_t frame, double clock) {
    if (wait.Op == ScriptOp::WaitFrames) {
        // Counting from the initial anchor of 1, a wait of 3 frames passes at frame 4.
        if (frame < anchorFrame + wait.Frames) return false;
        anchorTime = clock;
    } else {
        double target = anchorTime + wait.Seconds;
        if (clock + Tolerance(target) < target) return false;
        // Anchoring on the target rather than the clock keeps lateness out of the next wait: two
        // 0.5 s waits with the first noticed at 0.6 s still end at 1.0 s, not 1.1 s.
        anchorTime = target;
    }
    anchorFrame = frame;
    return true;
}

void ScriptPlayer::ApplyDue() {
    for (const ScriptCommand* c : due) {
        // A failed press drops the rest of its group.
        if (error) break;
        Apply(*c);
    }
    due.clear();
}

void ScriptPlayer::Apply(const ScriptCommand& c) {
    std::string note;
    switch (c.Op) {
        case ScriptOp::Joystick:
            input.SetJoystickOverride(c.Value);
            break;
        case ScriptOp::JoystickOff:
            input.ClearJoystickOverride();
            break;
        case ScriptOp::TouchBegin:
            input.Queue(input_event::TouchDown{c.TouchId, c.Value});
            break;
        case ScriptOp::TouchMove:
            input.Queue(input_event::TouchMove{c.TouchId, c.Value});
            break;
        case ScriptOp::TouchEnd:
            input.Queue(input_event::TouchUp{c.TouchId});
            break;
        case ScriptOp::Pause:
            scene.Pause(true);
            break;
        case ScriptOp::Resume:
            scene.Pause(false);
            break;
        case ScriptOp::Press:
            if (!Press(c, note)) return;
            break;
        case ScriptOp::Dump:
            dumps.push_back(&c);
            break;
        case ScriptOp::Quit:
            quitRequested = true;
            note = " (" + Where(c) + ")";
            break;
        // Waits never get here, since Prepare leaves them out of the due list.
        default:
            return;
    }
    Narrate(c.Text + note);
}

void ScriptPlayer::FinishFrame() {
    auto& report = scene.Service<StateReport>();
    for (const ScriptCommand* c : dumps) {
        if (error) break;
        if (auto failure = report.WriteFile(c->Path)) error = Where(*c) + ": dump: " + *failure;
    }
    dumps.clear();
}

std::string ScriptPlayer::Where(const ScriptCommand& c) const {
    return script.File + ":" + std::to_string(c.Line);
}

bool ScriptPlayer::Press(const ScriptCommand& c, std::string& note) {
    GameObject* object = scene.Find(c.Path);
    Button* button = object ? object->GetComponent<Button>() : nullptr;
    if (!button) {
        const std::string path = Excerpt(c.Path);
        error = Where(c) + ": press: " +
                (object ? "'" + path + "' has no Button" : "no object at path '" + path + "'");
        return false;
    }
    // A refused click is only noted in the narration; a missing object or Button is an error.
    if (!button->Click()) note = " (not interactable, nothing happened)";
    return true;
}

}  // namespace crumb
