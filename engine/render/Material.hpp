#pragma once
// Materials as plain data: a shader name and float and vector properties by name
// ("_InteractorRadius", "_InteractorPosition"). A material is shared by every renderer that
// draws with it, so a change shows on all of them; the renderer uploads a material again
// whenever its Version has moved.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/math/Math.hpp"
#include "engine/scene/Scene.hpp"

namespace crumb {

class Material {
public:
    explicit Material(std::string name = {}, std::string shader = {})
        : name(std::move(name)), shader(std::move(shader)) {}

    const std::string& Name() const { return name; }
    const std::string& Shader() const { return shader; }

    // A property has one kind; setting it with the other kind replaces it.
    void SetFloat(std::string_view property, float value);
    void SetVector(std::string_view property, Vector4 value);
    void SetColor(std::string_view property, Color value) {
        SetVector(property, {value.r, value.g, value.b, value.a});
    }
    // 0 and the zero vector when the property is missing or of the other kind.
    float GetFloat(std::string_view property) const;
    Vector4 GetVector(std::string_view property) const;
    bool HasProperty(std::string_view property) const;

    const std::map<std::string, float, std::less<>>& Floats() const { return floats; }
    const std::map<std::string, Vector4, std::less<>>& Vectors() const { return vectors; }
    // Grows with every change.
    uint64_t Version() const { return version; }

private:
    std::string name;
    std::string shader;
    std::map<std::string, float, std::less<>> floats;
    std::map<std::string, Vector4, std::less<>> vectors;
    uint64_t version = 0;
};

// The scene's shared materials by name, so that scene files and components refer to the
// same instance.
class MaterialLibrary : public SceneService {
public:
    explicit MaterialLibrary(Scene&) {}

    // The material of that name, made empty on first request.
    std::shared_ptr<Material> Get(std::string_view name);
    // Null when no material has that name.
    std::shared_ptr<Material> Find(std::string_view name) const;
    void Add(std::shared_ptr<Material> material);

private:
    std::map<std::string, std::shared_ptr<Material>, std::less<>> materials;
};

}  // namespace crumb
