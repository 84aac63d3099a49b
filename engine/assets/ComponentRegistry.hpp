#pragma once
// The registry of component types that scene files may name, and the field reflection that
// fills their fields from a file.
//
// A component lists its fields in a member template, which may reach private fields:
//
//     template <class V>
//     void Reflect(V& v) { v("speed", speed); v("target", target); }
//
// and the game registers it by name: registry.Register<PlayerController>("PlayerController").
// A plain struct with the same member template can be a field (or a list element) too.

#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/math/Math.hpp"
#include "engine/scene/Delegate.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"

namespace crumb {

// A template loaded by its resource path ("Builds/House" is <assets>/Builds/House.json); it
// stays loaded while any reference to it is held.
class TemplateRef {
public:
    TemplateRef() = default;
    explicit TemplateRef(std::shared_ptr<const Template> target) : target(std::move(target)) {}

    const Template* Get() const { return target.get(); }
    const Template& operator*() const { return *target; }
    const Template* operator->() const { return target.get(); }
    explicit operator bool() const { return target != nullptr; }

private:
    std::shared_ptr<const Template> target;
};

class FieldReader;
class ComponentRegistry;
namespace detail {
struct ReadContext;
}

// One value of a file, being read into a field of some kind.
class ValueCursor {
public:
    ValueCursor(detail::ReadContext& context, const void* value, std::string_view place)
        : context(&context), value(value), place(place) {}
    ValueCursor(detail::ReadContext& context, const void* value, PooledString&& place)
        : context(&context), value(value), place(std::move(place)) {}

    std::string_view Place() const { return place; }

    void Read(bool& out) const;
    void Read(std::string& out) const;
    // For text fields of components made in play, which keep it in recycled memory.
    void Read(PooledString& out) const;
    void Read(Vector2& out) const;
    void Read(Vector3& out) const;
    void Read(Vector4& out) const;
    void Read(Quaternion& out) const;  // Euler angles in degrees
    void Read(Color& out) const;
    void Read(TemplateRef& out) const;
    int64_t ReadInteger(int64_t min, int64_t max) const;
    // Refused when the field's type cannot hold the number: 1e39 is no float.
    float ReadFloat() const;
    double ReadDouble() const;
    int64_t ReadEnum(std::type_index type) const;
    size_t ArraySize() const;
    ValueCursor Element(size_t index) const;
    FieldReader Struct() const;
    // Object references are set once every object of the file exists; `assign` points the
    // reference at its target and says whether the target is of the right kind.
    // `target` is null for a null reference, which clears it.
    using AssignRef = bool (*)(void* ref, GameObject* target);
    void ReadRef(void* ref, std::type_index target, AssignRef assign) const;
    // A list of method calls (see ComponentTypeBuilder::Method); they join `out` once every
    // object of the file exists, in place of the handlers it had.
    void ReadCalls(Event<>& out) const;

private:
    detail::ReadContext* context;
    const void* value;
    // Pooled: a copy of a template reads every field again, and places are long.
    PooledString place;
};

namespace detail {
// `place` + "/" + `key`, the place of a member or an element.
PooledString PlaceUnder(std::string_view place, std::string_view key);

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct RefTarget {};
template <class T>
struct RefTarget<Ref<T>> {
    using Type = T;
};
template <class T>
concept IsRef = requires {
    typename RefTarget<T>::Type;
};
template <class T, class V>
concept Reflectable = requires(T& t, V& v) {
    t.Reflect(v);
};

// A component that cannot work without parts of the scene around it (a child, a template)
// says what is missing, or nothing when all is there:
//
//     std::string CheckSetUp() const;
//
// The loader asks once the file's objects and references exist, before any creation step, and
// refuses the file with the answer.
template <class T>
concept HasSetUpCheck = requires(const T& t) {
    { t.CheckSetUp() } -> std::convertible_to<std::string>;
};

template <class T>
bool AssignRef(void* ref, GameObject* target) {
    auto& out = *static_cast<Ref<T>*>(ref);
    if (!target) {
        out = nullptr;
        return true;
    }
    if constexpr (std::is_same_v<T, GameObject>) {
        out = target;
    } else if constexpr (std::is_same_v<T, Transform>) {
        out = &target->GetTransform();
    } else {
        out = target->GetComponent<T>();
    }
    return out.Get() != nullptr;
}

template <class T>
void ReadValue(const ValueCursor& value, T& out);
}  // namespace detail

// The visitor a component's Reflect is called with when its fields are read from a file.
// Fields the file leaves out keep the values they were constructed with.
class FieldReader {
public:
    FieldReader(detail::ReadContext& context, const void* object, std::string_view place,
                std::string_view owner)
        : context(&context), object(object), place(place), owner(owner) {}

    template <class T>
    void operator()(std::string_view name, T& field) {
        known.emplace_back(name);
        if (const void* value = Find(name))
            detail::ReadValue(ValueCursor(*context, value, detail::PlaceUnder(place, name)), field);
    }
    // Refuses the keys of the file that no visited field has.
    void Finish() const;

private:
    const void* Find(std::string_view name) const;

    detail::ReadContext* context;
    const void* object;
    PooledString place;
    std::string_view owner;  // the component or struct type, for messages; outlives the reader
    PooledVector<PooledString> known;
};

template <class T>
void detail::ReadValue(const ValueCursor& value, T& out) {
    if constexpr (std::is_same_v<T, bool>) {
        value.Read(out);
    } else if constexpr (std::is_integral_v<T>) {
        constexpr auto max = std::numeric_limits<T>::max();
        constexpr int64_t top = max > std::numeric_limits<int64_t>::max()
                                    ? std::numeric_limits<int64_t>::max()
                                    : static_cast<int64_t>(max);
        out = static_cast<T>(value.ReadInteger(std::numeric_limits<T>::min(), top));
    } else if constexpr (std::is_floating_point_v<T>) {
        if constexpr (std::is_same_v<T, float>)
            out = value.ReadFloat();
        else
            out = static_cast<T>(value.ReadDouble());
    } else if constexpr (std::is_enum_v<T>) {
        out = static_cast<T>(value.ReadEnum(typeid(T)));
    } else if constexpr (IsVector<T>::value) {
        // Sized first: references inside the elements are set later, by address.
        out.clear();
        out.resize(value.ArraySize());
        for (size_t i = 0; i < out.size(); ++i) {
            if constexpr (std::is_same_v<T, std::vector<bool>>) {
                bool element = false;
                value.Element(i).Read(element);
                out[i] = element;
            } else {
                ReadValue(value.Element(i), out[i]);
            }
        }
    } else if constexpr (IsRef<T>) {
        using Target = typename RefTarget<T>::Type;
        value.ReadRef(&out, typeid(Target), &AssignRef<Target>);
    } else if constexpr (std::is_same_v<T, Event<>>) {
        value.ReadCalls(out);
    } else if constexpr (Reflectable<T, FieldReader>) {
        FieldReader reader = value.Struct();
        out.Reflect(reader);
        reader.Finish();
    } else {
        value.Read(out);
    }
}

// A field as the registry describes it: its name and its kind ("float", "list of Vector3",
// "reference to Transform", "enum BuildType", "struct {name: string, price: int}").
struct FieldInfo {
    std::string Name;
    std::string Kind;
    bool operator==(const FieldInfo&) const = default;
};

// The visitor that lists a type's fields without reading anything.
class FieldDescriber {
public:
    explicit FieldDescriber(const ComponentRegistry& registry) : registry(&registry) {}

    template <class T>
    void operator()(std::string_view name, T& field) {
        Fields.push_back({std::string(name), KindOf(field)});
    }
    std::vector<FieldInfo> Fields;

private:
    template <class T>
    std::string KindOf(T& field);
    std::string KindOfType(std::type_index type, const char* fallback) const;

    const ComponentRegistry* registry;
};

// A method of a component type that files may call by name (a button's click): it takes no
// argument, or one that the file gives like a field.
struct MethodInfo {
    std::string Name;
    // Reads the argument into a fresh value that the call keeps; null for a method without one.
    std::shared_ptr<void> (*ReadArgument)(const ValueCursor& value) = nullptr;
    // The argument's kind, as FieldInfo writes it ("struct {item: string, amount: int}").
    std::string (*DescribeArgument)(const ComponentRegistry& registry) = nullptr;
    // A call of the method on the first component of the type on `target`, with `argument`,
    // bound to that component; empty when `target` has none.
    std::function<Delegate<void()>(GameObject& target, std::shared_ptr<void> argument)> Bind;
};

// Everything the loader needs to know of one component type.
struct ComponentType {
    std::string Name;
    std::type_index Type = typeid(void);
    Component& (*Add)(GameObject& object) = nullptr;
    void (*ReadFields)(Component& component, FieldReader& reader) = nullptr;
    // A detached instance, so that a template's fields can be checked when the file loads.
    std::unique_ptr<Component> (*MakeDetached)() = nullptr;
    std::vector<FieldInfo> (*Describe)(const ComponentRegistry& registry) = nullptr;
    // For types that check their set-up (see HasSetUpCheck); null for the others.
    std::string (*CheckSetUp)(const Component& component) = nullptr;
    // The first component of this type on `object`, or null.
    Component* (*Get)(GameObject& object) = nullptr;
    std::vector<MethodInfo> Methods;

    const MethodInfo* FindMethod(std::string_view name) const;
};

// Returned by ComponentRegistry::Register, to name the methods files may call:
//
//     registry.Register<Oven>("Oven").Method("Cook", &Oven::Cook).Method("Open", &Oven::Open);
//
// A method takes no argument or one of any kind a field can have (usually a struct with
// Reflect); it returns nothing.
template <class T>
class ComponentTypeBuilder {
public:
    ComponentTypeBuilder(ComponentRegistry& registry, size_t index)
        : registry(&registry), index(index) {}

    template <class Base>
    requires std::is_base_of_v<Base, T> ComponentTypeBuilder& Method(std::string name,
                                                                     void (Base::*method)());
    template <class Base, class Argument>
    requires std::is_base_of_v<Base, T> ComponentTypeBuilder& Method(
        std::string name, void (Base::*method)(Argument));

private:
    ComponentTypeBuilder& Add(MethodInfo method);

    ComponentRegistry* registry;
    size_t index;
};

// The names of an enum's values, as files write them.
struct EnumType {
    std::string Name;
    std::vector<std::pair<std::string, int64_t>> Values;
};

class ComponentRegistry {
public:
    template <class T>
    ComponentTypeBuilder<T> Register(std::string name);
    template <class E>
    void RegisterEnum(std::string name, std::initializer_list<std::pair<const char*, E>> values);

    const ComponentType* Find(std::string_view name) const;
    const ComponentType* Find(std::type_index type) const;
    const EnumType* FindEnum(std::type_index type) const;
    std::vector<std::string> Names() const;
    // The fields of a registered type, in the order its Reflect lists them.
    std::vector<FieldInfo> Fields(std::string_view name) const;

private:
    template <class T>
    friend class ComponentTypeBuilder;
    size_t Add(ComponentType type);
    void AddMethod(size_t type, MethodInfo method);
    void AddEnum(std::type_index type, EnumType info);

    std::vector<ComponentType> types;
    std::unordered_map<std::type_index, EnumType> enums;
};

namespace detail {
template <class T>
void ReadFieldsOf(Component& component, FieldReader& reader) {
    if constexpr (Reflectable<T, FieldReader>) static_cast<T&>(component).Reflect(reader);
}
template <class T>
std::vector<FieldInfo> DescribeFieldsOf(const ComponentRegistry& registry) {
    FieldDescriber describer(registry);
    if constexpr (Reflectable<T, FieldDescriber>) {
        auto sample = std::make_unique<T>();
        sample->Reflect(describer);
    }
    return std::move(describer.Fields);
}
}  // namespace detail

template <class T>
ComponentTypeBuilder<T> ComponentRegistry::Register(std::string name) {
    static_assert(std::is_base_of_v<Component, T>, "only components can be registered");
    ComponentType type;
    type.Name = std::move(name);
    type.Type = typeid(T);
    type.Add = [](GameObject& object) -> Component& { return object.AddComponent<T>(); };
    type.ReadFields = &detail::ReadFieldsOf<T>;
    type.MakeDetached = []() -> std::unique_ptr<Component> { return std::make_unique<T>(); };
    type.Describe = &detail::DescribeFieldsOf<T>;
    if constexpr (detail::HasSetUpCheck<T>) {
        type.CheckSetUp = [](const Component& c) -> std::string {
            return static_cast<const T&>(c).CheckSetUp();
        };
    }
    type.Get = [](GameObject& object) -> Component* { return object.GetComponent<T>(); };
    return ComponentTypeBuilder<T>(*this, Add(std::move(type)));
}

template <class T>
ComponentTypeBuilder<T>& ComponentTypeBuilder<T>::Add(MethodInfo method) {
    registry->AddMethod(index, std::move(method));
    return *this;
}

template <class T>
template <class Base>
requires std::is_base_of_v<Base, T> ComponentTypeBuilder<T>
&ComponentTypeBuilder<T>::Method(std::string name, void (Base::*method)()) {
    MethodInfo info;
    info.Name = std::move(name);
    info.Bind = [method](GameObject& target, const std::shared_ptr<void>&) {
        T* component = target.GetComponent<T>();
        return component ? Delegate<void()>::Bind(component, method) : Delegate<void()>();
    };
    return Add(std::move(info));
}

template <class T>
template <class Base, class Argument>
requires std::is_base_of_v<Base, T> ComponentTypeBuilder<T>
&ComponentTypeBuilder<T>::Method(std::string name, void (Base::*method)(Argument)) {
    using Value = std::remove_cvref_t<Argument>;
    MethodInfo info;
    info.Name = std::move(name);
    info.ReadArgument = [](const ValueCursor& value) -> std::shared_ptr<void> {
        // Pooled: a template's calls are read again with every copy built in play.
        auto argument = std::allocate_shared<Value>(SmallBlockAllocator<Value>());
        detail::ReadValue(value, *argument);
        return argument;
    };
    info.DescribeArgument = [](const ComponentRegistry& registry) {
        FieldDescriber describer(registry);
        Value sample{};
        describer("argument", sample);
        return describer.Fields.front().Kind;
    };
    info.Bind = [method](GameObject& target, std::shared_ptr<void> argument) {
        T* component = target.GetComponent<T>();
        if (!component) return Delegate<void()>();
        auto value = std::static_pointer_cast<Value>(std::move(argument));
        return Delegate<void()>::Bind(component,
                                      [component, method, value] { (component->*method)(*value); });
    };
    return Add(std::move(info));
}

template <class E>
void ComponentRegistry::RegisterEnum(std::string name,
                                     std::initializer_list<std::pair<const char*, E>> values) {
    static_assert(std::is_enum_v<E>);
    EnumType info{std::move(name), {}};
    for (const auto& [valueName, value] : values) {
        info.Values.emplace_back(valueName, static_cast<int64_t>(value));
    }
    AddEnum(typeid(E), std::move(info));
}

template <class T>
std::string FieldDescriber::KindOf(T& field) {
    if constexpr (std::is_same_v<T, bool>) {
        return "bool";
    } else if constexpr (std::is_integral_v<T>) {
        return "int";
    } else if constexpr (std::is_floating_point_v<T>) {
        return "float";
    } else if constexpr (std::is_enum_v<T>) {
        return "enum " + KindOfType(typeid(T), "?");
    } else if constexpr (detail::IsVector<T>::value) {
        typename T::value_type element{};
        return "list of " + KindOf(element);
    } else if constexpr (detail::IsRef<T>) {
        using Target = typename detail::RefTarget<T>::Type;
        return "reference to " + KindOfType(typeid(Target), "component");
    } else if constexpr (detail::Reflectable<T, FieldDescriber>) {
        FieldDescriber inner(*registry);
        field.Reflect(inner);
        std::string kind = "struct {";
        for (size_t i = 0; i < inner.Fields.size(); ++i) {
            kind += (i ? ", " : "") + inner.Fields[i].Name + ": " + inner.Fields[i].Kind;
        }
        return kind + "}";
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, PooledString>) {
        return "string";
    } else if constexpr (std::is_same_v<T, TemplateRef>) {
        return "template";
    } else if constexpr (std::is_same_v<T, Event<>>) {
        return "calls";
    } else {
        return KindOfType(typeid(T), "?");
    }
}

}  // namespace crumb
