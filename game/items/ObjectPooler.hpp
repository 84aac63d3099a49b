#pragma once
// The scene's pools of pre-made objects (pickups, effects, the goods that fly out of the
// inventory), so that gathering and paying at high rates create nothing. Each pool hands its
// objects out in strict rotation and never waits for one to be given back: after `size` other
// hand-outs the oldest object is taken over, whatever it is doing.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/assets/ComponentRegistry.hpp"
#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"

namespace crumb {
class JsonWriter;
}
class IPooledObject;
class Item;

class ObjectPooler : public crumb::Component {
public:
    // Its pools are full before any other start-up step can ask for a pickup.
    static constexpr int ExecutionOrder = -800;

    struct Pool {
        std::string tag;
        crumb::TemplateRef prefab;
        int size = 0;

        template <class V>
        void Reflect(V& v) {
            v("tag", tag);
            v("prefab", prefab);
            v("size", size);
        }
    };

    // One pool's objects, handed out from `Next` round the ring.
    struct Queue {
        struct Entry {
            crumb::Ref<crumb::GameObject> Object;
            crumb::Ref<crumb::Component> Spawned;  // the IPooledObject, when there is one
            crumb::Ref<Item> Pickup;
        };
        std::vector<Entry> Entries;
        size_t Next = 0;
    };
    // Looked up by any string type without building a std::string.
    struct TagHash : std::hash<std::string_view> {
        using is_transparent = void;
    };
    using PoolMap = std::unordered_map<std::string, Queue, TagHash, std::equal_to<>>;

    static ObjectPooler* Instance() { return instance.Get(); }

    template <class V>
    void Reflect(V& v) {
        v("pools", pools);
    }
    std::string CheckSetUp() const;

    // The next object of the pool `tag`, active and placed, its earlier life wound up; null
    // when there is no such pool or it holds nothing.
    crumb::GameObject* SpawnFromPool(std::string_view tag, crumb::Vector3 position,
                                     crumb::Quaternion rotation);

    // Per item name, the units of the pickups out in the world that will still reach the
    // inventory: flying to it, or handed out and not yet arrived.
    std::vector<std::pair<std::string, int>> UnitsOnTheWay() const;

    // The most objects of one pool that fall under physics (a body that is not kinematic): a
    // sale throws a whole pool of coins out at once, from one spot.
    size_t LargestFallingPool() const;

    std::vector<Pool> pools;
    PoolMap poolDictionary;

    void OnCreate() override;
    void OnStart() override;

private:
    void Fill(const Pool& pool);
    void WindUp(crumb::GameObject& object);
    void ReportPools(crumb::JsonWriter& out);

    static crumb::Ref<ObjectPooler> instance;
};
