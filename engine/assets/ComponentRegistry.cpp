/*
 * Stores component types, their callable methods and enum names, and looks them up by the name
 * files use or by C++ type. A type is added first, and its methods are then attached through the
 * index that Add returned. A repeated type or method name throws, while a lookup that finds
 * nothing gives null or an empty list.
 */
#include "engine/assets/ComponentRegistry.hpp"

#include <algorithm>
#include <stdexcept>

namespace crumb {

size_t ComponentRegistry::Add(ComponentType type) {
    if (Find(type.Name)) throw std::logic_error("component type registered twice: " + type.Name);
    types.push_back(std::move(type));
    // An index stays right when a later Add makes the vector move its elements; a pointer would
    // not.
    return types.size() - 1;
}

void ComponentRegistry::AddMethod(size_t index, MethodInfo method) {
    ComponentType& type = types[index];
    if (type.FindMethod(method.Name)) {
        throw std::logic_error("method registered twice: " + type.Name + "." + method.Name);
    }
    type.Methods.push_back(std::move(method));
}

const MethodInfo* ComponentType::FindMethod(std::string_view name) const {
    auto it = std::find_if(Methods.begin(), Methods.end(),
                           [&](const MethodInfo& m) { return m.Name == name; });
    return it == Methods.end() ? nullptr : &*it;
}

// Registering the same enum again replaces its names, unlike types and methods, which throw.
void ComponentRegistry::AddEnum(std::type_index type, EnumType info) {
    enums.insert_or_assign(type, std::move(info));
}

// The result points into the types vector, so registering another type may invalidate it.
const ComponentType* ComponentRegistry::Find(std::string_view name) const {
    auto it = std::find_if(types.begin(), types.end(),
                           [&](const ComponentType& t) { return t.Name == name; });
    return it == types.end() ? nullptr : &*it;
}

const ComponentType* ComponentRegistry::Find(std::type_index type) const {
    auto it = std::find_if(types.begin(), types.end(),
                           [&](const ComponentType& t) { return t.Type == type; });
    return it == types.end() ? nullptr : &*it;
}

const EnumType* ComponentRegistry::FindEnum(std::type_index type) const {
    auto it = enums.find(type);
    return it == enums.end() ? nullptr : &it->second;
}

std::vector<std::string> ComponentRegistry::Names() const {
    std::vector<std::string> names;
    for (const auto& t : types)
        names.push_back(t.Name);
    return names;
}

std::vector<FieldInfo> ComponentRegistry::Fields(std::string_view name) const {
    const ComponentType* type = Find(name);
    return type ? type->Describe(*this) : std::vector<FieldInfo>{};
}

// The built-in kinds are tried first, then registered components, then enums. A reference to an
// unregistered component type therefore ends as "reference to component", the fallback KindOf
// passes.
std::string FieldDescriber::KindOfType(std::type_index type, const char* fallback) const {
    static const std::pair<std::type_index, const char*> known[] = {
        {typeid(GameObject), "GameObject"}, {typeid(Transform), "Transform"},
        {typeid(Vector2), "Vector2"},       {typeid(Vector3), "Vector3"},
        {typeid(Vector4), "Vector4"},       {typeid(Quaternion), "Quaternion"},
        {typeid(Color), "Color"},
    };
    for (const auto& [t, name] : known) {
        if (t == type) return name;
    }
    if (const ComponentType* component = registry->Find(type)) return component->Name;
    if (const EnumType* named = registry->FindEnum(type)) return named->Name;
    return fallback;
}

}  // namespace crumb
