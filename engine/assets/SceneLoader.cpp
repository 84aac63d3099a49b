#include "engine/assets/SceneLoader.hpp"

#include "engine/assets/Templates.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <unordered_map>

namespace crumb {
namespace fs = std::filesystem;

namespace detail {
using Json = nlohmann::json;
class TemplateAsset;

struct ComponentSpec {
    const ComponentType* Type = nullptr;
    const Json* Fields = nullptr;  // null when the file gives none
    std::string Place;
};

struct ObjectPlan;

// Fields of a component inside a template copy that the placing entry sets.
struct ComponentOverride {
    const ObjectPlan* Target = nullptr;  // in the template's document
    ComponentSpec Component;
};

// One object entry of a file, checked and ready to be built any number of times.
struct ObjectPlan {
    std::string Name;
    std::optional<std::string> Tag;
    std::optional<bool> Active;
    std::optional<Vector3> Position, Rotation, Scale;
    std::vector<ComponentSpec> Components;
    std::vector<ComponentOverride> Overrides;  // for an entry that places a template
    std::vector<std::unique_ptr<ObjectPlan>> Children;
    const ObjectPlan* Parent = nullptr;
    const TemplateAsset* Nested = nullptr;  // an entry that places a copy of a template
    std::string Place;
};

struct Document {
    std::string File;
    Json Root;
    std::vector<std::unique_ptr<ObjectPlan>> Objects;
};

struct Fixup {
    void* Ref;
    std::type_index Target;
    ValueCursor::AssignRef Assign;
    const ObjectPlan* Object;
    std::string Place;
};

struct CallFixup {
    Event<>* Calls;
    const ObjectPlan* Object;
    const ComponentType* Type;
    const MethodInfo* Method;
    std::shared_ptr<void> Argument;
    std::string Place;
};

// What can only be set once every object of the file exists.
struct Pending {
    std::vector<Fixup> Refs;
    std::vector<CallFixup> Calls;
};

class Library;

struct ReadContext {
    Library& Lib;
    const Document& Doc;
    const ObjectPlan* Owner;  // the object whose fields are read; relative paths start here
    Pending* Later;           // null while a detached instance is checked
};

class TemplateAsset : public Template {
public:
    TemplateAsset(Library& library, std::string path) : library(&library), path(std::move(path)) {}
    GameObject& Build(Scene& scene, Transform* parent) const override;
    const std::string& Path() const override { return path; }

    Document Doc;
    bool Ready = false;

private:
    Library* library;
    std::string path;
};

class Library : public std::enable_shared_from_this<Library> {
public:
    Library(const ComponentRegistry& registry, fs::path root)
        : Registry(registry), Root(std::move(root)) {}

    // Loads (once) the template at `path`; the referrer is named when the file is missing.
    TemplateAsset& Load(const std::string& path, const std::string& referrer,
                        const std::string& place);
    TemplateRef RefTo(const TemplateAsset& asset) {
        return TemplateRef(std::shared_ptr<const Template>(shared_from_this(), &asset));
    }
    // Throws when `asset` is still being read, which means it contains itself.
    void CheckNotInProgress(const TemplateAsset& asset, const std::string& file,
                            const std::string& place) const;
    std::string FileOf(const std::string& path) const {
        return (Root / (path + ".json")).lexically_normal().string();
    }

    const ComponentRegistry Registry;
    const fs::path Root;

private:
    std::unordered_map<std::string, std::unique_ptr<TemplateAsset>> cache;
    std::vector<std::string> loading;  // the chain of templates being read, for cycles
    std::vector<std::string> added;    // cache entries in the order they were made
};

namespace {

[[noreturn]] void Fail(const ReadContext& context, const std::string& place,
                       const std::string& problem) {
    throw AssetError(context.Doc.File, place, problem);
}

// Cursors and readers hold their JSON value as an opaque pointer, which keeps the JSON library
// out of the registry's header.
const Json& AsJson(const void* value) {
    return *static_cast<const Json*>(value);
}

std::string Found(const Json& value) {
    // Only plain values are quoted: a nested one may be huge or deep.
    if (value.is_array()) return "found an array of " + std::to_string(value.size()) + " items";
    if (value.is_object()) return "found an object";
    return "found " + value.dump();
}

// The member `key` of `object`, null when absent; refused when it is not of the kind `is` tests.
const Json* Member(const ReadContext& context, const Json& object, const std::string& place,
                   const char* key, bool (Json::*is)() const noexcept, const char* what) {
    auto it = object.find(key);
    if (it == object.end()) return nullptr;
    if (!((*it).*is)())
        Fail(context, place + "/" + key, std::string("expected ") + what + ", " + Found(*it));
    return &*it;
}

std::string Required(const ReadContext& context, const Json& object, const std::string& place,
                     const char* key) {
    const Json* value = Member(context, object, place, key, &Json::is_string, "a string");
    if (!value) Fail(context, place, std::string("missing \"") + key + "\"");
    return value->get<std::string>();
}

void CheckKeys(const ReadContext& context, const Json& object, const std::string& place,
               std::initializer_list<const char*> allowed) {
    for (const auto& [key, unused] : object.items()) {
        bool ok = false;
        for (const char* a : allowed)
            ok = ok || key == a;
        if (ok) continue;
        std::string list;
        for (const char* a : allowed)
            list += (list.empty() ? "" : ", ") + std::string(a);
        Fail(context, place + "/" + key, "unknown key \"" + key + "\" (expected " + list + ")");
    }
}

const ComponentType& ComponentTypeNamed(const ReadContext& context, const std::string& name,
                                        const std::string& place) {
    const ComponentType* type = context.Lib.Registry.Find(name);
    if (!type) Fail(context, place, "unknown component type \"" + name + "\"");
    return *type;
}

// Whether the object built from `plan` will have a component of `type`, its own or its
// template's.
bool WillHave(const ObjectPlan& plan, const ComponentType& type) {
    for (const ComponentSpec& c : plan.Components) {
        if (c.Type->Type == type.Type) return true;
    }
    return plan.Nested && WillHave(*plan.Nested->Doc.Objects.front(), type);
}

template <size_t N>
std::array<float, N> ReadFloats(const ReadContext& context, const Json& value,
                                const std::string& place, const char* what) {
    auto fail = [&] {
        Fail(context, place, std::string("expected ") + what + ", " + Found(value));
    };
    if (!value.is_array() || value.size() != N) fail();
    std::array<float, N> out{};
    for (size_t i = 0; i < N; ++i) {
        if (!value[i].is_number()) fail();
        out[i] = value[i].get<float>();
    }
    return out;
}

}  // namespace
}  // namespace detail

using detail::AsJson;
using detail::Json;

// ---- Values ----

void ValueCursor::Read(bool& out) const {
    if (!AsJson(value).is_boolean())
        detail::Fail(*context, place, "expected true or false, " + detail::Found(AsJson(value)));
    out = AsJson(value).get<bool>();
}

void ValueCursor::Read(std::string& out) const {
    if (!AsJson(value).is_string())
        detail::Fail(*context, place, "expected a string, " + detail::Found(AsJson(value)));
    out = AsJson(value).get<std::string>();
}

void ValueCursor::Read(Vector2& out) const {
    auto f = detail::ReadFloats<2>(*context, AsJson(value), place, "an array of 2 numbers");
    out = {f[0], f[1]};
}

void ValueCursor::Read(Vector3& out) const {
    auto f = detail::ReadFloats<3>(*context, AsJson(value), place, "an array of 3 numbers");
    out = {f[0], f[1], f[2]};
}

void ValueCursor::Read(Vector4& out) const {
    auto f = detail::ReadFloats<4>(*context, AsJson(value), place, "an array of 4 numbers");
    out = {f[0], f[1], f[2], f[3]};
}

void ValueCursor::Read(Quaternion& out) const {
    auto f = detail::ReadFloats<3>(*context, AsJson(value), place,
                                   "Euler angles in degrees (an array of 3 numbers)");
    out = Quaternion::Euler(f[0], f[1], f[2]);
}

void ValueCursor::Read(Color& out) const {
    const Json& v = AsJson(value);
    const char* expected = "a colour ([r, g, b], [r, g, b, a] or \"#rrggbb\" / \"#rrggbbaa\")";
    if (v.is_string()) {
        auto parsed = ParseColor(v.get<std::string>());
        if (!parsed)
            detail::Fail(*context, place,
                         std::string("expected ") + expected + ", " + detail::Found(v));
        out = *parsed;
    } else if (v.is_array() && v.size() == 3) {
        auto f = detail::ReadFloats<3>(*context, v, place, expected);
        out = {f[0], f[1], f[2], 1.0f};
    } else {
        auto f = detail::ReadFloats<4>(*context, v, place, expected);
        out = {f[0], f[1], f[2], f[3]};
    }
}

int64_t ValueCursor::ReadInteger(int64_t min, int64_t max) const {
    const Json& v = AsJson(value);
    if (!v.is_number_integer())
        detail::Fail(*context, place, "expected an integer, " + detail::Found(v));
    const bool negative = v.is_number_unsigned() ? false : v.get<int64_t>() < 0;
    const bool tooBig = v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(max);
    if (tooBig || (!negative && v.get<int64_t>() > max) || (negative && v.get<int64_t>() < min)) {
        detail::Fail(*context, place,
                     "integer out of range [" + std::to_string(min) + ", " + std::to_string(max) +
                         "], " + detail::Found(v));
    }
    return v.get<int64_t>();
}

double ValueCursor::ReadNumber() const {
    if (!AsJson(value).is_number())
        detail::Fail(*context, place, "expected a number, " + detail::Found(AsJson(value)));
    return AsJson(value).get<double>();
}

int64_t ValueCursor::ReadEnum(std::type_index type) const {
    const EnumType* named = context->Lib.Registry.FindEnum(type);
    if (!named)
        detail::Fail(*context, place,
                     std::string("enum type ") + type.name() + " is not registered");
    const Json& v = AsJson(value);
    std::string names;
    for (const auto& [name, number] : named->Values) {
        if (v.is_string() && v.get<std::string>() == name) return number;
        names += (names.empty() ? "" : ", ") + name;
    }
    detail::Fail(*context, place,
                 "expected a value of " + named->Name + " (" + names + "), " + detail::Found(v));
}

size_t ValueCursor::ArraySize() const {
    if (!AsJson(value).is_array())
        detail::Fail(*context, place, "expected an array, " + detail::Found(AsJson(value)));
    return AsJson(value).size();
}

ValueCursor ValueCursor::Element(size_t index) const {
    return ValueCursor(*context, &AsJson(value)[index], place + "/" + std::to_string(index));
}

FieldReader ValueCursor::Struct() const {
    if (!AsJson(value).is_object())
        detail::Fail(*context, place, "expected an object, " + detail::Found(AsJson(value)));
    return FieldReader(*context, value, place, "this entry");
}

void FieldReader::Finish() const {
    for (const auto& [key, unused] : AsJson(object).items()) {
        if (std::find(known.begin(), known.end(), key) != known.end()) continue;
        std::string list;
        for (const auto& name : known)
            list += (list.empty() ? "" : ", ") + name;
        detail::Fail(*context, place + "/" + key,
                     "unknown field \"" + key + "\" of " + owner +
                         (list.empty() ? " (it has no fields)" : " (fields: " + list + ")"));
    }
}

const void* FieldReader::Find(std::string_view name) const {
    auto it = AsJson(object).find(name);
    return it == AsJson(object).end() ? nullptr : &*it;
}

// ---- References within a file ----

namespace detail {
namespace {

std::string PathOf(const ObjectPlan* object) {
    if (!object) return "/";
    std::string path;
    for (; object; object = object->Parent)
        path = "/" + object->Name + path;
    return path;
}

const std::vector<std::unique_ptr<ObjectPlan>>& ChildrenOf(const Document& doc,
                                                           const ObjectPlan* object) {
    return object ? object->Children : doc.Objects;
}

// The child named `segment` of `under` (the top level when null), or null; a name that two
// children share is refused.
const ObjectPlan* FindChild(const ReadContext& context, const Document& doc,
                            const ObjectPlan* under, const std::string& segment,
                            const std::string& path, const std::string& place) {
    const ObjectPlan* found = nullptr;
    for (const auto& child : ChildrenOf(doc, under)) {
        if (child->Name != segment) continue;
        if (found) {
            Fail(context, place,
                 "the path \"" + path + "\" is ambiguous: two objects named \"" + segment +
                     "\" under " + PathOf(under));
        }
        found = child.get();
    }
    return found;
}

const char* const InsideCopy = "; the objects inside a template copy cannot be referred to";

// Paths: "/A/B" starts at the file's top level, "A/B" at the object that holds the field;
// "." is that object and ".." goes up one level.
const ObjectPlan* ResolvePath(const ReadContext& context, const std::string& path,
                              const std::string& place) {
    const ObjectPlan* at = path.starts_with('/') ? nullptr : context.Owner;
    bool atTop = path.starts_with('/');
    std::string_view rest = path;
    if (atTop) rest.remove_prefix(1);
    if (rest.empty()) Fail(context, place, "the path \"" + path + "\" names no object");
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string segment(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (segment.empty()) Fail(context, place, "empty name in the path \"" + path + "\"");
        if (segment == ".") continue;
        if (segment == "..") {
            if (atTop) Fail(context, place, "the path \"" + path + "\" goes above the file's top");
            at = at->Parent;
            atTop = at == nullptr;
            continue;
        }
        const ObjectPlan* under = atTop ? nullptr : at;
        const ObjectPlan* found = FindChild(context, context.Doc, under, segment, path, place);
        if (!found) {
            Fail(context, place,
                 "no object \"" + segment + "\" under " + PathOf(under) + " (path \"" + path +
                     "\")" + (under && under->Nested ? InsideCopy : ""));
        }
        at = found;
        atTop = false;
    }
    if (atTop) Fail(context, place, "the path \"" + path + "\" names no object");
    return at;
}

// An override's path goes down from the root of a template copy: "." or "Trunk/Top".
const ObjectPlan* ResolveInCopy(const ReadContext& context, const TemplateAsset& copy,
                                const std::string& path, const std::string& place) {
    const ObjectPlan* at = copy.Doc.Objects.front().get();
    std::string_view rest = path;
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string segment(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (segment == ".") continue;
        if (segment.empty() || segment == "..") {
            Fail(context, place,
                 "the path \"" + path + "\" does not go down from the root of the copy of " +
                     copy.Path() + " (write \".\" or child names such as \"Trunk/Top\")");
        }
        const ObjectPlan* found = FindChild(context, copy.Doc, at, segment, path, place);
        if (!found) {
            Fail(context, place,
                 "no object \"" + segment + "\" under " + PathOf(at) + " in template " +
                     copy.Path() + " (path \"" + path + "\")" + (at->Nested ? InsideCopy : ""));
        }
        at = found;
    }
    return at;
}

const MethodInfo& MethodNamed(const ReadContext& context, const ComponentType& type,
                              const std::string& name, const std::string& place) {
    if (const MethodInfo* method = type.FindMethod(name)) return *method;
    std::string names;
    for (const MethodInfo& m : type.Methods)
        names += (names.empty() ? "" : ", ") + m.Name;
    Fail(context, place,
         type.Name + " has no method \"" + name + "\" that files may call" +
             (names.empty() ? " (it has none)" : " (methods: " + names + ")"));
}

// The call's argument, read into the value the call keeps; null for a method without one.
std::shared_ptr<void> ReadArgument(ReadContext& context, const Json& call,
                                   const std::string& method, const MethodInfo& info,
                                   const std::string& place) {
    auto argument = call.find("argument");
    const bool given = argument != call.end();
    if (info.ReadArgument && given)
        return info.ReadArgument(ValueCursor(context, &*argument, place + "/argument"));
    if (info.ReadArgument) {
        Fail(context, place,
             "missing \"argument\": " + method + " takes one (" +
                 info.DescribeArgument(context.Lib.Registry) + ")");
    }
    if (given) Fail(context, place + "/argument", method + " takes no argument");
    return nullptr;
}

CallFixup ReadCall(ReadContext& context, const Json& call, const std::string& place) {
    if (!call.is_object()) Fail(context, place, "expected an object, " + Found(call));
    CheckKeys(context, call, place, {"target", "component", "method", "argument"});
    const Json* target = Member(context, call, place, "target", &Json::is_string, "a string");
    const ObjectPlan* object = ResolvePath(context, target ? target->get<std::string>() : ".",
                                           place + (target ? "/target" : ""));
    const ComponentType& type = ComponentTypeNamed(
        context, Required(context, call, place, "component"), place + "/component");
    if (!WillHave(*object, type)) {
        Fail(context, place + "/component",
             "the object " + PathOf(object) + " has no " + type.Name + " component");
    }
    const std::string name = Required(context, call, place, "method");
    const MethodInfo& method = MethodNamed(context, type, name, place + "/method");
    auto argument = ReadArgument(context, call, type.Name + "." + name, method, place);
    return {nullptr, object, &type, &method, std::move(argument), place};
}

}  // namespace
}  // namespace detail

void ValueCursor::ReadRef(void* ref, std::type_index target, AssignRef assign) const {
    const Json& v = AsJson(value);
    if (v.is_null()) {
        // An override may clear a reference its template sets.
        if (context->Later) assign(ref, nullptr);
        return;
    }
    if (!v.is_string()) {
        detail::Fail(*context, place,
                     "expected the path of an object of this file or null, " + detail::Found(v));
    }
    const detail::ObjectPlan* object = detail::ResolvePath(*context, v.get<std::string>(), place);
    if (context->Later) context->Later->Refs.push_back({ref, target, assign, object, place});
}

void ValueCursor::ReadCalls(Event<>& out) const {
    const Json& list = AsJson(value);
    if (!list.is_array()) {
        detail::Fail(*context, place,
                     "expected a list of calls such as [{\"target\": \"..\", \"component\": "
                     "\"Oven\", \"method\": \"Open\"}], " +
                         detail::Found(list));
    }
    out.Clear();
    for (size_t i = 0; i < list.size(); ++i) {
        detail::CallFixup call =
            detail::ReadCall(*context, list[i], place + "/" + std::to_string(i));
        call.Calls = &out;
        if (context->Later) context->Later->Calls.push_back(std::move(call));
    }
}

void ValueCursor::Read(TemplateRef& out) const {
    const Json& v = AsJson(value);
    if (v.is_null()) {
        out = TemplateRef();
        return;
    }
    if (!v.is_string()) {
        detail::Fail(*context, place,
                     "expected a template path such as \"Builds/House\", " + detail::Found(v));
    }
    detail::Library& lib = context->Lib;
    out = lib.RefTo(lib.Load(v.get<std::string>(), context->Doc.File, place));
}

// ---- Files ----

namespace detail {
namespace {

std::string ReadText(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw AssetError(file, "", "cannot open the file");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string LineColumn(const std::string& text, size_t byte) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return std::to_string(line) + ":" + std::to_string(column);
}

Json ParseJson(const std::string& file) {
    const std::string text = ReadText(file);
    try {
        return Json::parse(text);
    } catch (const Json::parse_error& e) {
        // The library's message starts with its own error code and position; keep the rest.
        std::string problem = e.what();
        const size_t column = problem.find("column ");
        const size_t colon = problem.find(": ", column == std::string::npos ? 0 : column);
        if (colon != std::string::npos) problem = problem.substr(colon + 2);
        throw AssetError(file, LineColumn(text, e.byte), "JSON syntax error: " + problem);
    }
}

const Json& EmptyObject() {
    static const Json empty = Json::object();
    return empty;
}

class DocumentParser {
public:
    DocumentParser(Library& lib, Document& doc)
        : lib(lib), doc(doc), context{lib, doc, nullptr, nullptr} {}

    void Parse() {
        const Json& root = doc.Root;
        if (!root.is_object())
            Fail(context, "", "expected an object with \"objects\", " + Found(root));
        CheckKeys(root, "", {"objects"});
        const Json* objects = Member(root, "", "objects", &Json::is_array, "an array");
        if (!objects) Fail(context, "", "missing \"objects\"");
        for (size_t i = 0; i < objects->size(); ++i) {
            doc.Objects.push_back(
                ParseObject((*objects)[i], "/objects/" + std::to_string(i), nullptr));
        }
    }

private:
    std::unique_ptr<ObjectPlan> ParseObject(const Json& entry, const std::string& place,
                                            const ObjectPlan* parent, int depth = 0) {
        if (!entry.is_object()) Fail(context, place, "expected an object entry, " + Found(entry));
        if (depth > MaxDepth)
            Fail(context, place, "objects nested deeper than " + std::to_string(MaxDepth));
        CheckKeys(entry, place,
                  {"name", "tag", "active", "transform", "components", "children", "template",
                   "overrides"});
        auto plan = std::make_unique<ObjectPlan>();
        plan->Parent = parent;
        plan->Place = place;
        if (const Json* path = Member(entry, place, "template", &Json::is_string, "a string")) {
            plan->Nested = &lib.Load(path->get<std::string>(), doc.File, place + "/template");
            lib.CheckNotInProgress(*plan->Nested, doc.File, place + "/template");
            plan->Name = plan->Nested->Doc.Objects.front()->Name;
        }
        if (const Json* name = Member(entry, place, "name", &Json::is_string, "a string")) {
            plan->Name = name->get<std::string>();
        } else if (!plan->Nested) {
            Fail(context, place, "missing \"name\"");
        }
        if (plan->Name.find('/') != std::string::npos)
            Fail(context, place + "/name", "an object name cannot contain '/'");
        if (const Json* tag = Member(entry, place, "tag", &Json::is_string, "a string"))
            plan->Tag = tag->get<std::string>();
        if (const Json* active = Member(entry, place, "active", &Json::is_boolean, "true or false"))
            plan->Active = active->get<bool>();
        if (const Json* transform =
                Member(entry, place, "transform", &Json::is_object, "an object"))
            ParseTransform(*transform, place + "/transform", *plan);
        ParseComponents(entry, place, *plan);
        ParseOverrides(entry, place, *plan);
        if (const Json* children = Member(entry, place, "children", &Json::is_array, "an array")) {
            for (size_t i = 0; i < children->size(); ++i) {
                plan->Children.push_back(ParseObject((*children)[i],
                                                     place + "/children/" + std::to_string(i),
                                                     plan.get(), depth + 1));
            }
        }
        return plan;
    }

    void ParseTransform(const Json& transform, const std::string& place, ObjectPlan& plan) {
        CheckKeys(transform, place, {"position", "rotation", "scale"});
        auto read = [&](const char* key, std::optional<Vector3>& out) {
            auto it = transform.find(key);
            if (it == transform.end()) return;
            Vector3 v;
            ValueCursor(context, &*it, place + "/" + key).Read(v);
            out = v;
        };
        read("position", plan.Position);
        read("rotation", plan.Rotation);
        read("scale", plan.Scale);
    }

    void ParseComponents(const Json& entry, const std::string& place, ObjectPlan& plan) {
        const Json* list = Member(entry, place, "components", &Json::is_array, "an array");
        if (!list) return;
        for (size_t i = 0; i < list->size(); ++i) {
            const std::string at = place + "/components/" + std::to_string(i);
            const Json& component = (*list)[i];
            if (!component.is_object())
                Fail(context, at, "expected an object, " + Found(component));
            CheckKeys(component, at, {"type", "fields"});
            const Json* type = Member(component, at, "type", &Json::is_string, "a string");
            if (!type) Fail(context, at, "missing \"type\"");
            ComponentSpec out;
            out.Type = &ComponentTypeNamed(context, type->get<std::string>(), at + "/type");
            out.Fields = Member(component, at, "fields", &Json::is_object, "an object");
            out.Place = at + "/fields";
            plan.Components.push_back(out);
        }
    }

    void ParseOverrides(const Json& entry, const std::string& place, ObjectPlan& plan) {
        const Json* list = Member(entry, place, "overrides", &Json::is_array, "an array");
        if (!list) return;
        if (!plan.Nested) {
            Fail(context, place + "/overrides",
                 "overrides set fields of a template copy, and this entry places no template "
                 "(give the fields in \"components\")");
        }
        for (size_t i = 0; i < list->size(); ++i) {
            const std::string at = place + "/overrides/" + std::to_string(i);
            const Json& change = (*list)[i];
            if (!change.is_object()) Fail(context, at, "expected an object, " + Found(change));
            CheckKeys(change, at, {"path", "component", "fields"});
            const Json* path = Member(change, at, "path", &Json::is_string, "a string");
            ComponentOverride out;
            out.Target = ResolveInCopy(context, *plan.Nested, path ? path->get<std::string>() : ".",
                                       at + (path ? "/path" : ""));
            out.Component.Type = &ComponentTypeNamed(
                context, Required(context, change, at, "component"), at + "/component");
            if (!WillHave(*out.Target, *out.Component.Type)) {
                Fail(context, at + "/component",
                     "the object " + PathOf(out.Target) + " of template " + plan.Nested->Path() +
                         " has no " + out.Component.Type->Name + " component");
            }
            out.Component.Fields = Member(change, at, "fields", &Json::is_object, "an object");
            out.Component.Place = at + "/fields";
            plan.Overrides.push_back(out);
        }
    }

    const Json* Member(const Json& object, const std::string& place, const char* key,
                       bool (Json::*is)() const noexcept, const char* what) {
        return detail::Member(context, object, place, key, is, what);
    }

    void CheckKeys(const Json& object, const std::string& place,
                   std::initializer_list<const char*> allowed) {
        detail::CheckKeys(context, object, place, allowed);
    }

    static constexpr int MaxDepth = 200;  // keeps the recursive walks far from the stack's end

    Library& lib;
    Document& doc;
    ReadContext context;
};

void ReadFields(ReadContext& context, Component& component, const ComponentSpec& entry) {
    FieldReader reader(context, entry.Fields ? entry.Fields : &EmptyObject(), entry.Place,
                       entry.Type->Name);
    entry.Type->ReadFields(component, reader);
    reader.Finish();
}

// Reads every field of the file into detached instances, so that a bad value fails at load.
void CheckFields(Library& lib, const Document& doc,
                 const std::vector<std::unique_ptr<ObjectPlan>>& objects) {
    for (const auto& object : objects) {
        ReadContext context{lib, doc, object.get(), nullptr};
        for (const ComponentSpec& c : object->Components)
            ReadFields(context, *c.Type->MakeDetached(), c);
        for (const ComponentOverride& o : object->Overrides)
            ReadFields(context, *o.Component.Type->MakeDetached(), o.Component);
        CheckFields(lib, doc, object->Children);
    }
}

struct SetUpCheck {
    const Component* Target;
    const ComponentSpec* Spec;
    const ObjectPlan* Object;
    const Document* Doc;
};

Document ReadDocument(Library& lib, std::string file) {
    Document doc;
    doc.File = std::move(file);
    doc.Root = ParseJson(doc.File);
    DocumentParser(lib, doc).Parse();
    return doc;
}

// Builds a document's objects; on failure it takes back what it has made.
class Builder {
public:
    // A builder of a template copy placed by another file leaves the set-up checks of its
    // components to that file's builder, which runs them once the copy's overrides are set.
    Builder(Library& lib, const Document& doc, Scene& scene,
            std::vector<SetUpCheck>* placerChecks = nullptr)
        : lib(lib), doc(doc), scene(scene), checks(placerChecks ? *placerChecks : ownChecks) {}

    // Returns the first of the objects, which are built under `parent`.
    GameObject& Build(const std::vector<std::unique_ptr<ObjectPlan>>& objects, Transform* parent) {
        try {
            for (const auto& plan : objects)
                BuildObject(*plan, parent, true);
            ResolveReferences();
            BindCalls();
            if (&checks == &ownChecks) RunSetUpChecks();
            return *made.front();
        } catch (...) {
            for (GameObject* object : made)
                Discard(*object);
            throw;
        }
    }

private:
    GameObject& BuildObject(const ObjectPlan& plan, Transform* parent, bool top) {
        GameObject& object =
            plan.Nested ? BuildCopy(plan, parent) : scene.CreateObject(plan.Name, parent);
        if (top) made.push_back(&object);
        built[&plan] = &object;
        Apply(plan, object);
        for (const ComponentSpec& c : plan.Components) {
            Component& component = c.Type->Add(object);
            Read(component, c, plan);
            if (c.Type->CheckSetUp) checks.push_back({&component, &c, &plan, &doc});
        }
        for (const auto& child : plan.Children)
            BuildObject(*child, &object.GetTransform(), false);
        return object;
    }

    // The copy's own references are set by now; those of the overrides are set with this
    // file's, and its components are checked after that.
    GameObject& BuildCopy(const ObjectPlan& plan, Transform* parent) {
        Builder copy(lib, plan.Nested->Doc, scene, &checks);
        GameObject& root = copy.Build(plan.Nested->Doc.Objects, parent);
        try {
            for (const ComponentOverride& o : plan.Overrides)
                Read(*o.Component.Type->Get(*copy.built.at(o.Target)), o.Component, plan);
        } catch (...) {
            Discard(root);
            throw;
        }
        return root;
    }

    void Read(Component& component, const ComponentSpec& entry, const ObjectPlan& plan) {
        ReadContext context{lib, doc, &plan, &later};
        ReadFields(context, component, entry);
    }

    static void Apply(const ObjectPlan& plan, GameObject& object) {
        object.SetName(plan.Name);
        if (plan.Tag) object.SetTag(*plan.Tag);
        Transform& t = object.GetTransform();
        if (plan.Position) t.SetLocalPosition(*plan.Position);
        if (plan.Rotation) t.SetLocalEulerAngles(*plan.Rotation);
        if (plan.Scale) t.SetLocalScale(*plan.Scale);
        if (plan.Active) object.SetActive(*plan.Active);
    }

    void ResolveReferences() {
        for (const Fixup& f : later.Refs) {
            if (f.Assign(f.Ref, built.at(f.Object))) continue;
            const ComponentType* type = lib.Registry.Find(f.Target);
            FailMissing(f.Object, type ? type->Name : std::string(f.Target.name()), f.Place);
        }
    }

    void BindCalls() {
        for (const CallFixup& call : later.Calls) {
            Delegate<void()> bound = call.Method->Bind(*built.at(call.Object), call.Argument);
            if (bound.IsEmpty()) FailMissing(call.Object, call.Type->Name, call.Place);
            call.Calls->Add(std::move(bound));
        }
    }

    [[noreturn]] void FailMissing(const ObjectPlan* object, const std::string& type,
                                  const std::string& place) {
        ReadContext context{lib, doc, object, nullptr};
        Fail(context, place, "the object " + PathOf(object) + " has no " + type + " component");
    }

    // Once the whole subtree and its references exist: a component may need a child or a
    // reference that comes later in the file.
    void RunSetUpChecks() {
        for (const SetUpCheck& check : checks) {
            const std::string problem = check.Spec->Type->CheckSetUp(*check.Target);
            if (problem.empty()) continue;
            ReadContext context{lib, *check.Doc, check.Object, nullptr};
            std::string place = check.Spec->Place;
            place.resize(place.size() - std::string_view("/fields").size());
            Fail(context, place,
                 "the " + check.Spec->Type->Name + " of " + PathOf(check.Object) + " " + problem);
        }
    }

    // Inactive objects are skipped by the creation steps the batch runs when it ends.
    void Discard(GameObject& object) {
        object.SetActive(false);
        scene.Destroy(object);
    }

    Library& lib;
    const Document& doc;
    Scene& scene;
    std::vector<GameObject*> made;
    std::unordered_map<const ObjectPlan*, GameObject*> built;
    Pending later;
    std::vector<SetUpCheck> ownChecks;
    std::vector<SetUpCheck>& checks;
};

}  // namespace

GameObject& TemplateAsset::Build(Scene& scene, Transform* parent) const {
    return Builder(*library, Doc, scene).Build(Doc.Objects, parent);
}

TemplateAsset& Library::Load(const std::string& path, const std::string& referrer,
                             const std::string& place) {
    if (auto it = cache.find(path); it != cache.end()) return *it->second;
    const std::string file = FileOf(path);
    if (path.empty() || fs::path(path).is_absolute() || path.find("..") != std::string::npos) {
        throw AssetError(referrer.empty() ? file : referrer, place,
                         "\"" + path + "\" is not a template path inside the assets folder");
    }
    if (!fs::is_regular_file(file)) {
        throw AssetError(referrer.empty() ? file : referrer, place,
                         "template \"" + path + "\" not found (no file " + file + ")");
    }
    auto& slot = cache[path];
    slot = std::make_unique<TemplateAsset>(*this, path);
    TemplateAsset& asset = *slot;
    const size_t firstAdded = added.size();
    added.push_back(path);
    loading.push_back(path);
    try {
        asset.Doc = ReadDocument(*this, file);
        if (asset.Doc.Objects.size() != 1) {
            throw AssetError(file, "/objects",
                             "a template holds exactly one top-level object, found " +
                                 std::to_string(asset.Doc.Objects.size()));
        }
        asset.Ready = true;  // fields may refer back to this template: it is complete now
        CheckFields(*this, asset.Doc, asset.Doc.Objects);
    } catch (...) {
        // Templates loaded meanwhile may contain this one: they go too.
        loading.pop_back();
        for (size_t i = firstAdded; i < added.size(); ++i)
            cache.erase(added[i]);
        added.resize(firstAdded);
        throw;
    }
    loading.pop_back();
    return asset;
}

void Library::CheckNotInProgress(const TemplateAsset& asset, const std::string& file,
                                 const std::string& place) const {
    if (asset.Ready) return;
    std::string chain;
    auto start = std::find(loading.begin(), loading.end(), asset.Path());
    for (auto it = start; it != loading.end(); ++it)
        chain += *it + " -> ";
    throw AssetError(file, place, "template cycle: " + chain + asset.Path());
}

}  // namespace detail

// ---- Public entry points ----

fs::path DefaultAssetsRoot() {
    return CRUMB_ASSETS_DIR;
}

AssetLibrary::AssetLibrary(const ComponentRegistry& registry, fs::path root)
    : library(std::make_shared<detail::Library>(registry, std::move(root))) {}

AssetLibrary::~AssetLibrary() = default;

const fs::path& AssetLibrary::Root() const {
    return library->Root;
}

TemplateRef AssetLibrary::LoadTemplate(std::string_view resourcePath) {
    return library->RefTo(library->Load(std::string(resourcePath), "", ""));
}

void AssetLibrary::LoadScene(Scene& scene, const fs::path& file) {
    detail::Document doc = detail::ReadDocument(*library, file.string());
    detail::CheckFields(*library, doc, doc.Objects);
    scene.Service<Templates>().Use(*this);
    scene.BeginBatch();
    try {
        if (!doc.Objects.empty()) detail::Builder(*library, doc, scene).Build(doc.Objects, nullptr);
    } catch (...) {
        scene.EndBatch();
        throw;
    }
    scene.EndBatch();
    scene.Start();
}

void LoadScene(Scene& scene, const ComponentRegistry& registry, const fs::path& file,
               const fs::path& assetsRoot) {
    AssetLibrary(registry, assetsRoot).LoadScene(scene, file);
}

}  // namespace crumb
