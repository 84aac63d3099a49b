/*
 * Swaps a hanging chocolate for a pooled pickup, kept in `item` from Drop until the tree raises
 * Done, which sends it off after a short random delay.
 */
#include "game/gathering/Chocolate.hpp"

#include "engine/scene/GameObject.hpp"
#include "engine/time/Random.hpp"
#include "game/gathering/Harvest.hpp"
#include "game/gathering/ShakeTree.hpp"
#include "game/items/Item.hpp"
#include "game/items/ObjectPooler.hpp"

void Chocolate::Drop(ShakeTree& tree) {
    tree.Done += crumb::Event<>::Handler::Bind(this, &Chocolate::Done);
    const crumb::Transform& transform = GetTransform();
    ObjectPooler* pooler = ObjectPooler::Instance();
    crumb::GameObject* pickup =
        pooler ? pooler->SpawnFromPool("Chocolate", transform.Position(), transform.Rotation())
               : nullptr;
    item = pickup ? pickup->GetComponent<Item>() : nullptr;
    GetGameObject().SetActive(false);
}

void Chocolate::Done() {
    // Taken out before `item` is cleared, so a further call finds null and does not move the same
    // pickup twice.
    Item* pickup = item.Get();
    // Forgotten once sent: the pool may hand the pickup to someone else meanwhile.
    item = nullptr;
    if (!pickup) return;
    Harvest::After(GetRandom().Range(MinReleaseDelay, MaxReleaseDelay),
                   Timer::Callback::Bind(pickup, &Item::Move));
}
