#pragma once
// Identity for everything in a scene that others may refer to, and the weak handles that do so.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace crumb {

// A slot index and the generation it had when the handle was made; index 0 is null.
struct Handle {
    uint32_t Index = 0;
    uint32_t Generation = 0;
    constexpr bool operator==(const Handle&) const = default;
    constexpr bool IsNull() const { return Index == 0; }
};

// Base of game objects, transforms and components: each gets a handle at construction that
// resolves to it until it is destroyed, and to null ever after.
class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Handle GetHandle() const { return handle; }
    static Object* Resolve(Handle handle);

private:
    Handle handle;
};

// A weak, generation-checked reference: reads as null once its target is destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : handle(target ? static_cast<const Object*>(target)->GetHandle() : Handle{}) {}
    Ref(T& target) : Ref(&target) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other)
        : Ref(static_cast<T*>(other.Get())) {}

    // The target, or null once it has been destroyed.
    T* Get() const { return static_cast<T*>(Object::Resolve(handle)); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& other) const { return handle == other.handle; }
    bool operator==(const T* other) const { return Get() == other; }
    Handle GetHandle() const { return handle; }

private:
    Handle handle;
};

}  // namespace crumb
