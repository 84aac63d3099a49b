/*
 * Feeds broken scene and template files to the loader and checks that each is refused with an
 * AssetError naming the file, the place in it and the problem. The table keeps input and expected
 * answer together, and the small string builders above it wrap a fragment in a full file, so that
 * a case shows little more than its broken part. One test walks the table: it writes the files of
 * a case, loads, and compares the caught error. A second test loads a scene that fails at a late
 * check and looks at what is left in the scene.
 */
#include <gtest/gtest.h>

#include "engine/assets/SceneLoader.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/TestComponents.hpp"

namespace crumb::test {
namespace {

// The table fills these members by position. Four strings follow each other from Load on, so two
// swapped values still compile and only show up as a puzzling mismatch in the test.
struct BadFile {
    const char* Label;
    // Empty for the missing scene file case, where the absence is the input. Template files end in
    // .json here, though scenes and Load name them without it: Builds/Bad.json is loaded as
    // Builds/Bad.
    std::vector<std::pair<std::string, std::string>> Files;  // relative path, text
    std::string Load;  // a scene file, or "template:" and a resource path
    // Differs from Load when the fault lies deeper. Loading s.json, whose prefab field names
    // Builds/Bad, must blame Builds/Bad.json, and the cycle Loop/A -> Loop/B -> Loop/A is blamed
    // on Loop/B.json, which holds the entry that closes it.
    std::string File;  // the file the message names, relative to the assets root
    // Compared whole. It is empty when the file as a whole is at fault, line:column counted from 1
    // when the text cannot be read into values, and otherwise a slash path of keys and zero-based
    // indexes. For 3:18, the third line of the syntax error case has its first comma in column 17
    // and the second, unexpected one in column 18.
    std::string Place;
    // Matched anywhere in the message, so a case may stop part-way through a long list of fields.
    // An empty text would match any message and check nothing.
    std::string Problem;  // a part of the problem's text
};

// One object holding an Everything with the given fields.
std::string WithFields(const std::string& fields) {
    // The fragment goes in unescaped, so it has to be JSON itself, normally a whole object. It
    // becomes the fields of the first component of the first object, and a fault in it is
    // therefore placed under Fields.
    return R"({"objects": [{"name": "A", "components": [{"type": "Everything", "fields": )" +
           fields + "}]}]}";
}

// Has to stay above Calls and Cases: namespace-scope variables in one source file are initialised
// in the order of their definitions, and both read this string while they are built.
const std::string Fields = "/objects/0/components/0/fields";

// A Caller on "A" with the given calls, beside "B" with a Marker.
std::string WithCalls(const std::string& calls) {
    // A stays at index 0 so that Calls points into its Caller. B gives the cases a target that
    // exists but has no Caller: a call of Poke on /B must fail at the component, not at the
    // target.
    return R"({"objects": [{"name": "A", "components": [{"type": "Caller", "fields": {"onPoke": )" +
           calls + R"(}}]}, {"name": "B", "components": [{"type": "Marker"}]}]})";
}

// Comes to /objects/0/components/0/fields/onPoke. A case adds the index of the call and the key at
// fault, as in /0/method, or only /0 when a key is missing, since there is no value to point at.
const std::string Calls = Fields + "/onPoke";

// The tree that the override cases place: Oak (Marker 1) / Trunk / Top (Marker 10).
const std::pair<std::string, std::string> Oak = {
    "Trees/Oak.json",
    R"({"objects": [{"name": "Oak", "components": [{"type": "Marker", "fields": {"id": 1}}],
      "children": [{"name": "Trunk", "children": [{"name": "Top", "components": [{"type": "Marker"}]}]}]}]})"};

// A scene that places Trees/Oak with the given overrides, beside "Plain" with no components.
std::string PlacingOak(const std::string& overrides) {
    // The placed entry has no name of its own, so messages call the copy /Oak after the template's
    // root. Plain is there for the path ../Plain: that object exists, so the refusal must come
    // from the path leaving the copy and not from a failed search.
    return R"({"objects": [{"template": "Trees/Oak", "overrides": )" + overrides +
           R"(}, {"name": "Plain"}]})";
}

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// Opens depth objects, each inside the children of the one before, then closes them in turn; the
// innermost has an empty children list. The nesting case asks for 300 and expects the refusal
// after 201 steps of /children/0: the top object counts as depth 0, so 200 steps down are still
// accepted.
std::string DeepObjects(int depth) {
    return R"({"objects": [)" + Repeat(R"({"name": "A", "children": [)", depth) +
           Repeat("]}", depth) + "]}";
}

// Numbers fail at two stages. 1e999 exceeds a double (about 1.8e308), so reading the text fails
// and the place is 2:30, where its first digit stands. 1e39 fits a double but not a float (about
// 3.4e38), so it is refused at its field, with a slash path. Long input is cut in messages: 5000
// characters are quoted as 60 and three dots, and in the long path case the slash counts too,
// leaving 59 p's in the quoted path.
const std::vector<BadFile> Cases = {
    {"syntax error",
     {{"s.json", "{\n  \"objects\": [\n    {\"name\": \"A\",, }\n  ]\n}"}},
     "s.json",
     "s.json",
     "3:18",
     "JSON syntax error"},
    {"number too large for a double",
     {{"s.json",
       "{\"objects\": [{\"name\": \"A\",\n  \"transform\": {\"position\": [1e999, 0, 0]}}]}"}},
     "s.json",
     "s.json",
     "2:30",
     "the number 1e999 is too large for any field"},
    {"not an object",
     {{"s.json", "[1, 2]"}},
     "s.json",
     "s.json",
     "",
     "expected an object with \"objects\", found an array of 2 items"},
    {"missing objects", {{"s.json", "{}"}}, "s.json", "s.json", "", "missing \"objects\""},
    {"unknown key",
     {{"s.json", R"({"objects": [{"name": "A", "compnents": []}]})"}},
     "s.json",
     "s.json",
     "/objects/0/compnents",
     "unknown key \"compnents\""},
    {"missing name",
     {{"s.json", R"({"objects": [{"tag": "x"}]})"}},
     "s.json",
     "s.json",
     "/objects/0",
     "missing \"name\""},
    {"components not a list",
     {{"s.json", R"({"objects": [{"name": "A", "components": {}}]})"}},
     "s.json",
     "s.json",
     "/objects/0/components",
     "expected an array, found an object"},
    {"unknown component type",
     {{"s.json",
       R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Nope"}]}]}]})"}},
     "s.json",
     "s.json",
     "/objects/0/children/0/components/0/type",
     "unknown component type \"Nope\""},
    {"unknown field",
     {{"s.json", WithFields(R"({"sped": 1})")}},
     "s.json",
     "s.json",
     Fields + "/sped",
     "unknown field \"sped\" of Everything (fields: count, level, speed"},
    {"field of a type without fields",
     {{"s.json",
       R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "fields": {"x": 1}}]}]})"}},
     "s.json",
     "s.json",
     Fields + "/x",
     "unknown field \"x\" of Recorder (it has no fields)"},
    {"string for a number",
     {{"s.json", WithFields(R"({"speed": "fast"})")}},
     "s.json",
     "s.json",
     Fields + "/speed",
     "expected a number, found \"fast\""},
    {"fraction for an integer",
     {{"s.json", WithFields(R"({"count": 1.5})")}},
     "s.json",
     "s.json",
     Fields + "/count",
     "expected an integer, found 1.5"},
    {"integer out of range",
     {{"s.json", WithFields(R"({"level": 300})")}},
     "s.json",
     "s.json",
     Fields + "/level",
     "integer out of range [0, 255], found 300"},
    // A number its field cannot hold would come out as infinity, or wrapped round.
    {"float overflow",
     {{"s.json", WithFields(R"({"speed": 1e39})")}},
     "s.json",
     "s.json",
     Fields + "/speed",
     "the number 1e+39 is out of the range of a float"},
    {"number beyond any field",
     {{"s.json",
       "{\"objects\": [{\"name\": \"A\",\n \"components\": [{\"type\": \"Everything\", "
       "\"fields\": {\"speed\": -1e400}}]}]}"}},
     "s.json",
     "s.json",
     "2:60",
     "the number -1e400 is too large for any field"},
    {"vector element overflow",
     {{"s.json", WithFields(R"({"v3": [0, -4e38, 0]})")}},
     "s.json",
     "s.json",
     Fields + "/v3/1",
     "out of the range of a float"},
    {"position overflow",
     {{"s.json", R"({"objects": [{"name": "A", "transform": {"position": [1e39, 0, 0]}}]})"}},
     "s.json",
     "s.json",
     "/objects/0/transform/position/0",
     "out of the range of a float"},
    {"int32 overflow",
     {{"s.json", WithFields(R"({"count": 2147483648})")}},
     "s.json",
     "s.json",
     Fields + "/count",
     "integer out of range [-2147483648, 2147483647], found 2147483648"},
    // A huge mistyped value is quoted by its start only.
    {"long string for a number",
     {{"s.json", WithFields(R"({"speed": ")" + std::string(5000, 'x') + "\"}")}},
     "s.json",
     "s.json",
     Fields + "/speed",
     "expected a number, found \"" + std::string(60, 'x') + "...\""},
    {"long unknown type",
     {{"s.json", R"({"objects": [{"name": "A", "components": [{"type": ")" +
                     std::string(5000, 'T') + R"("}]}]})"}},
     "s.json",
     "s.json",
     "/objects/0/components/0/type",
     "unknown component type \"" + std::string(60, 'T') + "...\""},
    {"long unknown field",
     {{"s.json", WithFields(R"({")" + std::string(5000, 'f') + R"(": 1})")}},
     "s.json",
     "s.json",
     Fields + "/" + std::string(60, 'f') + "...",
     "unknown field \"" + std::string(60, 'f') + "...\" of Everything"},
    {"long path",
     {{"s.json", WithFields(R"({"object": "/)" + std::string(5000, 'p') + "\"}")}},
     "s.json",
     "s.json",
     Fields + "/object",
     "no object \"" + std::string(60, 'p') + "...\" under / (path \"/" + std::string(59, 'p') +
         "...\")"},
    {"number for a bool",
     {{"s.json", WithFields(R"({"flag": 1})")}},
     "s.json",
     "s.json",
     Fields + "/flag",
     "expected true or false, found 1"},
    {"unknown enum value",
     {{"s.json", WithFields(R"({"size": "Huge"})")}},
     "s.json",
     "s.json",
     Fields + "/size",
     "expected a value of Size (Small, Medium, Big), found \"Huge\""},
    {"short vector",
     {{"s.json", WithFields(R"({"v3": [1, 2]})")}},
     "s.json",
     "s.json",
     Fields + "/v3",
     "expected an array of 3 numbers, found an array of 2 items"},
    {"bad colour",
     {{"s.json", WithFields(R"({"tint": "#12"})")}},
     "s.json",
     "s.json",
     Fields + "/tint",
     "expected a colour"},
    {"signed colour digits",
     {{"s.json", WithFields(R"({"tint": "#-1FFFF"})")}},
     "s.json",
     "s.json",
     Fields + "/tint",
     "expected a colour ([r, g, b], [r, g, b, a] or \"#rrggbb\" / \"#rrggbbaa\"), found "
     "\"#-1FFFF\""},
    {"bad list element",
     {{"s.json", WithFields(R"({"ints": [1, "two"]})")}},
     "s.json",
     "s.json",
     Fields + "/ints/1",
     "expected an integer, found \"two\""},
    {"unknown struct field",
     {{"s.json", WithFields(R"({"prices": [{"item": "Wheat", "cost": 3}]})")}},
     "s.json",
     "s.json",
     Fields + "/prices/0/cost",
     "unknown field \"cost\" of this entry (fields: item, amount)"},
    {"dangling reference",
     {{"s.json", WithFields(R"({"object": "/Nobody"})")}},
     "s.json",
     "s.json",
     Fields + "/object",
     "no object \"Nobody\" under / (path \"/Nobody\")"},
    {"dangling relative reference",
     {{"s.json", WithFields(R"({"transforms": ["Child"]})")}},
     "s.json",
     "s.json",
     Fields + "/transforms/0",
     "no object \"Child\" under /A"},
    {"reference above the top",
     {{"s.json", WithFields(R"({"object": "../.."})")}},
     "s.json",
     "s.json",
     Fields + "/object",
     "goes above the file's top"},
    {"ambiguous reference",
     {{"s.json",
       R"({"objects": [{"name": "A", "components": [{"type": "Everything", "fields": {"object": "/B"}}]},
                    {"name": "B"}, {"name": "B"}]})"}},
     "s.json",
     "s.json",
     Fields + "/object",
     "ambiguous: two objects named \"B\" under /"},
    {"reference to a missing component",
     {{"s.json", WithFields(R"({"marker": "/A"})")}},
     "s.json",
     "s.json",
     Fields + "/marker",
     "the object /A has no Marker component"},
    {"missing template in a field",
     {{"s.json", WithFields(R"({"prefab": "Builds/Nope"})")}},
     "s.json",
     "s.json",
     Fields + "/prefab",
     "template \"Builds/Nope\" not found"},
    {"template path outside the assets",
     {{"s.json", WithFields(R"({"prefab": "../secret"})")}},
     "s.json",
     "s.json",
     Fields + "/prefab",
     "is not a template path inside the assets folder"},
    {"reference into a template copy",
     {{"Builds/House.json", R"({"objects": [{"name": "House", "children": [{"name": "Door"}]}]})"},
      {"s.json", R"({"objects": [{"template": "Builds/House", "components": [
         {"type": "Everything", "fields": {"object": "Door"}}]}]})"}},
     "s.json",
     "s.json",
     Fields + "/object",
     "no object \"Door\" under /House (path \"Door\"); the objects inside a template copy"},
    {"missing template entry",
     {{"s.json", R"({"objects": [{"template": "Builds/Nope"}]})"}},
     "s.json",
     "s.json",
     "/objects/0/template",
     "template \"Builds/Nope\" not found"},
    {"bad field inside a template",
     {{"Builds/Bad.json", WithFields(R"({"speed": true})")},
      {"s.json", WithFields(R"({"prefab": "Builds/Bad"})")}},
     "s.json",
     "Builds/Bad.json",
     Fields + "/speed",
     "expected a number, found true"},
    {"bad field of a template, found at load",
     {{"Builds/Bad.json", WithFields(R"({"marker": "/Nobody"})")}},
     "template:Builds/Bad",
     "Builds/Bad.json",
     Fields + "/marker",
     "no object \"Nobody\""},
    {"template with two roots",
     {{"Builds/Two.json", R"({"objects": [{"name": "A"}, {"name": "B"}]})"}},
     "template:Builds/Two",
     "Builds/Two.json",
     "/objects",
     "a template holds exactly one top-level object, found 2"},
    {"template cycle",
     {{"Loop/A.json", R"({"objects": [{"name": "A", "children": [{"template": "Loop/B"}]}]})"},
      {"Loop/B.json", R"({"objects": [{"name": "B", "children": [{"template": "Loop/A"}]}]})"}},
     "template:Loop/A",
     "Loop/B.json",
     "/objects/0/children/0/template",
     "template cycle: Loop/A -> Loop/B -> Loop/A"},
    {"template containing itself",
     {{"Loop/Self.json",
       R"({"objects": [{"name": "S", "children": [{"template": "Loop/Self"}]}]})"}},
     "template:Loop/Self",
     "Loop/Self.json",
     "/objects/0/children/0/template",
     "template cycle: Loop/Self -> Loop/Self"},
    {"deeply nested value",
     {{"s.json",
       WithFields(R"({"count": )" + std::string(100000, '[') + std::string(100000, ']') + "}")}},
     "s.json",
     "s.json",
     Fields + "/count",
     "expected an integer, found an array of 1 items"},
    {"deeply nested objects",
     {{"s.json", DeepObjects(300)}},
     "s.json",
     "s.json",
     "/objects/0" + Repeat("/children/0", 201),
     "objects nested deeper than 200"},
    {"missing scene file",
     {},
     "none.json",
     "none.json",
     "",
     "cannot open the file: No such file or directory"},

    {"calls not a list",
     {{"s.json", WithCalls("{}")}},
     "s.json",
     "s.json",
     Calls,
     "expected a list of calls"},
    {"call of an unknown method",
     {{"s.json", WithCalls(R"([{"target": "/A", "component": "Caller", "method": "Pok"}])")}},
     "s.json",
     "s.json",
     Calls + "/0/method",
     "Caller has no method \"Pok\" that files may call (methods: Poke, Buy)"},
    {"call of a type without methods",
     {{"s.json", WithCalls(R"([{"target": "/B", "component": "Marker", "method": "Id"}])")}},
     "s.json",
     "s.json",
     Calls + "/0/method",
     "Marker has no method \"Id\" that files may call (it has none)"},
    {"call on an object without the component",
     {{"s.json", WithCalls(R"([{"target": "/B", "component": "Caller", "method": "Poke"}])")}},
     "s.json",
     "s.json",
     Calls + "/0/component",
     "the object /B has no Caller component"},
    {"call of an unknown component type",
     {{"s.json", WithCalls(R"([{"component": "Oven", "method": "Cook"}])")}},
     "s.json",
     "s.json",
     Calls + "/0/component",
     "unknown component type \"Oven\""},
    {"call to a missing object",
     {{"s.json", WithCalls(R"([{"target": "../Oven", "component": "Caller", "method": "Poke"}])")}},
     "s.json",
     "s.json",
     Calls + "/0/target",
     "no object \"Oven\" under / (path \"../Oven\")"},
    {"call without a method",
     {{"s.json", WithCalls(R"([{"component": "Caller"}])")}},
     "s.json",
     "s.json",
     Calls + "/0",
     "missing \"method\""},
    {"call with an unknown key",
     {{"s.json", WithCalls(R"([{"component": "Caller", "method": "Poke", "args": 1}])")}},
     "s.json",
     "s.json",
     Calls + "/0/args",
     "unknown key \"args\" (expected target, component, method, argument)"},
    {"call without the argument its method takes",
     {{"s.json", WithCalls(R"([{"component": "Caller", "method": "Buy"}])")}},
     "s.json",
     "s.json",
     Calls + "/0",
     "missing \"argument\": Caller.Buy takes one (struct {item: string, amount: int, to: "
     "reference to Transform})"},
    {"argument for a method without one",
     {{"s.json", WithCalls(R"([{"component": "Caller", "method": "Poke", "argument": 3}])")}},
     "s.json",
     "s.json",
     Calls + "/0/argument",
     "Caller.Poke takes no argument"},
    {"argument field of the wrong kind",
     {{"s.json",
       WithCalls(R"([{"component": "Caller", "method": "Buy", "argument": {"amount": "lots"}}])")}},
     "s.json",
     "s.json",
     Calls + "/0/argument/amount",
     "expected an integer, found \"lots\""},
    {"argument with an unknown field",
     {{"s.json",
       WithCalls(R"([{"component": "Caller", "method": "Buy", "argument": {"itme": "Bread"}}])")}},
     "s.json",
     "s.json",
     Calls + "/0/argument/itme",
     "unknown field \"itme\" of this entry (fields: item, amount, to)"},
    {"argument referring to a missing object",
     {{"s.json",
       WithCalls(R"([{"component": "Caller", "method": "Buy", "argument": {"to": "/Tray"}}])")}},
     "s.json",
     "s.json",
     Calls + "/0/argument/to",
     "no object \"Tray\" under /"},
    {"bad call in a template, at its load",
     {{"Ui/Panel.json",
       R"({"objects": [{"name": "Panel", "components": [{"type": "Caller", "fields": {"onPoke":
           [{"target": "Close", "component": "Caller", "method": "Poke"}]}}],
           "children": [{"name": "Close"}]}]})"}},
     "template:Ui/Panel",
     "Ui/Panel.json",
     Calls + "/0/component",
     "the object /Panel/Close has no Caller component"},

    {"overrides on an entry without a template",
     {{"s.json", R"({"objects": [{"name": "A", "overrides": []}]})"}},
     "s.json",
     "s.json",
     "/objects/0/overrides",
     "this entry places no template"},
    {"override of a missing object",
     {Oak, {"s.json", PlacingOak(R"([{"path": "Trunk/Tip", "component": "Marker"}])")}},
     "s.json",
     "s.json",
     "/objects/0/overrides/0/path",
     "no object \"Tip\" under /Oak/Trunk in template Trees/Oak (path \"Trunk/Tip\")"},
    {"override path leaving the copy",
     {Oak, {"s.json", PlacingOak(R"([{"path": "../Plain", "component": "Marker"}])")}},
     "s.json",
     "s.json",
     "/objects/0/overrides/0/path",
     "the path \"../Plain\" does not go down from the root of the copy of Trees/Oak"},
    {"override of a component the object lacks",
     {Oak, {"s.json", PlacingOak(R"([{"path": "Trunk", "component": "Marker"}])")}},
     "s.json",
     "s.json",
     "/objects/0/overrides/0/component",
     "the object /Oak/Trunk of template Trees/Oak has no Marker component"},
    {"override of an unknown component type",
     {Oak, {"s.json", PlacingOak(R"([{"component": "Tree"}])")}},
     "s.json",
     "s.json",
     "/objects/0/overrides/0/component",
     "unknown component type \"Tree\""},
    {"override without a component",
     {Oak, {"s.json", PlacingOak(R"([{"path": "."}])")}},
     "s.json",
     "s.json",
     "/objects/0/overrides/0",
     "missing \"component\""},
    {"override field of the wrong kind",
     {Oak,
      {"s.json",
       PlacingOak(R"([{"path": "Trunk/Top", "component": "Marker", "fields": {"id": "ten"}}])")}},
     "s.json",
     "s.json",
     "/objects/0/overrides/0/fields/id",
     "expected an integer, found \"ten\""},
    {"override of an unknown field",
     {Oak, {"s.json", PlacingOak(R"([{"component": "Marker", "fields": {"ID": 2}}])")}},
     "s.json",
     "s.json",
     "/objects/0/overrides/0/fields/ID",
     "unknown field \"ID\" of Marker (fields: id)"},
    {"override reference to an object without the component",
     {{"Trees/Pear.json",
       R"({"objects": [{"name": "Pear", "components": [{"type": "Everything"}]}]})"},
      {"s.json", R"({"objects": [{"template": "Trees/Pear", "overrides": [
          {"component": "Everything", "fields": {"marker": "/Plain"}}]}, {"name": "Plain"}]})"}},
     "s.json",
     "s.json",
     "/objects/0/overrides/0/fields/marker",
     "the object /Plain has no Marker component"},
    {"set-up checked after the overrides",
     {{"Turret.json", R"({"objects": [{"name": "Turret", "components": [{"type": "Aimed"}]}]})"},
      {"s.json", R"({"objects": [{"template": "Turret", "overrides": [
          {"component": "Aimed", "fields": {"target": null}}]}]})"}},
     "s.json",
     "Turret.json",
     "/objects/0/components/0",
     "the Aimed of /Turret has no target"},
    {"override in a template, at its load",
     {Oak, {"Orchard.json", R"({"objects": [{"name": "Orchard", "children": [
          {"template": "Trees/Oak", "overrides": [{"path": "Top", "component": "Marker"}]}]}]})"}},
     "template:Orchard",
     "Orchard.json",
     "/objects/0/children/0/overrides/0/path",
     "no object \"Top\" under /Oak in template Trees/Oak"},
};

// Gives one spelling to paths that differ only in form, such as a/./b and a/b. It works on the
// text alone and never asks the file system, so it also serves for none.json, which does not
// exist.
std::string Normal(const std::filesystem::path& path) {
    return path.lexically_normal().string();
}

// The checks are non-fatal, so one mismatch does not hide the cases after it. An exception of a
// type other than AssetError is not caught here and would end the walk with the remaining cases
// not run.
TEST(BadFilesTest, EachIsRefusedWithFilePlaceAndProblem) {
    for (const BadFile& c : Cases) {
        // Adds the label to failures reported until the end of this iteration; without it they
        // would show only the shared line below and not the case.
        SCOPED_TRACE(c.Label);
        TempFolder files;
        for (const auto& [path, text] : c.Files)
            files.Write(path, text);
        Scene scene;
        try {
            if (c.Load.starts_with("template:")) {
                // Dropping the nine characters of the prefix turns template:Loop/A into Loop/A.
                // The library is a temporary that has loaded nothing yet, and its result is thrown
                // away; only the exception counts.
                AssetLibrary(TestRegistry(), files.Path()).LoadTemplate(c.Load.substr(9));
            } else {
                // The scene's path and the assets root are passed separately, because template
                // names inside the scene are looked up from the root: Trees/Oak means
                // Trees/Oak.json under it.
                LoadScene(scene, TestRegistry(), files.Path() / c.Load, files.Path());
            }
            // Reached only if the load returned normally. Without this line a file that is wrongly
            // accepted would pass in silence, as the other checks sit in the handler.
            ADD_FAILURE() << "loaded without an error";
        } catch (const AssetError& e) {
            EXPECT_EQ(Normal(e.File()), Normal(files.Path() / c.File));
            EXPECT_EQ(e.Place(), c.Place);
            EXPECT_NE(e.Problem().find(c.Problem), std::string::npos) << e.Problem();
            // Has to hold for the 5000-character values and for the value nested 100000 arrays
            // deep, whose message describes only the outer array. Code that quotes input in a
            // message must shorten it to stay under this.
            EXPECT_LT(e.Problem().size(), 400u) << e.Problem();
            // Searches for the path as the error spells it, not normalised, so that a reader who
            // sees only what() still learns the file.
            EXPECT_NE(std::string(e.what()).find(e.File()), std::string::npos);
        }
    }
}

// The marker of B names /A, which exists but holds a Recorder and no Marker, so a loader that
// looked only for missing objects would accept this scene.
TEST(BadFilesTest, FailedLoadLeavesNothingCreatedOrActive) {
    TempFolder files;
    // Every field checks out; only the last reference turns out to have the wrong kind of target.
    auto file = files.Write("s.json", R"({"objects": [
      {"name": "A", "components": [{"type": "Recorder"}], "children": [{"name": "Child", "components": [{"type": "Recorder"}]}]},
      {"name": "B", "components": [{"type": "Recorder"}, {"type": "Everything", "fields": {"marker": "/A"}}]}]})");
    // The log is reached through a static call and so is shared with other tests; entries they
    // left in it would spoil the check for emptiness at the end.
    Recorder::Log().clear();
    Scene scene;
    EXPECT_THROW(LoadScene(scene, TestRegistry(), file, files.Path()), AssetError);
    // Objects may still be in the scene at this point, but no root may be active. With no roots
    // left the loop checks nothing, which is an accepted outcome too.
    for (Transform* root : scene.Roots())
        EXPECT_FALSE(root->GetGameObject().ActiveInHierarchy()) << root->GetGameObject().Name();
    // Gives the scene a frame in which to clear away what the failed load left, and gives anything
    // wrongly left alive the chance to run and be logged. The count and the log are therefore
    // checked after it.
    scene.RunFrame(1 / 60.0f);
    EXPECT_EQ(scene.ObjectCount(), 0u);
    // The Recorders on A, Child and B may not have logged anything, neither while loading nor
    // during the frame.
    EXPECT_TRUE(Recorder::Log().empty());
}

}  // namespace
}  // namespace crumb::test
