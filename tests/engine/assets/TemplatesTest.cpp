/*
 * Asks a scene's Templates service for templates by path and checks both what it returns and what
 * it warns about. The service needs an assets library behind it, which arrives either through
 * LoadScene or through a direct call to Use. A load that fails gives an empty reference instead of
 * throwing, so the warnings gathered by MessageCapture are what tells the reasons apart.
 */
#include "engine/assets/Templates.hpp"

#include <gtest/gtest.h>

#include "engine/scene/Log.hpp"
#include "tests/support/TempFolder.hpp"
#include "tests/support/TestComponents.hpp"

namespace crumb::test {
namespace {

TEST(TemplatesTest, LoadsByPathFromTheLibraryThatLoadedTheScene) {
    TempFolder files;
    files.Write("Builds/House.json",
                R"({"objects": [{"name": "House", "children": [{"name": "Door"}]}]})");
    auto file = files.Write("Town.json", R"({"objects": [{"name": "Plot",
      "components": [{"type": "Everything", "fields": {"prefab": "Builds/House"}}]}]})");
    Scene scene;
    LoadScene(scene, TestRegistry(), file, files.Path());

    TemplateRef house = scene.Service<Templates>().Load("Builds/House");
    ASSERT_TRUE(house);
    // The same pointer shows that the service shares the scene's library: the component's field
    // and a later request get one template, not two parsed copies.
    EXPECT_EQ(house.Get(), scene.Find("Plot")->GetComponent<Everything>()->Prefab.Get());
    GameObject& built = scene.Instantiate(*house, &scene.Find("Plot")->GetTransform());
    EXPECT_EQ(scene.Find("Plot/House/Door"), &built.GetTransform().Find("Door")->GetGameObject());
}

TEST(TemplatesTest, MissingOrBrokenTemplateWarnsOnceAndGivesNothing) {
    struct Case {
        const char* Path;
        const char* Text;     // the file's text, or null for no file
        const char* Warning;  // a part of the warning, besides the path
    };
    // Places in the warnings can be checked by hand: the broken text is 13 characters long, so its
    // error is at column 14, just past the end. A wrong field is given as a path into the JSON
    // instead, with list positions counted from 0.
    const Case cases[] = {
        {"Builds/Nope", nullptr, "Nope.json"},
        {"Builds/Broken", "{\"objects\": [", "Broken.json: 1:14: JSON syntax error"},
        {"Builds/Wrong",
         R"({"objects": [{"name": "W", "components": [{"type": "Marker", "fields": {"id": "x"}}]}]})",
         "Wrong.json: /objects/0/components/0/fields/id: expected an integer"},
        {"../Outside", nullptr, "is not a template path inside the assets folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        TempFolder files;
        if (c.Text) files.Write(std::string(c.Path) + ".json", c.Text);
        files.Write("Good.json", R"({"objects": [{"name": "Good"}]})");
        Scene scene;
        LoadScene(scene, TestRegistry(), files.Write("s.json", R"({"objects": []})"), files.Path());
        auto& templates = scene.Service<Templates>();

        // Capturing starts after the scene is loaded, so the count below covers template requests
        // alone.
        MessageCapture capture;
        EXPECT_FALSE(templates.Load(c.Path));
        // The second request must fail quietly, or a game asking again and again would repeat the
        // warning.
        EXPECT_FALSE(templates.Load(c.Path));
        ASSERT_EQ(capture.Warnings().size(), 1u);
        EXPECT_TRUE(capture.Warned(std::string("\"") + c.Path + "\"")) << capture.Warnings()[0];
        EXPECT_TRUE(capture.Warned(c.Warning)) << capture.Warnings()[0];
        // One bad path must not spoil the library for others, and a good load adds no warning.
        EXPECT_TRUE(templates.Load("Good"));
        EXPECT_EQ(capture.Warnings().size(), 1u);
    }
}

TEST(TemplatesTest, WithoutALibraryItWarnsOnce) {
    // This scene never goes through LoadScene, so its service has no library yet.
    Scene scene;
    MessageCapture capture;
    EXPECT_FALSE(scene.Service<Templates>().Load("Builds/House"));
    EXPECT_FALSE(scene.Service<Templates>().Load("Builds/House"));
    ASSERT_EQ(capture.Warnings().size(), 1u);
    EXPECT_TRUE(capture.Warned("before any assets library was handed over"));

    TempFolder files;
    files.Write("Builds/House.json", R"({"objects": [{"name": "House"}]})");
    // The library passed in is a temporary that ends with this statement, so the service has to
    // hold its own. The path that failed above now loads, so the earlier failure must not be
    // remembered against it.
    scene.Service<Templates>().Use(AssetLibrary(TestRegistry(), files.Path()));
    EXPECT_TRUE(scene.Service<Templates>().Load("Builds/House"));
}

}  // namespace
}  // namespace crumb::test
