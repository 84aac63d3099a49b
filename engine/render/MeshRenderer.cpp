#include "engine/render/MeshRenderer.hpp"

#include "engine/scene/GameObject.hpp"
#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/Transform.hpp"

namespace crumb {

void MeshRenderer::OnCreate() {
    if (shared || MaterialName.empty()) return;
    auto& library = GetScene().Service<MaterialLibrary>();
    // A misspelt name would otherwise draw an empty material without a word. The empty one
    // is still made and shared, so the next renderer with the same name stays quiet.
    if (!library.Find(MaterialName)) {
        Warn("the MeshRenderer of /" + GetTransform().Path() + " names the material \"" +
             MaterialName +
             "\", which no MaterialSet declares; it draws an empty material until the name is "
             "fixed or the material declared");
    }
    shared = library.Get(MaterialName);
}

void MeshRenderer::SetSharedMaterial(std::shared_ptr<Material> material) {
    shared = std::move(material);
    own.reset();
}

Material& MeshRenderer::GetMaterial() {
    if (!own) {
        own = shared ? std::make_unique<Material>(*shared) : std::make_unique<Material>();
    }
    return *own;
}

}  // namespace crumb
