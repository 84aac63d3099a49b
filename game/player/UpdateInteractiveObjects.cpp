/*
 * Looks the named materials up once at start, then writes the current position and radius into
 * each of them every frame; the list is cleared first, so another start does not enter a material
 * twice.
 */
#include "game/player/UpdateInteractiveObjects.hpp"

#include "engine/render/Material.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/Transform.hpp"

void UpdateInteractiveObjects::OnStart() {
    auto& library = GetScene().Service<crumb::MaterialLibrary>();
    shared.clear();
    for (const std::string& name : materials)
        shared.push_back(library.Get(name));
}

void UpdateInteractiveObjects::OnUpdate() {
    crumb::Vector3 p = GetTransform().Position();
    for (const auto& material : shared) {
        material->SetFloat("_InteractorRadius", InteractorRadius);
        material->SetVector("_InteractorPosition", {p.x, p.y, p.z, 0});
    }
}
