/*
 * Turns engine math values and JSON text into forms a test can work with. The PrintTo overloads
 * sit in the math types' own namespace because gtest finds them by argument-dependent lookup. The
 * Near overloads compare with a tolerance and print both values through them on a mismatch. Scene
 * text takes a detour through a temporary file, since the loader is handed a path, and is read
 * with one registry shared by the whole test program.
 */
#pragma once
// Helpers shared by the camera rig, scene helper and demo tests: readable math values in
// failure messages, and scenes loaded from JSON text through the game's registry.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/assets/ComponentRegistry.hpp"
#include "engine/assets/SceneLoader.hpp"
#include "engine/components/EngineComponents.hpp"
#include "engine/math/Math.hpp"
#include "engine/scene/Scene.hpp"
#include "game/GameComponents.hpp"
#include "tests/support/TempFolder.hpp"

namespace crumb {
inline void PrintTo(Vector2 v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ")";
}
inline void PrintTo(Vector3 v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
inline void PrintTo(Vector4 v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}
inline void PrintTo(Quaternion q, std::ostream* os) {
    PrintTo(q.EulerAngles(), os);
}
}  // namespace crumb

namespace player_test {

inline const crumb::ComponentRegistry& Registry() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The lambda does the registering, which lets the result be const.
    static const crumb::ComponentRegistry registry = [] {
        crumb::ComponentRegistry r;
        crumb::RegisterEngineComponents(r);
        RegisterGameComponents(r);
        return r;
    }();
    return registry;
}

// Writes `json` to a file named after the running test, so that a load error names the test, and
// loads it into `scene`.
inline void LoadSceneText(crumb::Scene& scene, const std::string& json) {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name() + ".json";
    // Parameterised tests have slashes in their names, which a path would take for folders:
    // "Suite/0.Name" becomes "Suite_0.Name".
    for (char& c : name)
        if (c == '/') c = '_';
    // A named local, so the folder object outlives the load that reads its file.
    const crumb::test::TempFolder folder{"player-test-scene"};
    crumb::LoadScene(scene, Registry(), folder.Write(name, json));
}

inline testing::AssertionResult Near(crumb::Vector3 actual, crumb::Vector3 expected,
                                     float tolerance = 1e-4f) {
    if (crumb::Vector3::Approximately(actual, expected, tolerance))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << testing::PrintToString(actual) << " is not within "
                                       << tolerance << " of " << testing::PrintToString(expected);
}

inline testing::AssertionResult Near(crumb::Vector2 actual, crumb::Vector2 expected,
                                     float tolerance = 1e-3f) {
    // With both z values 0 the 3D comparison measures the 2D distance; a failure therefore prints
    // three components.
    return Near(crumb::Vector3(actual.x, actual.y, 0), crumb::Vector3(expected.x, expected.y, 0),
                tolerance);
}

inline testing::AssertionResult Near(crumb::Quaternion actual, crumb::Quaternion expected,
                                     float toleranceDeg = 0.01f) {
    float angle = crumb::Quaternion::Angle(actual, expected);
    // A NaN angle fails this comparison and is reported as a mismatch.
    if (angle <= toleranceDeg) return testing::AssertionSuccess();
    return testing::AssertionFailure() << testing::PrintToString(actual) << " is " << angle
                                       << " degrees from " << testing::PrintToString(expected);
}

}  // namespace player_test
