#pragma once
// Shared materials declared in a scene file: each entry puts a material with its colour (and
// any float properties) into the scene's MaterialLibrary before renderers and gameplay look
// them up.

#include <string>
#include <vector>

#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"

namespace crumb {

struct MaterialFloat {
    std::string Name;
    float Value = 0.0f;
    template <class V>
    void Reflect(V& v) {
        v("Name", Name);
        v("Value", Value);
    }
};

struct MaterialEntry {
    std::string Name;
    std::string Shader;
    Color Colour = Color::White();  // written as "_Color"
    std::vector<MaterialFloat> Floats;
    template <class V>
    void Reflect(V& v) {
        v("Name", Name);
        v("Shader", Shader);
        v("Color", Colour);
        v("Floats", Floats);
    }
};

class MaterialSet : public Component {
public:
    // Ahead of every component that may ask the library for a material.
    static constexpr int ExecutionOrder = -3000;

    std::vector<MaterialEntry> Materials;

    template <class V>
    void Reflect(V& v) {
        v("Materials", Materials);
    }

    void OnCreate() override;
};

}  // namespace crumb
