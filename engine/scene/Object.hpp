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

class Object;

namespace detail {
struct HandleSlot {
    Object* Target = nullptr;
    uint32_t Generation = 1;
};
// Where the process's handle slots are; plain data, so resolving needs no start-up check and
// works until the process ends. Object.cpp owns the slots.
struct HandleSlots {
    const HandleSlot* Data = nullptr;
    size_t Count = 0;
};
inline constinit HandleSlots handleSlots;
}  // namespace detail

// Base of game objects, transforms and components: each gets a handle at construction that
// resolves to it until it is destroyed, and to null ever after. Not polymorphic: nothing is
// deleted through an Object*, and transforms and game objects carry no vtable pointer.
class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Handle GetHandle() const { return handle; }
    static Object* Resolve(Handle handle) {
        const detail::HandleSlots table = detail::handleSlots;
        if (handle.Index >= table.Count) return nullptr;
        const detail::HandleSlot& slot = table.Data[handle.Index];
        return slot.Generation == handle.Generation ? slot.Target : nullptr;
    }
    // Where Resolve will look for `handle`, for fetching it ahead.
    static const void* SlotOf(Handle handle) { return detail::handleSlots.Data + handle.Index; }

protected:
    Object();
    ~Object();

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
