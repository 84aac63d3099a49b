/*
 * Gives the production buildings access to the player's inventory and scatters pooled pickups.
 * ThrowPickups draws its randomness from the caller's generator and keeps no state between calls.
 */
#include "game/production/Goods.hpp"

#include "engine/physics/Rigidbody.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/time/Random.hpp"
#include "game/items/Inventory.hpp"
#include "game/items/ObjectPooler.hpp"
#include "game/player/PlayerController.hpp"

namespace production {

Inventory* PlayerInventory() {
    PlayerController* player = PlayerController::Instance();
    return player ? player->Inventory() : nullptr;
}

void ThrowPickups(std::string_view tag, int count, crumb::Vector3 from, crumb::Random& random) {
    ObjectPooler* pooler = ObjectPooler::Instance();
    if (!pooler) return;
    for (int i = 0; i < count; ++i) {
        crumb::GameObject* pickup = pooler->SpawnFromPool(tag, from, crumb::Quaternion::Identity());
        if (!pickup) continue;  // no such pool, or one of its objects destroyed
        auto* body = pickup->GetComponent<crumb::Rigidbody>();
        // A pickup without a Rigidbody stays where it was spawned, and the loop goes on with the
        // next.
        if (!body) continue;
        // Two separate statements fix the order of the draws, which operands of one expression
        // would leave open; each pickup uses up two numbers.
        const float side = random.Range(-ThrowSpread, ThrowSpread);
        const float ahead = random.Range(-ThrowSpread, ThrowSpread);
        body->AddForce(crumb::Vector3::Right() * side + crumb::Vector3::Forward() * ahead +
                           crumb::Vector3::Up() * ThrowUp,
                       crumb::ForceMode::Impulse);
    }
}

}  // namespace production
