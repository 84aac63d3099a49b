// Scenes that lack what a player or view component needs are refused at load, naming the
// component, its object and what is missing, before anything of the scene runs.

#include <gtest/gtest.h>

#include <string>

#include "engine/assets/AssetError.hpp"
#include "engine/input/Input.hpp"
#include "tests/game/player/SceneTestSupport.hpp"
#include "tests/support/SceneQueries.hpp"

namespace {

// Stands at the top level without a parent, which is what the dolly case needs; Dolly wraps the
// same text to give it one.
const std::string MainCamera =
    R"({"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]})";
// Built from MainCamera while the program starts. Within one source file such constants are
// initialised in the order they are written, so this must stay below it.
const std::string Dolly = R"({"name": "Dolly", "children": [)" + MainCamera + "]}";

// Takes the objects as a comma-separated list without brackets. Their position in that list, from
// 0, is the first number of the expected place: an orbit listed after the camera is /objects/1.
std::string Scene(const std::string& objects) {
    return R"({"objects": [)" + objects + "]}";
}

TEST(SetUpTest, RefusesWhatAComponentCannotWorkWithout) {
    struct Case {
        const char* Name;
        std::string Json;
        // Path into the JSON of the component that refuses, not of the child or object it misses:
        // object index, then component index, both from 0. The filter listed after a RectTransform
        // is components/1.
        std::string Place;
        // Start of the expected message. A case may stop early, and whatever the message says
        // after that is not compared.
        std::string Problem;
        // A usable size by default, so that a case must ask for the 0 x 0 screen to meet that
        // refusal.
        crumb::Vector2 Screen{1080, 1920};
    };
    const Case cases[] = {
        {"camera rig without its cameras",
         Scene(R"({"name": "Rig", "components": [{"type": "CameraController"}]})"),
         "/objects/0/components/0",
         "the CameraController of /Rig has no child \"Follow Camera\" with a VirtualCamera"},
        {"camera rig whose focus camera is no camera",
         Scene(R"({"name": "Rig", "components": [{"type": "CameraController"}], "children": [
             {"name": "Follow Camera", "components": [{"type": "VirtualCamera"}]},
             {"name": "Focus Camera"}]})"),
         "/objects/0/components/0",
         "the CameraController of /Rig has no child \"Focus Camera\" with a VirtualCamera"},
        {"orbit without a main camera",
         Scene(R"({"name": "Orbit", "components": [{"type": "Verdure.CameraController"}]})"),
         "/objects/0/components/0",
         "the Verdure.CameraController of /Orbit finds no main camera: no active object tagged "
         "\"MainCamera\" with a Camera"},
        {"orbit whose main camera has no dolly",
         Scene(MainCamera +
               R"(, {"name": "Orbit", "components": [{"type": "Verdure.CameraController"}]})"),
         "/objects/1/components/0",
         "the Verdure.CameraController of /Orbit needs the main camera on a child of the dolly "
         "it turns, but /Main Camera has no parent"},
        {"free mover without its player",
         Scene(Dolly +
               R"(, {"name": "Mover", "components": [{"type": "Verdure.PlayerController"}]})"),
         "/objects/1/components/0",
         "the Verdure.PlayerController of /Mover has nothing to move (set \"playerTransform\")"},
        {"free mover without a main camera",
         Scene(R"({"name": "Mover", "components": [{"type": "Verdure.PlayerController",
             "fields": {"playerTransform": "."}}]})"),
         "/objects/0/components/0", "the Verdure.PlayerController of /Mover finds no main camera"},
        {"safe area filter without a rectangle",
         Scene(R"({"name": "Safe", "components": [{"type": "SafeAreaFilter"}]})"),
         "/objects/0/components/0",
         "the SafeAreaFilter of /Safe has no RectTransform on its object to fit"},
        {"safe area filter on a screen of no size",
         Scene(R"({"name": "Safe", "components": [{"type": "RectTransform"},
             {"type": "SafeAreaFilter"}]})"),
         "/objects/0/components/1",
         "the SafeAreaFilter of /Safe cannot fit to a screen of 0 x 0 pixels",
         {0, 0}},
        {"game manager without its timer",
         Scene(R"({"name": "GameManager", "components": [{"type": "GameManager"}]})"),
         "/objects/0/components/0",
         "the GameManager of /GameManager has no active Timer on itself or a child"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new scene for each case, so nothing from a refused load reaches the next one.
        crumb::Scene scene;
        // Has to come before the load, because the refusal over the screen's size is expected
        // during it.
        scene.Service<crumb::Input>().SetScreen(c.Screen);
        const crumb::AssetError error =
            crumb::test::RefusalOf([&] { player_test::LoadSceneText(scene, c.Json); });
        EXPECT_EQ(error.Place(), c.Place);
        // Compares as many characters as the case gives. substr stops at the end of a shorter
        // message, which then simply differs, and the full text is printed on failure.
        EXPECT_EQ(error.Problem().substr(0, c.Problem.size()), c.Problem) << error.Problem();
    }
}

}  // namespace
