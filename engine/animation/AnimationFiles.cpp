// Reading of controller and clip files. Every fault names the file and the JSON pointer of the
// value at fault, so a broken asset can be fixed without guessing.

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/animation/Animation.hpp"
#include "engine/animation/AnimatorController.hpp"

namespace crumb {

using nlohmann::json;

namespace {

// An empty file gives an empty string, which JsonReader::Parse then refuses as a syntax error.
std::string ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw AnimationFileError(file.string() + ": cannot be opened");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Walks a parsed document, keeping the place of each value for messages.
class JsonReader {
public:
    explicit JsonReader(const std::string& source) : source(source) {}

    json Parse(std::string_view text) const {
        try {
            return json::parse(text.begin(), text.end());
        } catch (const json::parse_error& e) {
            // Drop the library's "[json.exception...] " prefix; the rest gives line and column.
            std::string what = e.what();
            if (auto end = what.find("] "); end != std::string::npos) what.erase(0, end + 2);
            throw AnimationFileError(source + ": " + what);
        } catch (const json::out_of_range&) {  // a number no double holds, such as 1e999
            throw AnimationFileError(source + ": holds a number too large for any field");
        }
    }

    // Builds messages such as `clips.json: /clips/0/length: must be greater than 0`; the root has
    // an empty place and is shown as "/". Because it never returns, the readers below use a value
    // right after the check without an else.
    [[noreturn]] void Fail(const std::string& place, const std::string& what) const {
        throw AnimationFileError(source + ": " + (place.empty() ? "/" : place) + ": " + what);
    }

    // Refuses keys outside `allowed`, so a misspelt optional key is reported instead of quietly
    // leaving its default in place. Callers run this on a node before they read its members.
    const json& Object(const json& value, const std::string& place,
                       std::initializer_list<const char*> allowed) const {
        if (!value.is_object()) Fail(place, "expected an object");
        for (const auto& item : value.items()) {
            const std::string& key = item.key();  // clang 14 cannot capture a structured binding
            if (std::none_of(allowed.begin(), allowed.end(),
                             [&](const char* a) { return key == a; }))
                Fail(place + "/" + key, "unknown key \"" + key + "\"");
        }
        return value;
    }
    // The key is required, but an empty array passes; callers that need an element test for that
    // themselves.
    const json& Array(const json& object, const std::string& place, const char* key) const {
        const json* value = Find(object, key);
        if (!value) Fail(place + "/" + key, "missing");
        if (!value->is_array()) Fail(place + "/" + key, "expected an array");
        return *value;
    }
    // Without a fallback the key is required. The fallback is returned unchecked, so it may be
    // empty although a written "" is refused; ParseAnimationClips relies on this for "path".
    std::string String(const json& object, const std::string& place, const char* key,
                       const std::string* fallback = nullptr) const {
        const json* value = Find(object, key);
        if (!value && fallback) return *fallback;
        if (!value) Fail(place + "/" + key, "missing");
        if (!value->is_string() || value->get<std::string>().empty())
            Fail(place + "/" + key, "expected a non-empty string");
        return value->get<std::string>();
    }
    // The fallback applies only when the key is absent; a value of the wrong type is a fault even
    // where a fallback exists. Whole numbers are accepted as well.
    float Number(const json& object, const std::string& place, const char* key,
                 std::optional<float> fallback = std::nullopt) const {
        const json* value = Find(object, key);
        if (!value && fallback) return *fallback;
        if (!value) Fail(place + "/" + key, "missing");
        if (!value->is_number()) Fail(place + "/" + key, "expected a number");
        return value->get<float>();
    }
    float Positive(const json& object, const std::string& place, const char* key,
                   std::optional<float> fallback = std::nullopt) const {
        float v = Number(object, place, key, fallback);
        // Tests the fallback as well as a written value; put this way round, the test would also
        // refuse NaN.
        if (!(v > 0.0f)) Fail(place + "/" + key, "must be greater than 0");
        return v;
    }
    bool Bool(const json& object, const std::string& place, const char* key, bool fallback) const {
        const json* value = Find(object, key);
        if (!value) return fallback;
        if (!value->is_boolean()) Fail(place + "/" + key, "expected true or false");
        return value->get<bool>();
    }
    // An absent key gives a default Vector3; when present it must hold exactly three numbers, so
    // [1, 2] is a fault and not filled up.
    Vector3 Vector(const json& object, const std::string& place, const char* key) const {
        const json* value = Find(object, key);
        if (!value) return {};
        if (!value->is_array() || value->size() != 3 ||
            !std::all_of(value->begin(), value->end(), [](const json& v) { return v.is_number(); }))
            Fail(place + "/" + key, "expected three numbers [x, y, z]");
        return {(*value)[0].get<float>(), (*value)[1].get<float>(), (*value)[2].get<float>()};
    }
    // Null means the key is absent. A key written with the value null is found, so it fails the
    // caller's type check instead of taking the fallback. The pointer leads into the document and
    // is good only as long as that lives.
    static const json* Find(const json& object, const char* key) {
        auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    }

private:
    // A reference, not a copy: the string given to the constructor must outlive the reader, as the
    // `source` parameter does in both parse functions.
    const std::string& source;
};

// Place("/layers/0", "states", 2) gives "/layers/0/states/2"; indices count from zero, as in a
// JSON pointer.
std::string Place(const std::string& parent, const char* key, size_t index) {
    return parent + "/" + key + "/" + std::to_string(index);
}

}  // namespace

// Builds a controller from its document; a friend of AnimatorController.
class AnimatorControllerReader {
public:
    AnimatorControllerReader(AnimatorController& target, const JsonReader& reader)
        : c(target), r(reader) {}

    // Parameters are read first because states, blends and conditions look them up by name while
    // the layers are read. The target is filled as reading goes on, so a fault leaves it half
    // built; Parse drops it then, as the exception passes through.
    void Read(const json& root) {
        r.Object(root, "", {"parameters", "layers"});
        const json& params = r.Array(root, "", "parameters");
        for (size_t i = 0; i < params.size(); ++i)
            ReadParameter(params[i], Place("", "parameters", i));
        const json& layers = r.Array(root, "", "layers");
        if (layers.empty()) r.Fail("/layers", "needs at least one layer");
        for (size_t i = 0; i < layers.size(); ++i)
            ReadLayer(layers[i], Place("", "layers", i));
    }

private:
    void ReadParameter(const json& node, const std::string& place) {
        r.Object(node, place, {"name", "type", "default"});
        AnimatorParameter p;
        p.Name = r.String(node, place, "name");
        // Compares with the parameters read so far, so the second of two equal names is the one
        // reported.
        if (c.FindParameter(p.Name) >= 0)
            r.Fail(place + "/name", "\"" + p.Name + "\" declared twice");
        const std::string type = r.String(node, place, "type");
        // The type decides how "default" is read: a bool parameter with the default 1 is a fault,
        // since 1 is not true or false.
        if (type == "float") {
            p.Type = AnimatorParameterType::Float;
            p.DefaultFloat = r.Number(node, place, "default", 0.0f);
        } else if (type == "bool") {
            p.Type = AnimatorParameterType::Bool;
            p.DefaultBool = r.Bool(node, place, "default", false);
        } else {
            r.Fail(place + "/type", "expected \"float\" or \"bool\", got \"" + type + "\"");
        }
        // The position in this list is the index that states and conditions store, so the list
        // must keep its order once layers are read.
        c.parameters.push_back(std::move(p));
    }

    // Reads all states before the default state and the transitions, which name states and are
    // stored as indices. A transition can therefore name any state of its layer, wherever it
    // stands in the list.
    void ReadLayer(const json& node, const std::string& place) {
        r.Object(node, place, {"name", "defaultState", "states", "transitions"});
        AnimatorLayer layer;
        layer.Name = r.String(node, place, "name");
        const json& states = r.Array(node, place, "states");
        if (states.empty()) r.Fail(place + "/states", "needs at least one state");
        for (size_t i = 0; i < states.size(); ++i) {
            AnimatorState state = ReadState(states[i], Place(place, "states", i));
            if (layer.FindState(state.Name) >= 0)
                r.Fail(Place(place, "states", i) + "/name",
                       "\"" + state.Name + "\" declared twice");
            layer.States.push_back(std::move(state));
        }
        // Without "defaultState" the first state's name is looked up instead, which gives index 0
        // because names are unique within the layer.
        const std::string first = layer.States.front().Name;
        layer.DefaultState = StateIndex(layer, r.String(node, place, "defaultState", &first),
                                        place + "/defaultState");
        // Transitions may be left out, unlike states; a layer without them is valid.
        if (const json* transitions = JsonReader::Find(node, "transitions")) {
            if (!transitions->is_array()) r.Fail(place + "/transitions", "expected an array");
            for (size_t i = 0; i < transitions->size(); ++i)
                layer.Transitions.push_back(
                    ReadTransition(layer, (*transitions)[i], Place(place, "transitions", i)));
        }
        c.layers.push_back(std::move(layer));
    }

    AnimatorState ReadState(const json& node, const std::string& place) {
        r.Object(node, place,
                 {"name", "loop", "speed", "length", "velocity", "turnSpeed", "blend", "turn"});
        AnimatorState state;
        state.Name = r.String(node, place, "name");
        state.Loop = r.Bool(node, place, "loop", true);
        state.Speed = r.Number(node, place, "speed", 1.0f);
        // A state has either a blend of several motions or a single one described by its own keys.
        // Both ways leave at least one entry in Motions, as ReadBlend refuses an empty list.
        if (const json* blend = JsonReader::Find(node, "blend")) {
            ReadBlend(state, *blend, place + "/blend");
        } else {
            state.Motions.push_back(ReadMotion(node, place, false));
        }
        if (const json* turn = JsonReader::Find(node, "turn")) {
            r.Object(*turn, place + "/turn", {"parameter", "degreesPerSecond"});
            state.TurnParameter = FloatParameter(*turn, place + "/turn");
            // Cannot be negative: FloatParameter has just thrown if the name is unknown. The name
            // is kept beside the index.
            state.TurnIndex = c.FindParameter(state.TurnParameter);
            // Has no fallback, so a "turn" without a rate is a fault.
            state.TurnDegreesPerSecond = r.Number(*turn, place + "/turn", "degreesPerSecond");
        }
        return state;
    }

    void ReadBlend(AnimatorState& state, const json& node, const std::string& place) {
        r.Object(node, place, {"parameter", "motions"});
        state.BlendParameter = FloatParameter(node, place);
        state.BlendIndex = c.FindParameter(state.BlendParameter);
        const json& motions = r.Array(node, place, "motions");
        if (motions.empty()) r.Fail(place + "/motions", "needs at least one motion");
        for (size_t i = 0; i < motions.size(); ++i) {
            const std::string at = Place(place, "motions", i);
            // ReadMotion does not check for unknown keys itself, so it is done here for a blend;
            // for a single motion ReadState has already done it.
            r.Object(motions[i], at, {"threshold", "length", "velocity", "turnSpeed"});
            AnimatorMotion motion = ReadMotion(motions[i], at, true);
            // Thresholds must rise strictly, so neighbours always have a gap above zero between
            // them. With 0, 0.5, 0.5 the fault is placed at "/motions/2/threshold" below the
            // blend.
            if (!state.Motions.empty() && motion.Threshold <= state.Motions.back().Threshold)
                r.Fail(at + "/threshold", "thresholds must rise from one motion to the next");
            state.Motions.push_back(motion);
        }
    }

    // Only a motion in a blend must have a threshold; for a single one the field keeps its initial
    // value. Length falls back to 1 but may not be zero or negative.
    AnimatorMotion ReadMotion(const json& node, const std::string& place, bool inBlend) {
        AnimatorMotion motion;
        if (inBlend) motion.Threshold = r.Number(node, place, "threshold");
        motion.Length = r.Positive(node, place, "length", 1.0f);
        motion.Velocity = r.Vector(node, place, "velocity");
        motion.TurnSpeed = r.Number(node, place, "turnSpeed", 0.0f);
        return motion;
    }

    AnimatorTransition ReadTransition(const AnimatorLayer& layer, const json& node,
                                      const std::string& place) {
        r.Object(node, place, {"from", "to", "when", "exitTime"});
        AnimatorTransition t;
        const std::string from = r.String(node, place, "from");
        // "*" stands for any state in "from" only; in "to" it is looked up as an ordinary state
        // name.
        t.From =
            from == "*" ? AnimatorTransition::AnyState : StateIndex(layer, from, place + "/from");
        t.To = StateIndex(layer, r.String(node, place, "to"), place + "/to");
        if (JsonReader::Find(node, "exitTime")) t.ExitTime = r.Number(node, place, "exitTime");
        if (const json* when = JsonReader::Find(node, "when")) {
            if (!when->is_array()) r.Fail(place + "/when", "expected an array");
            for (size_t i = 0; i < when->size(); ++i)
                t.Conditions.push_back(ReadCondition((*when)[i], Place(place, "when", i)));
        }
        // With neither, nothing would say when to take the transition. An empty "when" list counts
        // as no condition, so it needs an "exitTime" beside it.
        if (t.Conditions.empty() && !t.ExitTime)
            r.Fail(place, "needs a condition (\"when\") or an \"exitTime\"");
        return t;
    }

    AnimatorCondition ReadCondition(const json& node, const std::string& place) {
        r.Object(node, place, {"parameter", "equals", "greater", "less"});
        AnimatorCondition cond;
        const std::string name = r.String(node, place, "parameter");
        // Conditions keep the parameter's index, not its name, so an unknown name has to be caught
        // here, before the cast to an unsigned type.
        const int index = c.FindParameter(name);
        if (index < 0) r.Fail(place + "/parameter", "no parameter named \"" + name + "\"");
        cond.Parameter = static_cast<size_t>(index);
        const bool isBool = c.parameters[cond.Parameter].Type == AnimatorParameterType::Bool;
        // Counts the comparisons present: {"equals": true, "less": 1} gives 2 and a node with the
        // parameter alone gives 0, and both are refused.
        const int modes = int(node.contains("equals")) + int(node.contains("greater")) +
                          int(node.contains("less"));
        if (modes != 1) r.Fail(place, "needs exactly one of \"equals\", \"greater\", \"less\"");
        if (node.contains("equals")) {
            if (!isBool) r.Fail(place + "/equals", "\"equals\" needs a bool parameter");
            cond.Mode = AnimatorConditionMode::Equals;
            // The key is known to be present, so the fallback is never used.
            cond.BoolValue = r.Bool(node, place, "equals", false);
            return cond;
        }
        // Exactly one comparison is present and it is not "equals", so whatever is not "greater"
        // must be "less".
        const char* key = node.contains("greater") ? "greater" : "less";
        if (isBool)
            r.Fail(place + "/" + key, std::string("\"") + key + "\" needs a float parameter");
        cond.Mode =
            node.contains("greater") ? AnimatorConditionMode::Greater : AnimatorConditionMode::Less;
        cond.Threshold = r.Number(node, place, key);
        return cond;
    }

    // Returns the name only once it is known to belong to a float parameter, so callers can look
    // up the index without another check.
    std::string FloatParameter(const json& node, const std::string& place) {
        const std::string name = r.String(node, place, "parameter");
        const int index = c.FindParameter(name);
        if (index < 0) r.Fail(place + "/parameter", "no parameter named \"" + name + "\"");
        if (c.parameters[static_cast<size_t>(index)].Type != AnimatorParameterType::Float)
            r.Fail(place + "/parameter", "\"" + name + "\" is not a float parameter");
        return name;
    }

    // `place` is the full place of the field that holds the name, because "from", "to" and
    // "defaultState" all come through here. Only the given layer is searched.
    int StateIndex(const AnimatorLayer& layer, const std::string& name, const std::string& place) {
        const int index = layer.FindState(name);
        if (index < 0) r.Fail(place, "no state named \"" + name + "\" in this layer");
        return index;
    }

    AnimatorController& c;
    const JsonReader& r;
};

AnimatorController AnimatorController::Parse(std::string_view text, const std::string& source) {
    JsonReader reader(source);
    AnimatorController controller;
    controller.source = source;
    // The parsed document is a temporary that lives until Read returns, so what the reader keeps
    // from it must be copied into the controller.
    AnimatorControllerReader(controller, reader).Read(reader.Parse(text));
    return controller;
}

AnimatorController AnimatorController::LoadFile(const std::filesystem::path& file) {
    // The path doubles as the source name at the front of each message.
    return Parse(ReadWholeFile(file), file.string());
}

namespace {

// An absent list gives no keys, which makes Animation::Pose leave that property alone.
std::vector<AnimationKey> ReadKeys(const JsonReader& r, const json& clip, const std::string& place,
                                   const char* key, float length) {
    std::vector<AnimationKey> keys;
    const json* list = JsonReader::Find(clip, key);
    if (!list) return keys;
    if (!list->is_array()) r.Fail(place + "/" + key, "expected an array");
    for (size_t i = 0; i < list->size(); ++i) {
        const std::string at = Place(place, key, i);
        r.Object((*list)[i], at, {"time", "value"});
        // Braces evaluate from left to right, so a fault in "time" is reported before one in
        // "value".
        AnimationKey k{r.Number((*list)[i], at, "time"), r.Vector((*list)[i], at, "value")};
        // Both ends count as inside: with a length of 1, keys at 0 and 1 are accepted.
        if (k.Time < 0.0f || k.Time > length) r.Fail(at + "/time", "must lie within the clip");
        // SampleKeys walks the list in order and relies on rising times. Times 0, 0.5, 0.5 fail at
        // the third key.
        if (!keys.empty() && k.Time <= keys.back().Time)
            r.Fail(at + "/time", "key times must rise from one key to the next");
        keys.push_back(k);
    }
    return keys;
}

}  // namespace

std::vector<AnimationClip> ParseAnimationClips(std::string_view text, const std::string& source) {
    JsonReader r(source);
    const json root = r.Parse(text);
    r.Object(root, "", {"clips"});
    const json& list = r.Array(root, "", "clips");
    std::vector<AnimationClip> clips;
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string at = Place("", "clips", i);
        r.Object(list[i], at, {"name", "length", "loop", "path", "localPosition", "localScale"});
        AnimationClip clip;
        clip.Name = r.String(list[i], at, "name");
        // Required here, unlike a motion's length, and read before the keys because their times
        // are checked against it.
        clip.Length = r.Positive(list[i], at, "length");
        clip.Loop = r.Bool(list[i], at, "loop", false);
        // The empty fallback means the Animation's own object. It is chosen by leaving "path" out,
        // as a written "" is refused.
        const std::string self;
        clip.Path = r.String(list[i], at, "path", &self);
        clip.LocalPosition = ReadKeys(r, list[i], at, "localPosition", clip.Length);
        clip.LocalScale = ReadKeys(r, list[i], at, "localScale", clip.Length);
        clips.push_back(std::move(clip));
    }
    return clips;
}

// Throws for a file that cannot be opened as well as for faults in its text, both as
// AnimationFileError starting with the path.
std::vector<AnimationClip> LoadAnimationClips(const std::filesystem::path& file) {
    return ParseAnimationClips(ReadWholeFile(file), file.string());
}

}  // namespace crumb
