/*
 * Stores material properties in two maps, one per kind, and shares materials by name through a
 * library. Each setter erases the name from the other map first, so a name is never in both.
 */
#include "engine/render/Material.hpp"

namespace crumb {

namespace {
// Looks up by string_view and builds a std::string only for a new key, so repeated sets of a
// property allocate no key.
template <class Map, class T>
void Store(Map& map, std::string_view key, T value) {
    auto it = map.find(key);
    if (it == map.end()) {
        map.emplace(std::string(key), value);
    } else {
        it->second = value;
    }
}
}  // namespace

void Material::SetFloat(std::string_view property, float value) {
    if (auto it = vectors.find(property); it != vectors.end()) vectors.erase(it);
    Store(floats, property, value);
    // Moves even when the value is unchanged, so setting the same value again still counts as a
    // change.
    ++version;
}

void Material::SetVector(std::string_view property, Vector4 value) {
    if (auto it = floats.find(property); it != floats.end()) floats.erase(it);
    Store(vectors, property, value);
    ++version;
}

float Material::GetFloat(std::string_view property) const {
    auto it = floats.find(property);
    return it == floats.end() ? 0.0f : it->second;
}

Vector4 Material::GetVector(std::string_view property) const {
    auto it = vectors.find(property);
    return it == vectors.end() ? Vector4{} : it->second;
}

bool Material::HasProperty(std::string_view property) const {
    return floats.contains(property) || vectors.contains(property);
}

std::shared_ptr<Material> MaterialLibrary::Get(std::string_view name) {
    if (auto found = Find(name)) return found;
    auto made = std::make_shared<Material>(std::string(name));
    materials.emplace(std::string(name), made);
    return made;
}

std::shared_ptr<Material> MaterialLibrary::Find(std::string_view name) const {
    auto it = materials.find(name);
    return it == materials.end() ? nullptr : it->second;
}

// Replaces an entry of the same name; holders of the old pointer keep the old material. The
// argument must not be null.
void MaterialLibrary::Add(std::shared_ptr<Material> material) {
    std::string key = material->Name();
    materials[std::move(key)] = std::move(material);
}

}  // namespace crumb
