#pragma once
// An animator controller: the parameters, layers, states and transitions an Animator runs.
// Loaded from a JSON file; the file format is described in assets/animators/README.md.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Math.hpp"

namespace crumb {

// A controller or clip file that cannot be used; the message names the file and the place.
class AnimationFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class AnimatorParameterType { Float, Bool };

struct AnimatorParameter {
    std::string Name;
    AnimatorParameterType Type = AnimatorParameterType::Float;
    float DefaultFloat = 0.0f;
    bool DefaultBool = false;
};

// One clip of a state: its length and the root motion it carries, in the object's own frame.
struct AnimatorMotion {
    float Threshold = 0.0f;  // place on the blend parameter's axis
    float Length = 1.0f;     // seconds
    Vector3 Velocity;        // metres per second, local
    float TurnSpeed = 0.0f;  // degrees per second about the local up axis
};

struct AnimatorState {
    std::string Name;
    bool Loop = true;
    float Speed = 1.0f;
    // With a blend parameter, the motions are blended linearly by its value (sorted by
    // threshold, clamped at both ends); without, the state plays Motions[0].
    std::string BlendParameter;
    std::vector<AnimatorMotion> Motions;
    // Adds TurnParameter's value times TurnDegreesPerSecond to the root's turn speed.
    std::string TurnParameter;
    float TurnDegreesPerSecond = 0.0f;
    // The two parameters' places in AnimatorController::Parameters(), -1 for none, so that an
    // update reads them without a lookup by name.
    int BlendIndex = -1;
    int TurnIndex = -1;

    // The motion at the blend value `blend`.
    AnimatorMotion Sample(float blend) const;
};

enum class AnimatorConditionMode { Equals, Greater, Less };

struct AnimatorCondition {
    size_t Parameter = 0;
    AnimatorConditionMode Mode = AnimatorConditionMode::Equals;
    bool BoolValue = false;  // Equals
    float Threshold = 0.0f;  // Greater, Less
};

struct AnimatorTransition {
    static constexpr int AnyState = -1;
    int From = AnyState;
    int To = 0;
    std::vector<AnimatorCondition> Conditions;
    // The transition waits until the source state's normalized time reaches it.
    std::optional<float> ExitTime;
};

struct AnimatorLayer {
    std::string Name;
    int DefaultState = 0;
    std::vector<AnimatorState> States;
    std::vector<AnimatorTransition> Transitions;  // tried in file order

    int FindState(std::string_view name) const;
};

class AnimatorController {
public:
    // Throws AnimationFileError naming `source` and the place of the fault.
    static AnimatorController Parse(std::string_view json, const std::string& source);
    static AnimatorController LoadFile(const std::filesystem::path& file);

    const std::string& Source() const { return source; }
    const std::vector<AnimatorParameter>& Parameters() const { return parameters; }
    const std::vector<AnimatorLayer>& Layers() const { return layers; }
    // Index into Parameters(), or -1.
    int FindParameter(std::string_view name) const;

private:
    friend class AnimatorControllerReader;
    std::string source;
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorLayer> layers;
};

}  // namespace crumb
