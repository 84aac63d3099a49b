#include "engine/render/MeshRenderer.hpp"

namespace crumb {

void MeshRenderer::OnCreate() {
    if (!shared && !MaterialName.empty())
        shared = GetScene().Service<MaterialLibrary>().Get(MaterialName);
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
