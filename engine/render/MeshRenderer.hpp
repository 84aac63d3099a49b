#pragma once
// What an object draws: a mesh by name and a material. The component's enabled flag says
// whether it is drawn.

#include <memory>
#include <string>

#include "engine/render/Material.hpp"
#include "engine/scene/Component.hpp"

namespace crumb {

class MeshRenderer : public Component {
public:
    std::string Mesh;
    // A name in the scene's MaterialLibrary, taken up at creation when no material is set.
    std::string MaterialName;
    // The radius of the soft shadow it casts on the ground below it; 0 casts none.
    float Shadow = 0.0f;

    template <class V>
    void Reflect(V& v) {
        v("Mesh", Mesh);
        v("Material", MaterialName);
        v("Shadow", Shadow);
    }

    void OnCreate() override;

    // The material shared with every other renderer that uses it.
    const std::shared_ptr<Material>& SharedMaterial() const { return shared; }
    // Drops this renderer's own copy, if any.
    void SetSharedMaterial(std::shared_ptr<Material> material);
    // This renderer's own copy, made from the shared material on first use; changes to it
    // show on this renderer only.
    Material& GetMaterial();
    bool HasOwnMaterial() const { return own != nullptr; }
    // What is drawn: the own copy when there is one, else the shared material (or null).
    const Material* DrawnMaterial() const { return own ? own.get() : shared.get(); }

private:
    std::shared_ptr<Material> shared;
    std::unique_ptr<Material> own;
};

}  // namespace crumb
