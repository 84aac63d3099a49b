#pragma once
// Plays a parsed script into a scene: each group of commands becomes due when the wait
// before it has passed, and is applied at the input phase of that frame, before its steps.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/app/Script.hpp"

namespace crumb {

class Scene;
class Input;

class ScriptPlayer {
public:
    // Hooks into the scene's input until destroyed; the scene must outlive the player.
    ScriptPlayer(Scene& scene, Script script);
    ~ScriptPlayer();
    ScriptPlayer(const ScriptPlayer&) = delete;
    ScriptPlayer& operator=(const ScriptPlayer&) = delete;

    // Called before each frame with that frame's number and clock: takes the commands due in
    // it, to be applied at its input phase.
    void Prepare(uint64_t frame, double clock);
    // Called after each frame: writes the state dumps that were due in it, so they show the
    // frame's outcome.
    void FinishFrame();
    bool Finished() const { return next == script.Commands.size(); }
    // A quit was applied: the run should end after this frame.
    bool QuitRequested() const { return quitRequested; }
    // A command that could not be carried out ("FILE:LINE: what"); the run should stop.
    const std::optional<std::string>& Error() const { return error; }

private:
    bool WaitPassed(const ScriptCommand& wait, uint64_t frame, double clock);
    void ApplyDue();
    void Apply(const ScriptCommand& command);
    // False when the press cannot be carried out; `note` is added to its narration.
    bool Press(const ScriptCommand& command, std::string& note);
    std::string Where(const ScriptCommand& command) const;

    Scene& scene;
    Input& input;
    Script script;
    int sourceId = 0;
    size_t next = 0;
    std::vector<const ScriptCommand*> due;
    std::vector<const ScriptCommand*> dumps;
    // Where the current wait counts from: the previous time wait's target (so waits add up
    // without drift), or the clock and frame in which the last commands were applied.
    double anchorTime = 0;
    uint64_t anchorFrame = 1;
    std::optional<std::string> error;
    bool quitRequested = false;
};

}  // namespace crumb
