// Scenes that lack what a gathering component needs are refused at load, naming the place.

#include <gtest/gtest.h>

#include <string>

#include "engine/assets/AssetError.hpp"
#include "tests/game/gathering/GatheringTestSupport.hpp"
#include "tests/support/SceneQueries.hpp"

namespace {

// Loads farm scenes that each lack one part and compares the resulting error with the expected
// file, JSON place and wording. Both tests go through one helper that turns a failed load into an
// error value. The first runs a table of scenes whose fault lies in the scene itself, so the
// farm's own file is named. The second puts the fault inside a tree template, which comes to light
// only when a tree is made from it, so the template's file is named instead.
class SetUpTest : public gathering_test::GatheringTest {
protected:
    // Hands the load over as a callback, so the error comes back as a value and its three parts
    // can be compared separately.
    crumb::AssetError Refusal(const std::string& json) {
        return crumb::test::RefusalOf([&] { Load(json); });
    }
};

// The first object after the farm's own seven.
const std::string First = "/objects/7";

TEST_F(SetUpTest, RefusesWhatAGathererCannotWorkWithout) {
    // Corn and Oak have to exist before the loop, so that the cases naming them fail for the
    // missing child or spawn point and not for an unknown template.
    WriteTemplate("Plants/Corn", R"({"objects": [{"name": "Corn", "components": [
        {"type": "Plant", "fields": {"itemName": "Corn", "effectName": "CornEffect"}}]}]})");
    WriteTemplate("Trees/Oak", R"({"objects": [{"name": "Oak", "components": [{"type": "Tree"}],
        "children": [{"name": "Tree"}, {"name": "Piece", "components": [{"type": "Wood"}]}]}]})");
    struct Case {
        const char* Name;
        std::string Json;
        std::string Place;
        std::string Problem;
    };
    // The cases for one component build on each other: no UI, then a UI without its panel, then
    // both but no slider field. Every case puts the faulty component first on the one added
    // object, hence /objects/7/components/0 throughout.
    const Case cases[] = {
        {"shake tree without its UI", R"({"name": "Tree", "components": [{"type": "ShakeTree"}]})",
         First + "/components/0",
         "the ShakeTree of /Tree has no child \"UI\" (its world-space UI)"},
        {"shake tree without its slider panel",
         R"({"name": "Tree", "components": [{"type": "ShakeTree"}], "children": [{"name": "UI"}]})",
         First + "/components/0",
         "the ShakeTree of /Tree has no child \"UI/SliderPanel\" (the panel of its progress "
         "slider)"},
        {"shake tree without its slider",
         R"({"name": "Tree", "components": [{"type": "ShakeTree"}],
             "children": [{"name": "UI", "children": [{"name": "SliderPanel"}]}]})",
         First + "/components/0", "the ShakeTree of /Tree has no progress slider (\"slider\")"},
        {"field without its plant template",
         R"({"name": "Field", "components": [{"type": "FarmlandController"}],
             "children": [{"name": "Plants"}]})",
         First + "/components/0",
         "the FarmlandController of /Field has no plant template (\"plant\")"},
        {"field without its Plants child",
         R"({"name": "Field", "components": [{"type": "FarmlandController",
                                               "fields": {"plant": "Plants/Corn"}}]})",
         First + "/components/0",
         "the FarmlandController of /Field has no child \"Plants\" (the parent of its plants)"},
        {"tree controller without templates",
         R"({"name": "Forest", "components": [{"type": "TreeController"}],
             "children": [{"name": "Point", "components": [{"type": "SpawnPoint"}]}]})",
         First + "/components/0",
         "the TreeController of /Forest has no tree templates (\"trees\")"},
        {"tree controller without spawn points",
         R"({"name": "Forest", "components": [{"type": "TreeController",
                                                "fields": {"trees": ["Trees/Oak"]}}]})",
         First + "/components/0",
         "the TreeController of /Forest has no spawn points (SpawnPoint components on it or "
         "below it)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const crumb::AssetError error = Refusal(FarmJson(c.Json));
        // The scene is at fault in all these cases, even where it names a template.
        EXPECT_EQ(error.File(), (folder / "Farm.json").string());
        EXPECT_EQ(error.Place(), c.Place);
        EXPECT_EQ(error.Problem(), c.Problem);
    }
}

TEST_F(SetUpTest, ATreeTemplateWithoutItsCrownIsRefusedWhenTheFirstTreesArePlaced) {
    // The collider comes before the Tree, which makes the Tree component 1 in the expected place.
    WriteTemplate("Trees/Bare", R"({"objects": [{"name": "Bare", "components": [
        {"type": "BoxCollider", "fields": {"IsTrigger": true}}, {"type": "Tree"}],
        "children": [{"name": "Piece", "components": [{"type": "Wood"}]}]}]})");
    const crumb::AssetError error = Refusal(FarmJson(R"({"name": "Forest",
        "components": [{"type": "TreeController", "fields": {"trees": ["Trees/Bare"]}}],
        "children": [{"name": "Point", "components": [{"type": "SpawnPoint"}]}]})"));
    EXPECT_EQ(error.File(), (folder / "assets/Trees/Bare.json").string());
    // Places count from the root of the file they belong to, so the template's only object is 0
    // here, not 7.
    EXPECT_EQ(error.Place(), "/objects/0/components/1");
    EXPECT_EQ(error.Problem(),
              "the Tree of /Bare has no child \"Tree\" (what shrinks away at the end)");
}

}  // namespace
