/*
 * Builds a ring of inactive copies for each listed pool at scene start, then serves hand-outs by
 * moving a cursor round the ring. The rings sit in a map keyed by tag, while the pool list gives
 * the order wherever output should be repeatable. Entries hold refs, so an object destroyed
 * elsewhere leaves an empty slot that the walks over a ring check for.
 */
#include "game/items/ObjectPooler.hpp"

#include <algorithm>

#include "engine/physics/Rigidbody.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/JsonWriter.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/StateReport.hpp"
#include "engine/tween/TweenManager.hpp"
#include "game/core/GameManager.hpp"
#include "game/core/Timer.hpp"
#include "game/items/IPooledObject.hpp"
#include "game/items/Item.hpp"

crumb::Ref<ObjectPooler> ObjectPooler::instance;

// Returns the first problem as a phrase, or an empty string. Each pool is compared with those
// before it: for tags A, B, A the third pool reports the clash. Tags must differ because Fill
// stores by tag, so a later ring would replace the earlier one.
std::string ObjectPooler::CheckSetUp() const {
    for (size_t i = 0; i < pools.size(); ++i) {
        const Pool& pool = pools[i];
        if (!pool.prefab) return "has no template (\"prefab\") for its pool \"" + pool.tag + "\"";
        for (size_t j = 0; j < i; ++j) {
            if (pools[j].tag == pool.tag) return "has two pools tagged \"" + pool.tag + "\"";
        }
    }
    return "";
}

void ObjectPooler::OnCreate() {
    // A second pooler removes its whole object and leaves before registering, so the report stays
    // bound to the first.
    if (instance && instance.Get() != this) {
        GetScene().Destroy(GetGameObject());
        return;
    }
    instance = this;
    GetScene().Service<crumb::StateReport>().Register(
        "pools", crumb::StateReport::Section::Bind(this, &ObjectPooler::ReportPools));
}

// In the order the scene lists the pools; an object counts as in use while it is active.
void ObjectPooler::ReportPools(crumb::JsonWriter& out) {
    out.BeginArray();
    for (const Pool& pool : pools) {
        auto found = poolDictionary.find(pool.tag);
        if (found == poolDictionary.end()) continue;
        int inUse = 0;
        for (const Queue::Entry& entry : found->second.Entries) {
            // A destroyed object still counts towards the size but not as in use.
            if (entry.Object && entry.Object->ActiveSelf()) ++inUse;
        }
        out.BeginObject();
        out.Key("tag").String(pool.tag);
        out.Key("size").Number(static_cast<int>(found->second.Entries.size()));
        out.Key("inUse").Number(inUse);
        out.EndObject();
    }
    out.EndArray();
}

void ObjectPooler::OnStart() {
    poolDictionary.clear();
    for (const Pool& pool : pools)
        Fill(pool);
}

void ObjectPooler::Fill(const Pool& pool) {
    Queue queue;
    // Without a template, or with a size of 0 or less, an empty ring is stored, and SpawnFromPool
    // answers it with null.
    for (int i = 0; pool.prefab && i < pool.size; ++i) {
        crumb::GameObject& object = GetScene().Instantiate(*pool.prefab, &GetTransform());
        object.SetActive(false);
        Queue::Entry entry;
        entry.Object = &object;
        // Only the first component with the interface is kept, so at most one per object hears of
        // a hand-out.
        for (const auto& component : object.Components()) {
            if (dynamic_cast<IPooledObject*>(component.get())) {
                entry.Spawned = component.get();
                break;
            }
        }
        entry.Pickup = object.GetComponent<Item>();
        queue.Entries.push_back(entry);
    }
    poolDictionary.insert_or_assign(pool.tag, std::move(queue));
}

crumb::GameObject* ObjectPooler::SpawnFromPool(std::string_view tag, crumb::Vector3 position,
                                               crumb::Quaternion rotation) {
    auto found = poolDictionary.find(tag);
    if (found == poolDictionary.end() || found->second.Entries.empty()) return nullptr;
    Queue& queue = found->second;
    const Queue::Entry& entry = queue.Entries[queue.Next];
    // The cursor moves on before the object is checked, so a destroyed one costs a single failed
    // hand-out instead of blocking the ring. With three entries it runs 0, 1, 2, 0.
    queue.Next = (queue.Next + 1) % queue.Entries.size();
    crumb::GameObject* object = entry.Object.Get();
    if (!object) return nullptr;  // destroyed by someone else: nothing to hand out

    // This must precede OnObjectSpawn, where a pickup queues its own release with the timer;
    // winding up afterwards would withdraw that new call.
    WindUp(*object);
    object->SetActive(true);
    object->GetTransform().SetPosition(position);
    object->GetTransform().SetRotation(rotation);
    if (auto* spawned = dynamic_cast<IPooledObject*>(entry.Spawned.Get())) spawned->OnObjectSpawn();
    return object;
}

// Withdraws what the object's earlier life left pending: its timer calls, delayed and repeating
// calls, sequences and tweens, so that none of them acts on the new life (an old flight's end
// deactivating an object that is flying again).
void ObjectPooler::WindUp(crumb::GameObject& object) {
    Timer* timer = GameManager::Instance() ? GameManager::Instance()->Timer() : nullptr;
    auto withdraw = [&](const crumb::Object& owner) {
        if (timer) timer->DismissAll(owner);
    };
    crumb::TweenManager& tweens = GetScene().Service<crumb::TweenManager>();
    // Calls and tweens are filed under their owner, which may be the object, its transform or a
    // component, so each is cleared separately.
    withdraw(object);
    withdraw(object.GetTransform());
    tweens.KillTweens(object.GetTransform());
    for (const auto& component : object.Components()) {
        withdraw(*component);
        tweens.KillTweens(*component);
        component->CancelInvoke();
        component->StopAllSequences();
    }
    for (crumb::Transform* child : object.GetTransform().Children())
        WindUp(child->GetGameObject());
}

// Pools that share an item name are merged: two coins in one pool and one in another give a single
// entry of 3.
std::vector<std::pair<std::string, int>> ObjectPooler::UnitsOnTheWay() const {
    std::vector<std::pair<std::string, int>> units;
    for (const Pool& pool : pools) {  // in the scene's order, so a save is reproducible
        auto queue = poolDictionary.find(pool.tag);
        if (queue == poolDictionary.end()) continue;
        for (const Queue::Entry& entry : queue->second.Entries) {
            const Item* pickup = entry.Pickup.Get();
            if (!pickup || !pickup->OnTheWay()) continue;
            auto same = [&](const auto& unit) { return unit.first == pickup->ItemName(); };
            if (auto it = std::find_if(units.begin(), units.end(), same); it != units.end())
                ++it->second;
            else
                units.emplace_back(pickup->ItemName(), 1);
        }
    }
    return units;
}

// Inactive objects count too, but only a body on the object itself is looked at. Item::Move makes
// its body kinematic, so pickups flying to their panel are left out and the result depends on when
// it is asked.
size_t ObjectPooler::LargestFallingPool() const {
    size_t largest = 0;
    for (const auto& [tag, queue] : poolDictionary) {
        const auto falls = [](const Queue::Entry& entry) {
            const crumb::GameObject* object = entry.Object.Get();
            const auto* body = object ? object->GetComponent<crumb::Rigidbody>() : nullptr;
            return body && !body->IsKinematic();
        };
        largest = std::max(largest, static_cast<size_t>(std::count_if(queue.Entries.begin(),
                                                                      queue.Entries.end(), falls)));
    }
    return largest;
}
