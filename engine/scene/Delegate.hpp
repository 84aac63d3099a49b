#pragma once
// Callbacks bound to an owner object, and multicast lists of them.

#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/scene/Object.hpp"
#include "engine/scene/SmallBlocks.hpp"

namespace crumb {

template <class Signature>
class Delegate;

// A callable bound to an owner: once the owner is destroyed the delegate is dead and calling it
// does nothing. Two delegates made by Bind compare equal when owner and method are equal, which
// is what unsubscribing and dismissing by callback rely on.
template <class R, class... Args>
class Delegate<R(Args...)> {
public:
    Delegate() = default;
    Delegate(std::nullptr_t) {}

    template <class C, class Base>
    requires std::is_base_of_v<Base, C> && std::is_base_of_v<Object, C>
    static Delegate Bind(C* owner, R (Base::*method)(Args...)) {
        Delegate d;
        d.owner = owner->GetHandle();
        d.hasOwner = true;
        MemberCall<C, Base> call{owner, method};
        d.Store(call);
        d.invoker = &InvokeMember<C, Base>;
        return d;
    }

    // Any callable, alive as long as `owner` is.
    template <class F>
    static Delegate Bind(const Object* owner, F&& function) {
        Delegate d = Unbound(std::forward<F>(function));
        d.owner = owner->GetHandle();
        d.hasOwner = true;
        return d;
    }

    // A callable with no owner; always alive. For free functions and tests.
    template <class F>
    static Delegate Unbound(F&& function) {
        using Fn = std::decay_t<F>;
        Delegate d;
        if constexpr (sizeof(Fn) <= kInline && std::is_trivially_copyable_v<Fn> &&
                      alignof(Fn) <= alignof(std::max_align_t)) {
            d.Store(function);
            d.invoker = &InvokeInline<Fn>;
        } else {
            // Recycled memory: delegates are made in play (a template's button calls).
            d.heap = std::allocate_shared<Fn>(SmallBlockAllocator<Fn>(), std::forward<F>(function));
            d.invoker = &InvokeHeap<Fn>;
        }
        return d;
    }

    // True when it has a target and its owner (if any) still exists.
    bool IsAlive() const { return invoker && (!hasOwner || Object::Resolve(owner)); }
    explicit operator bool() const { return IsAlive(); }
    bool IsEmpty() const { return invoker == nullptr; }
    Handle Owner() const { return owner; }

    // Calls the target if alive; a dead delegate returns R{}.
    R operator()(Args... args) const {
        if (!IsAlive()) {
            if constexpr (std::is_void_v<R>)
                return;
            else
                return R{};
        }
        return invoker(*this, std::forward<Args>(args)...);
    }

    bool operator==(const Delegate& other) const {
        return invoker == other.invoker && owner == other.owner && heap == other.heap &&
               std::memcmp(storage, other.storage, kInline) == 0;
    }

private:
    static constexpr size_t kInline = 32;
    using Invoker = R (*)(const Delegate&, Args...);

    template <class C, class Base>
    struct MemberCall {
        C* Target;
        R (Base::*Method)(Args...);
    };

    template <class T>
    void Store(const T& value) {
        static_assert(sizeof(T) <= kInline);
        std::memcpy(storage, &value, sizeof(T));
    }
    template <class T>
    const T& Stored() const {
        return *std::launder(reinterpret_cast<const T*>(storage));
    }

    template <class C, class Base>
    static R InvokeMember(const Delegate& d, Args... args) {
        const auto& call = d.Stored<MemberCall<C, Base>>();
        return (call.Target->*call.Method)(std::forward<Args>(args)...);
    }
    template <class Fn>
    static R InvokeInline(const Delegate& d, Args... args) {
        return const_cast<Fn&>(d.Stored<Fn>())(std::forward<Args>(args)...);
    }
    template <class Fn>
    static R InvokeHeap(const Delegate& d, Args... args) {
        return (*static_cast<Fn*>(d.heap.get()))(std::forward<Args>(args)...);
    }

    Invoker invoker = nullptr;
    Handle owner;
    bool hasOwner = false;
    alignas(std::max_align_t) unsigned char storage[kInline] = {};
    std::shared_ptr<void> heap;
};

// A multicast list: handlers run in the order they were added. A handler may add or remove
// handlers, or destroy their owners, while the list is being raised: removed ones are not called,
// added ones wait for the next raise.
template <class... Args>
class Event {
public:
    using Handler = Delegate<void(Args...)>;

    void Add(Handler handler) { handlers.push_back(std::move(handler)); }
    Event& operator+=(Handler handler) {
        Add(std::move(handler));
        return *this;
    }
    // Removes the last handler equal to `handler`, as a delegate list does.
    void Remove(const Handler& handler) {
        for (size_t i = handlers.size(); i-- > 0;) {
            if (handlers[i] == handler) {
                if (raising > 0) {
                    handlers[i] = Handler();
                    needsCompaction = true;
                } else {
                    handlers.erase(handlers.begin() + static_cast<std::ptrdiff_t>(i));
                }
                return;
            }
        }
    }
    Event& operator-=(const Handler& handler) {
        Remove(handler);
        return *this;
    }
    void Clear() {
        if (raising > 0) {
            for (auto& h : handlers)
                h = Handler();
            needsCompaction = true;
        } else {
            handlers.clear();
        }
    }

    void Raise(Args... args) {
        ++raising;
        const size_t count = handlers.size();
        for (size_t i = 0; i < count; ++i) {
            if (handlers[i].IsAlive()) {
                Handler handler = handlers[i];  // the slot may be cleared while it runs
                handler(args...);
            } else {
                needsCompaction = true;
            }
        }
        if (--raising == 0 && needsCompaction) Compact();
    }
    void operator()(Args... args) { Raise(args...); }

    size_t Count() const {
        size_t n = 0;
        for (const auto& h : handlers)
            n += h.IsAlive() ? 1 : 0;
        return n;
    }
    bool IsEmpty() const { return Count() == 0; }
    // True when a live handler equal to `handler` is in the list, for attaching a handler once.
    bool Contains(const Handler& handler) const {
        for (const auto& h : handlers)
            if (h.IsAlive() && h == handler) return true;
        return false;
    }

private:
    void Compact() {
        std::erase_if(handlers, [](const Handler& h) { return !h.IsAlive(); });
        needsCompaction = false;
    }

    PooledVector<Handler> handlers;  // handlers come and go with the objects that listen
    int raising = 0;
    bool needsCompaction = false;
};

}  // namespace crumb
