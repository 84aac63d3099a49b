#pragma once
// The component types the loader tests use, and a registry that knows them.

#include <string>
#include <vector>

#include "engine/assets/ComponentRegistry.hpp"

namespace crumb::test {

enum class Size { Small, Medium, Big };

struct Price {
    std::string Item;
    int Amount = 0;
    template <class V>
    void Reflect(V& v) {
        v("item", Item);
        v("amount", Amount);
    }
};

class Marker : public Component {
public:
    int Id = 0;
    template <class V>
    void Reflect(V& v) {
        v("id", Id);
    }
};

// A field of every kind the files support.
class Everything : public Component {
public:
    template <class V>
    void Reflect(V& v) {
        v("count", Count);
        v("level", Level);
        v("speed", Speed);
        v("flag", Flag);
        v("label", Label);
        v("v2", V2);
        v("v3", V3);
        v("v4", V4);
        v("turn", Turn);
        v("tint", Tint);
        v("size", SizeValue);
        v("ints", Ints);
        v("flags", Flags);
        v("points", Points);
        v("prices", Prices);
        v("object", Object);
        v("transform", TransformRef);
        v("marker", MarkerRef);
        v("transforms", Transforms);
        v("prefab", Prefab);
        v("keep", Keep);
    }

    int Count = 0;
    uint8_t Level = 0;
    float Speed = 0;
    bool Flag = false;
    std::string Label;
    Vector2 V2;
    Vector3 V3;
    Vector4 V4;
    Quaternion Turn;
    Color Tint;
    Size SizeValue = Size::Small;
    std::vector<int> Ints;
    std::vector<bool> Flags;
    std::vector<Vector3> Points;
    std::vector<Price> Prices;
    Ref<GameObject> Object;
    Ref<Transform> TransformRef;
    Ref<Marker> MarkerRef;
    std::vector<Ref<Transform>> Transforms;
    TemplateRef Prefab;
    int Keep = 42;  // never in the files: keeps its default
};

// Writes "<name>:<step>" to Log() in its creation and first-frame steps.
class Recorder : public Component {
public:
    static std::vector<std::string>& Log();
    void OnCreate() override { Log().push_back(Name() + ":create"); }
    void OnStart() override { Log().push_back(Name() + ":start"); }
};

class EarlyRecorder : public Recorder {
public:
    static constexpr int ExecutionOrder = -10;
};

// A component that refers to another object of its file, for template copies.
class Follower : public Component {
public:
    Ref<Transform> Target;
    TemplateRef Next;
    template <class V>
    void Reflect(V& v) {
        v("target", Target);
        v("next", Next);
    }
};

// The argument of a call a file binds: a struct read like a field, references included.
struct Purchase {
    std::string Item;
    int Amount = 1;
    Ref<Transform> To;
    template <class V>
    void Reflect(V& v) {
        v("item", Item);
        v("amount", Amount);
        v("to", To);
    }
};

// Methods that files may call (registered as "Poke" and "Buy"), and a list of calls.
class Caller : public Component {
public:
    Event<> OnPoke;
    int Pokes = 0;
    std::vector<Purchase> Bought;
    void Poke() { ++Pokes; }
    void Buy(const Purchase& purchase) { Bought.push_back(purchase); }
    template <class V>
    void Reflect(V& v) {
        v("onPoke", OnPoke);
    }
};

// Checks its set-up: it cannot work without a target.
class Aimed : public Component {
public:
    Ref<Transform> Target;
    template <class V>
    void Reflect(V& v) {
        v("target", Target);
    }
    std::string CheckSetUp() const { return Target ? "" : "has no target (set \"target\")"; }
};

ComponentRegistry TestRegistry();

}  // namespace crumb::test
