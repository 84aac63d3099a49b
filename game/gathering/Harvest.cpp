/*
 * Shared helpers for gathering: they throw pooled pickups, play pooled effects, report milestones,
 * delay calls and narrate results. They keep no state between calls and reach the pool, the game
 * manager and the player through their instances. When one of these is missing, the helper does
 * less or nothing instead of failing.
 */
#include "game/gathering/Harvest.hpp"

#include "engine/particles/ParticleSystem.hpp"
#include "engine/physics/Rigidbody.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Log.hpp"
#include "engine/time/Random.hpp"
#include "game/core/Extensions.hpp"
#include "game/core/GameManager.hpp"
#include "game/items/Inventory.hpp"
#include "game/items/ObjectPooler.hpp"
#include "game/player/PlayerController.hpp"

namespace Harvest {
namespace {

// Made at start-up, not at the first report in play: the text is too long to live inside a
// std::string, and every cut reports.
const std::string Completed = "completed_first_time";

crumb::GameObject* FromPool(std::string_view tag, crumb::Vector3 at) {
    ObjectPooler* pooler = ObjectPooler::Instance();
    return pooler ? pooler->SpawnFromPool(tag, at, crumb::Quaternion::Identity()) : nullptr;
}

}  // namespace

// Throws along the world axes. The sideways push is at most about 2.26 (1.6 on both axes) against
// 4 upwards, so a pickup always leaves more upwards than sideways.
void ThrowPickup(std::string_view tag, crumb::Vector3 at, crumb::Random& random) {
    // Drawn also when the pool is missing, so that one missing pool does not change the rest of
    // a seeded run.
    const float right = random.Range(-1.6f, 1.6f);
    const float forward = random.Range(-1.6f, 1.6f);
    crumb::GameObject* pickup = FromPool(tag, at);
    crumb::Rigidbody* body = pickup ? pickup->GetComponent<crumb::Rigidbody>() : nullptr;
    if (!body) return;
    body->AddForce(crumb::Vector3::Right() * right + crumb::Vector3::Forward() * forward +
                       crumb::Vector3::Up() * 4.0f,
                   crumb::ForceMode::Impulse);
}

void PlayEffect(std::string_view tag, crumb::Vector3 at) {
    crumb::GameObject* effect = FromPool(tag, at);
    crumb::ParticleSystem* particles =
        effect ? effect->GetComponent<crumb::ParticleSystem>() : nullptr;
    const GameManager* manager = GameManager::Instance();
    if (!particles || !manager || !manager->Timer()) return;
    particles->Play();
    Extensions::Deactive(*effect, EffectTime);
}

void ReportMilestone(std::string_view name) {
    if (GameManager* manager = GameManager::Instance()) manager->SendEvent(name, Completed);
}

// Without a manager or timer the call is dropped, not made at once, so callers cannot count on it
// happening.
void After(float seconds, Timer::Callback method) {
    GameManager* manager = GameManager::Instance();
    if (::Timer* timer = manager ? manager->Timer() : nullptr) timer->Add(method, seconds, "");
}

// Takes a function, not a finished text, so that the caller's string is not built either when
// nobody listens.
void NarrateDone(const std::function<std::string()>& what) {
    if (!crumb::NarrationEnabled()) return;  // built only for someone listening
    const PlayerController* player = PlayerController::Instance();
    const Inventory* inventory = player ? player->Inventory() : nullptr;
    std::string counts;
    if (inventory) {
        // The local keeps the record alive while the loop reads its entries.
        const InventoryData held = inventory->RecordToSave();
        for (const auto& entry : held.Items()) {
            if (!entry || !entry->Name || entry->Amount == 0) continue;
            // The separator goes in front of every entry but the first: 5 of "Coin" and 1 of
            // "Land" give "5 Coin, 1 Land".
            counts +=
                (counts.empty() ? "" : ", ") + std::to_string(entry->Amount) + " " + *entry->Name;
        }
    }
    crumb::Narrate(what() + "; the player holds " + (counts.empty() ? "nothing" : counts));
}

}  // namespace Harvest
