#pragma once
// How often a scene played an effect, for the tests of what sets sounds off.

#include "engine/audio/Audio.hpp"
#include "engine/scene/Scene.hpp"

namespace crumb::test {

inline int Played(Scene& scene, Sound sound) {
    return scene.Service<Audio>().Played(sound);
}

}  // namespace crumb::test
