/*
 * Creates or updates one library material per entry; one that already exists keeps its shader and
 * unlisted properties, so for entries sharing a name the first shader and the last colour win.
 */
#include "engine/render/MaterialSet.hpp"

#include "engine/render/Material.hpp"

namespace crumb {

void MaterialSet::OnCreate() {
    auto& library = GetScene().Service<MaterialLibrary>();
    for (const MaterialEntry& entry : Materials) {
        auto material = library.Find(entry.Name);
        if (!material) {
            material = std::make_shared<Material>(entry.Name, entry.Shader);
            library.Add(material);
        }
        material->SetColor("_Color", entry.Colour);
        for (const MaterialFloat& property : entry.Floats) {
            material->SetFloat(property.Name, property.Value);
        }
    }
}

}  // namespace crumb
