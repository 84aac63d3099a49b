#pragma once
// What the gameplay fixtures ask of the scene they loaded: an object by path, a component on
// it, and the error a scene is refused with. A miss fails the test with the path it named.

#include <gtest/gtest.h>

#include <string>

#include "engine/assets/AssetError.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"

namespace crumb::test {

inline GameObject& ObjectAt(const Scene& scene, const std::string& path) {
    GameObject* found = scene.Find(path);
    EXPECT_NE(found, nullptr) << path;
    return *found;
}

template <class T>
T& ComponentAt(const Scene& scene, const std::string& path) {
    T* found = ObjectAt(scene, path).GetComponent<T>();
    EXPECT_NE(found, nullptr) << path;
    return *found;
}

// The error `load` is refused with; a load that succeeds fails the test.
template <class Load>
AssetError RefusalOf(Load&& load) {
    try {
        load();
    } catch (const AssetError& error) {
        return error;
    }
    ADD_FAILURE() << "the scene loaded";
    return AssetError("", "", "");
}

}  // namespace crumb::test
