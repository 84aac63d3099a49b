// The scene loader's reading of values: fields of every kind, and the references and calls
// between the objects of one file.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>

#include "engine/assets/SceneLoaderInternal.hpp"
#include "engine/assets/Templates.hpp"
#include "engine/scene/Excerpt.hpp"

namespace crumb {

namespace detail {

// Does not return, so callers carry on after it as if the check had passed. The place is copied
// into a string of its own because many callers pass a view of a temporary from PlaceUnder, which
// is gone once the throw unwinds.
void Fail(const ReadContext& context, std::string_view place, const std::string& problem) {
    throw AssetError(context.Doc.File, std::string(place), problem);
}

PooledString PlaceUnder(std::string_view place, std::string_view key) {
    PooledString under;
    // Reserves the exact final length, so the three appends cannot make the string grow: "a/b" and
    // "c" need 3 + 1 + 1 = 5 characters.
    under.reserve(place.size() + 1 + key.size());
    under.append(place).append("/").append(key);
    return under;
}

// Cursors and readers hold their JSON value as an opaque pointer, which keeps the JSON library
// out of the registry's header.
const Json& AsJson(const void* value) {
    // The cast is unchecked: the pointer must have been taken from a Json, as Element and Struct
    // do.
    return *static_cast<const Json*>(value);
}

std::string Found(const Json& value) {
    // Only plain values are quoted: a nested one may be huge or deep.
    if (value.is_array()) return "found an array of " + std::to_string(value.size()) + " items";
    if (value.is_object()) return "found an object";
    // Dumping the excerpt as JSON adds the quotes and escapes control characters, so a line break
    // in the value cannot split the message.
    if (value.is_string())
        return "found " + Json(Excerpt(value.get_ref<const std::string&>())).dump();
    // Only null, booleans and numbers are left here, and their dumps are short.
    return "found " + value.dump();
}

// A float field given 1e39 would hold infinity, which spreads NaN through whatever it touches,
// down to a pose saved over the good one; the file is refused instead.
double ReadInRange(const ReadContext& context, const Json& number, std::string_view place,
                   double limit, const char* type) {
    // Integers convert too, so 3 in the file is read as 3.0.
    const double value = number.get<double>();
    // The comparison is made in double, before any narrowing, and the limit itself is accepted.
    // For a float the limit is about 3.4e38, so 1e38 passes and 1e39 is refused.
    if (std::fabs(value) > limit) {
        std::ostringstream problem;
        problem << "the number " << number.dump() << " is out of the range of a " << type
                << " (at most " << limit << " either way)";
        Fail(context, place, problem.str());
    }
    return value;
}

const Json& ExpectNumber(const ReadContext& context, const Json& value, std::string_view place) {
    // Checked before get<double>, which would answer a string or boolean with the JSON library's
    // own exception and not an AssetError. Returning the value lets the check be nested in the
    // call that reads it.
    if (!value.is_number()) Fail(context, place, "expected a number, " + Found(value));
    return value;
}

// `number` must already be known to be a number: ReadFloats tests each item and
// ValueCursor::ReadFloat goes through ExpectNumber. The range check comes before the cast because
// converting a double beyond float's range is undefined behaviour.
float ReadFloat(const ReadContext& context, const Json& number, std::string_view place) {
    return static_cast<float>(
        ReadInRange(context, number, place, std::numeric_limits<float>::max(), "float"));
}

// The member `key` of `object`, null when absent; refused when it is not of the kind `is` tests.
const Json* Member(const ReadContext& context, const Json& object, std::string_view place,
                   const char* key, bool (Json::*is)() const noexcept, const char* what) {
    // On a value that is not an object, find gives end(), so the member would merely look absent.
    // Callers that need an object must check that first, as ReadCall does.
    auto it = object.find(key);
    if (it == object.end()) return nullptr;
    // A member written as null counts as present and is tested like any other, so with is_string
    // it is refused and not taken as absent.
    if (!((*it).*is)())
        Fail(context, PlaceUnder(place, key), std::string("expected ") + what + ", " + Found(*it));
    // The pointer leads into the document's JSON and holds only while that document lives
    // unchanged.
    return &*it;
}

const std::string& Required(const ReadContext& context, const Json& object, std::string_view place,
                            const char* key) {
    // A member of the wrong kind is refused inside Member, under the member's own place; an absent
    // one is refused below, under the object's place. An empty string passes.
    const Json* value = Member(context, object, place, key, &Json::is_string, "a string");
    if (!value) Fail(context, place, std::string("missing \"") + key + "\"");
    return value->get_ref<const std::string&>();
}

void CheckKeys(const ReadContext& context, const Json& object, std::string_view place,
               std::initializer_list<const char*> allowed) {
    // Members are looked up by name, so without this check a misspelt optional key would be
    // ignored silently: a call with "targt" would quietly go to the owner itself.
    for (const auto& [key, unused] : object.items()) {
        bool ok = false;
        for (const char* a : allowed)
            ok = ok || key == a;
        if (ok) continue;
        // The list of allowed keys is put together only for a refusal, so a good file pays nothing
        // for it.
        std::string list;
        for (const char* a : allowed)
            list += (list.empty() ? "" : ", ") + std::string(a);
        Fail(context, PlaceUnder(place, Excerpt(key)),
             "unknown key \"" + Excerpt(key) + "\" (expected " + list + ")");
    }
}

const ComponentType& ComponentTypeNamed(const ReadContext& context, std::string_view name,
                                        std::string_view place) {
    // Searches the library's own copy of the registry, which lives as long as the library does.
    const ComponentType* type = context.Lib.Registry.Find(name);
    if (!type) Fail(context, place, "unknown component type \"" + Excerpt(name) + "\"");
    return *type;
}

// Whether the object built from `plan` will have a component of `type`, its own or its
// template's.
bool WillHave(const ObjectPlan& plan, const ComponentType& type) {
    // Every entry in Components must have its type set. Entries without one occur among the
    // overrides, which are not looked at here.
    for (const ComponentEntry& c : plan.Components) {
        if (c.Type->Type == type.Type) return true;
    }
    // An entry that places a template stands for the root of the copy, so only the template's
    // first object counts, not the objects below it. If A's root itself places B, the recursion
    // tries the entry, A's root, then B's root. The template's document must hold at least one
    // object, as front() on an empty list is undefined.
    return plan.Nested && WillHave(*plan.Nested->Doc.Objects.front(), type);
}

}  // namespace detail

using detail::AsJson;
using detail::Json;

// ---- Values ----

void ValueCursor::Read(bool& out) const {
    // There is no conversion from other kinds: 0, 1 and "true" are refused.
    if (!AsJson(value).is_boolean())
        detail::Fail(*context, place, "expected true or false, " + detail::Found(AsJson(value)));
    out = AsJson(value).get<bool>();
}

namespace {
const std::string& StringOf(const detail::ReadContext& context, const detail::Json& value,
                            std::string_view place) {
    if (!value.is_string())
        detail::Fail(context, place, "expected a string, " + detail::Found(value));
    // A reference into the file's JSON, so nothing is copied until the caller stores it.
    return value.get_ref<const std::string&>();
}
}  // namespace

void ValueCursor::Read(std::string& out) const {
    out = StringOf(*context, AsJson(value), place);
}

void ValueCursor::Read(PooledString& out) const {
    const std::string& text = StringOf(*context, AsJson(value), place);
    // Copied by data and length because the two string types differ in allocator; the target can
    // reuse the memory it already has.
    out.assign(text.data(), text.size());
}

void ValueCursor::Read(Vector2& out) const {
    // The count must match exactly, so [1, 2, 3] is refused for a Vector2. A number out of range
    // is reported under its own index, such as "<place>/1". `out` is assigned only after every
    // item has been read, so a refusal leaves it as it was.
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
    // The file gives angles, not the four parts of a quaternion, so an array of four numbers is
    // refused here.
    auto f = detail::ReadFloats<3>(*context, AsJson(value), place,
                                   "Euler angles in degrees (an array of 3 numbers)");
    out = Quaternion::Euler(f[0], f[1], f[2]);
}

void ValueCursor::Read(Color& out) const {
    const Json& v = AsJson(value);
    const char* expected = "a colour ([r, g, b], [r, g, b, a] or \"#rrggbb\" / \"#rrggbbaa\")";
    if (v.is_string()) {
        // The string is parsed as a whole; an empty result means it is no colour, and the message
        // then lists every accepted form.
        auto parsed = ParseColor(v.get<std::string>());
        if (!parsed)
            detail::Fail(*context, place,
                         std::string("expected ") + expected + ", " + detail::Found(v));
        out = *parsed;
    } else if (v.is_array() && v.size() == 3) {
        auto f = detail::ReadFloats<3>(*context, v, place, expected);
        // Three numbers give an opaque colour: [1, 0, 0] becomes (1, 0, 0, 1).
        out = {f[0], f[1], f[2], 1.0f};
    } else {
        // Also the way out for everything that is no colour at all: a number, an object or an
        // array of two items fails the size test in ReadFloats, whose message then carries
        // `expected`.
        auto f = detail::ReadFloats<4>(*context, v, place, expected);
        out = {f[0], f[1], f[2], f[3]};
    }
}

int64_t ValueCursor::ReadInteger(int64_t min, int64_t max) const {
    const Json& v = AsJson(value);
    // The test is on how the number is written: 2 is an integer, while 2.0 and 2e0 are floating
    // point and refused.
    if (!v.is_number_integer())
        detail::Fail(*context, place, "expected an integer, " + detail::Found(v));
    const bool negative = v.is_number_unsigned() ? false : v.get<int64_t>() < 0;
    // Unsigned values are compared as unsigned first, because one above the int64_t maximum turns
    // negative when read as int64_t. 9223372036854775808 would come out as the lowest int64_t and
    // slip past the signed comparison with `max`.
    const bool tooBig = v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(max);
    // With the range [0, 255], 300 is caught by tooBig and -1 by the comparison with `min`.
    if (tooBig || (!negative && v.get<int64_t>() > max) || (negative && v.get<int64_t>() < min)) {
        detail::Fail(*context, place,
                     "integer out of range [" + std::to_string(min) + ", " + std::to_string(max) +
                         "], " + detail::Found(v));
    }
    return v.get<int64_t>();
}

float ValueCursor::ReadFloat() const {
    return detail::ReadFloat(*context, detail::ExpectNumber(*context, AsJson(value), place), place);
}

double ValueCursor::ReadDouble() const {
    return detail::ReadInRange(*context, detail::ExpectNumber(*context, AsJson(value), place),
                               place, std::numeric_limits<double>::max(), "double");
}

int64_t ValueCursor::ReadEnum(std::type_index type) const {
    // Looked up before the value is examined, so an enum missing from the registry is reported
    // whatever the file says.
    const EnumType* named = context->Lib.Registry.FindEnum(type);
    if (!named)
        detail::Fail(*context, place,
                     std::string("enum type ") + type.name() + " is not registered");
    const Json& v = AsJson(value);
    // Enums are written by name, matched exactly and with case. A number is refused even when it
    // equals one of the values; it falls through to the same message as an unknown name.
    if (v.is_string()) {
        for (const auto& [name, number] : named->Values)
            if (v.get_ref<const std::string&>() == name) return number;
    }
    std::string names;
    for (const auto& [name, number] : named->Values)
        names += (names.empty() ? "" : ", ") + name;
    detail::Fail(*context, place,
                 "expected a value of " + named->Name + " (" + names + "), " + detail::Found(v));
}

size_t ValueCursor::ArraySize() const {
    if (!AsJson(value).is_array())
        detail::Fail(*context, place, "expected an array, " + detail::Found(AsJson(value)));
    return AsJson(value).size();
}

ValueCursor ValueCursor::Element(size_t index) const {
    // The index is not checked: it must be below ArraySize(), which also makes sure that the value
    // is an array. The new cursor points into the same JSON, and item 2 of "<place>" is named
    // "<place>/2".
    return ValueCursor(*context, &AsJson(value)[index],
                       detail::PlaceUnder(place, std::to_string(index)));
}

FieldReader ValueCursor::Struct() const {
    if (!AsJson(value).is_object())
        detail::Fail(*context, place, "expected an object, " + detail::Found(AsJson(value)));
    // "this entry" takes the owner's part in the message of Finish: unknown field "x" of this
    // entry.
    return FieldReader(*context, value, place, "this entry");
}

void FieldReader::Finish() const {
    for (const auto& [key, unused] : AsJson(object).items()) {
        // Whatever is not in `known` by now is refused, so this must run after every field of the
        // type has been named; run earlier, it would reject good fields.
        if (std::find(known.begin(), known.end(), std::string_view(key)) != known.end()) continue;
        std::string list;
        for (const auto& name : known)
            list += (list.empty() ? "" : ", ") + std::string(name);
        detail::Fail(*context, detail::PlaceUnder(place, Excerpt(key)),
                     "unknown field \"" + Excerpt(key) + "\" of " + std::string(owner) +
                         (list.empty() ? " (it has no fields)" : " (fields: " + list + ")"));
    }
}

const void* FieldReader::Find(std::string_view name) const {
    auto it = AsJson(object).find(name);
    // Null means the field is absent. A field written as null still gives a pointer, which is how
    // ReadRef gets to see it and clear the reference.
    return it == AsJson(object).end() ? nullptr : &*it;
}

// ---- References within a file ----

namespace detail {

std::string PathOf(const ObjectPlan* object) {
    if (!object) return "/";
    std::string path;
    // Walks from the object up to the top, putting each name in front: for Top under Trunk the
    // path is "/Top", then "/Trunk/Top".
    for (; object; object = object->Parent)
        path = "/" + object->Name + path;
    return path;
}

const std::vector<std::unique_ptr<ObjectPlan>>& ChildrenOf(const Document& doc,
                                                           const ObjectPlan* object) {
    // Treating null as the top level lets FindChild search the file's own objects and an object's
    // children in the same way.
    return object ? object->Children : doc.Objects;
}

// The child named `segment` of `under` (the top level when null), or null; a name that two
// children share is refused.
const ObjectPlan* FindChild(const ReadContext& context, const Document& doc,
                            const ObjectPlan* under, std::string_view segment,
                            std::string_view path, std::string_view place) {
    const ObjectPlan* found = nullptr;
    // The loop goes on after a match in order to notice a second one. Siblings may share a name as
    // long as no path has to choose between them.
    for (const auto& child : ChildrenOf(doc, under)) {
        if (child->Name != segment) continue;
        if (found) {
            Fail(context, place,
                 "the path \"" + Excerpt(path) + "\" is ambiguous: two objects named \"" +
                     Excerpt(segment) + "\" under " + PathOf(under));
        }
        found = child.get();
    }
    return found;
}

const char* const InsideCopy = "; the objects inside a template copy cannot be referred to";

// Paths: "/A/B" starts at the file's top level, "A/B" at the object that holds the field;
// "." is that object and ".." goes up one level.
const ObjectPlan* ResolvePath(const ReadContext& context, std::string_view path,
                              std::string_view place) {
    // `at` is the object reached so far, and null together with `atTop` stands for the file's top
    // level. A relative path needs context.Owner to be set, because ".." reads the parent through
    // it.
    const ObjectPlan* at = path.starts_with('/') ? nullptr : context.Owner;
    bool atTop = path.starts_with('/');
    std::string_view rest = path;
    if (atTop) rest.remove_prefix(1);
    // Catches "" and "/", which leave nothing to walk.
    if (rest.empty()) Fail(context, place, "the path \"" + Excerpt(path) + "\" names no object");
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        // A last segment without a slash empties `rest` and ends the loop. "A/" therefore means
        // the same as "A", while "A//B" yields an empty segment and is refused.
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (segment.empty())
            Fail(context, place, "empty name in the path \"" + Excerpt(path) + "\"");
        if (segment == ".") continue;
        if (segment == "..") {
            if (atTop)
                Fail(context, place,
                     "the path \"" + Excerpt(path) + "\" goes above the file's top");
            // From /House/Door, "../Window" goes up to House and then finds Window below it;
            // "../../Lamp" goes up to the top level and looks for Lamp there.
            at = at->Parent;
            atTop = at == nullptr;
            continue;
        }
        const ObjectPlan* under = atTop ? nullptr : at;
        const ObjectPlan* found = FindChild(context, context.Doc, under, segment, path, place);
        if (!found) {
            // Objects that come from a template are not among the children of the entry that
            // places it, so a path into a copy ends here, and the message adds the reason.
            Fail(context, place,
                 "no object \"" + Excerpt(segment) + "\" under " + PathOf(under) + " (path \"" +
                     Excerpt(path) + "\")" + (under && under->Nested ? InsideCopy : ""));
        }
        at = found;
        atTop = false;
    }
    // Paths such as "/." or ".." from a top-level object end at the top, which is no object.
    // Refusing them means that callers can use the result without a null test.
    if (atTop) Fail(context, place, "the path \"" + Excerpt(path) + "\" names no object");
    return at;
}

// An override's path goes down from the root of a template copy: "." or "Trunk/Top".
const ObjectPlan* ResolveInCopy(const ReadContext& context, const TemplateAsset& copy,
                                const std::string& path, const std::string& place) {
    // The root is the starting point and is not named in the path: "Trunk/Top" looks for Trunk
    // among its children, and "" or "." gives the root itself. The result belongs to the
    // template's document, which all its copies share.
    const ObjectPlan* at = copy.Doc.Objects.front().get();
    std::string_view rest = path;
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (segment == ".") continue;
        // A leading slash gives an empty first segment and is refused here. So is any "..", even
        // in "Trunk/..", which would not leave the copy.
        if (segment.empty() || segment == "..") {
            Fail(context, place,
                 "the path \"" + Excerpt(path) +
                     "\" does not go down from the root of the copy of " + copy.Path() +
                     " (write \".\" or child names such as \"Trunk/Top\")");
        }
        // Searches the template's document, while `context` still names the file that holds the
        // override, so that file is the one blamed.
        const ObjectPlan* found = FindChild(context, copy.Doc, at, segment, path, place);
        if (!found) {
            Fail(context, place,
                 "no object \"" + Excerpt(segment) + "\" under " + PathOf(at) + " in template " +
                     copy.Path() + " (path \"" + Excerpt(path) + "\")" +
                     (at->Nested ? InsideCopy : ""));
        }
        at = found;
    }
    return at;
}

const MethodInfo& MethodNamed(const ReadContext& context, const ComponentType& type,
                              std::string_view name, std::string_view place) {
    // The list of method names below is built only when the lookup fails.
    if (const MethodInfo* method = type.FindMethod(name)) return *method;
    std::string names;
    for (const MethodInfo& m : type.Methods)
        names += (names.empty() ? "" : ", ") + m.Name;
    Fail(context, place,
         type.Name + " has no method \"" + Excerpt(name) + "\" that files may call" +
             (names.empty() ? " (it has none)" : " (methods: " + names + ")"));
}

// The call's argument, read into the value the call keeps; null for a method without one.
// `method` is only named in messages: it is spelt out only when the file is refused.
std::shared_ptr<void> ReadArgument(ReadContext& context, const Json& call,
                                   const ComponentType& type, std::string_view method,
                                   const MethodInfo& info, std::string_view place) {
    auto argument = call.find("argument");
    const bool given = argument != call.end();
    // Settles the usual case first; what remains is an argument that is missing, one that is not
    // wanted, or none on either side, which gives null. An "argument" written as null counts as
    // given and is passed to the reader.
    if (info.ReadArgument && given)
        return info.ReadArgument(ValueCursor(context, &*argument, PlaceUnder(place, "argument")));
    const std::string name = type.Name + "." + std::string(method);
    if (info.ReadArgument) {
        Fail(context, place,
             "missing \"argument\": " + name + " takes one (" +
                 info.DescribeArgument(context.Lib.Registry) + ")");
    }
    if (given) Fail(context, PlaceUnder(place, "argument"), name + " takes no argument");
    return nullptr;
}

// Places and names are views of the file's text or pooled: the calls of a template's buttons
// are read again with every copy built in play.
CallFixup ReadCall(ReadContext& context, const Json& call, PooledString place) {
    if (!call.is_object()) Fail(context, place, "expected an object, " + Found(call));
    CheckKeys(context, call, place, {"target", "component", "method", "argument"});
    const Json* target = Member(context, call, place, "target", &Json::is_string, "a string");
    // Without a "target" the call goes to the object that holds the field, as if "." had been
    // written.
    const ObjectPlan* object = target ? ResolvePath(context, target->get_ref<const std::string&>(),
                                                    PlaceUnder(place, "target"))
                                      : ResolvePath(context, ".", place);
    const ComponentType& type = ComponentTypeNamed(
        context, Required(context, call, place, "component"), PlaceUnder(place, "component"));
    // Asks the plan and not a live object, because the target may not have been built yet when the
    // call is read.
    if (!WillHave(*object, type)) {
        Fail(context, PlaceUnder(place, "component"),
             "the object " + PathOf(object) + " has no " + type.Name + " component");
    }
    const std::string& name = Required(context, call, place, "method");
    const MethodInfo& method = MethodNamed(context, type, name, PlaceUnder(place, "method"));
    auto argument = ReadArgument(context, call, type, name, method, place);
    // The event is left null for ReadCalls to fill in. Object, type and method are plain pointers,
    // so the documents and the registry must outlive the fix-up.
    return {nullptr, object, &type, &method, std::move(argument), std::move(place)};
}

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
    // The path is resolved even when nothing will be stored, so a bad path is refused during the
    // check as well.
    const detail::ObjectPlan* object =
        detail::ResolvePath(*context, v.get_ref<const std::string&>(), place);
    // The object may not exist yet, so only its plan is noted. `ref` is kept as a raw address:
    // whatever holds the reference must not move before the fix-up is applied.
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
    // The list replaces the calls already there, so an override does not add to those of its
    // template, and an empty list removes them all.
    out.Clear();
    for (size_t i = 0; i < list.size(); ++i) {
        // Room for any index: a 64-bit size_t has at most 20 digits. to_chars writes no
        // terminator, so the view ends at written.ptr.
        char index[24];
        const auto written = std::to_chars(index, index + sizeof index, i);
        detail::CallFixup call = detail::ReadCall(
            *context, list[i], detail::PlaceUnder(place, std::string_view(index, written.ptr)));
        // The event's address is kept until the fix-ups run, so the component that holds it must
        // stay where it is. Without a Pending the call has been checked and is then dropped.
        call.Calls = &out;
        if (context->Later) context->Later->Calls.push_back(std::move(call));
    }
}

void ValueCursor::Read(TemplateRef& out) const {
    const Json& v = AsJson(value);
    if (v.is_null()) {
        // Unlike a reference to an object, this is written at once, even during a check, since a
        // template does not depend on the objects of the file.
        out = TemplateRef();
        return;
    }
    if (!v.is_string()) {
        detail::Fail(*context, place,
                     "expected a template path such as \"Builds/House\", " + detail::Found(v));
    }
    detail::Library& lib = context->Lib;
    // Reading the field loads the template if it is not cached yet, so a missing or bad template
    // file already fails here, with this file passed as the referrer. The reference shares
    // ownership of the whole library, which keeps the template alive for as long as the reference
    // is held.
    out = lib.RefTo(lib.Load(v.get_ref<const std::string&>(), context->Doc.File, place));
}

}  // namespace crumb
