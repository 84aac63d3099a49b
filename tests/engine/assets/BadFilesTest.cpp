#include <gtest/gtest.h>

#include "engine/assets/SceneLoader.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/TestComponents.hpp"

namespace crumb::test {
namespace {

struct BadFile {
    const char* Label;
    std::vector<std::pair<std::string, std::string>> Files;  // relative path, text
    std::string Load;  // a scene file, or "template:" and a resource path
    std::string File;  // the file the message names, relative to the assets root
    std::string Place;
    std::string Problem;  // a part of the problem's text
};

// One object holding an Everything with the given fields.
std::string WithFields(const std::string& fields) {
    return R"({"objects": [{"name": "A", "components": [{"type": "Everything", "fields": )" +
           fields + "}]}]}";
}

const std::string Fields = "/objects/0/components/0/fields";

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

std::string DeepObjects(int depth) {
    return R"({"objects": [)" + Repeat(R"({"name": "A", "children": [)", depth) +
           Repeat("]}", depth) + "]}";
}

const std::vector<BadFile> Cases = {
    {"syntax error",
     {{"s.json", "{\n  \"objects\": [\n    {\"name\": \"A\",, }\n  ]\n}"}},
     "s.json",
     "s.json",
     "3:18",
     "JSON syntax error"},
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
    {"missing scene file", {}, "none.json", "none.json", "", "cannot open the file"},
};

std::string Normal(const std::filesystem::path& path) {
    return path.lexically_normal().string();
}

TEST(BadFilesTest, EachIsRefusedWithFilePlaceAndProblem) {
    for (const BadFile& c : Cases) {
        SCOPED_TRACE(c.Label);
        TempFolder files;
        for (const auto& [path, text] : c.Files)
            files.Write(path, text);
        Scene scene;
        try {
            if (c.Load.starts_with("template:")) {
                AssetLibrary(TestRegistry(), files.Path()).LoadTemplate(c.Load.substr(9));
            } else {
                LoadScene(scene, TestRegistry(), files.Path() / c.Load, files.Path());
            }
            ADD_FAILURE() << "loaded without an error";
        } catch (const AssetError& e) {
            EXPECT_EQ(Normal(e.File()), Normal(files.Path() / c.File));
            EXPECT_EQ(e.Place(), c.Place);
            EXPECT_NE(e.Problem().find(c.Problem), std::string::npos) << e.Problem();
            EXPECT_NE(std::string(e.what()).find(e.File()), std::string::npos);
        }
    }
}

TEST(BadFilesTest, FailedLoadLeavesNothingCreatedOrActive) {
    TempFolder files;
    // Every field checks out; only the last reference turns out to have the wrong kind of target.
    auto file = files.Write("s.json", R"({"objects": [
      {"name": "A", "components": [{"type": "Recorder"}], "children": [{"name": "Child", "components": [{"type": "Recorder"}]}]},
      {"name": "B", "components": [{"type": "Recorder"}, {"type": "Everything", "fields": {"marker": "/A"}}]}]})");
    Recorder::Log().clear();
    Scene scene;
    EXPECT_THROW(LoadScene(scene, TestRegistry(), file, files.Path()), AssetError);
    for (Transform* root : scene.Roots())
        EXPECT_FALSE(root->GetGameObject().ActiveInHierarchy()) << root->GetGameObject().Name();
    scene.RunFrame(1 / 60.0f);
    EXPECT_EQ(scene.ObjectCount(), 0u);
    EXPECT_TRUE(Recorder::Log().empty());
}

}  // namespace
}  // namespace crumb::test
