#pragma once
// Hands the position of its object (normally the player) and a radius to a set of shared
// materials every frame, so that their shaders can react to the character (vegetation giving
// way around it). Every object drawn with one of those materials sees the same values.

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Component.hpp"

namespace crumb {
class Material;
}

class UpdateInteractiveObjects : public crumb::Component {
public:
    float InteractorRadius = 1;

    void OnStart() override;
    void OnUpdate() override;

    template <class V>
    void Reflect(V& v) {
        v("materials", materials);
        v("InteractorRadius", InteractorRadius);
    }

private:
    // Names in the scene's material library, the way scene files refer to materials.
    std::vector<std::string> materials;
    std::vector<std::shared_ptr<crumb::Material>> shared;
};
