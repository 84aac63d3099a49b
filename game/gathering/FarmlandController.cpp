/*
 * Keeps a field going round from planting to cutting to replanting. Spawn fills the grid over many
 * frames, and the trigger methods keep `player` set while someone stands in the field, which Cut
 * and the button depend on. A bare field is noticed in two ways, by PlantCut and by the repeated
 * CheckCutting, and both lead to Emptied. That puts the scythe away and schedules Replant, with
 * `replantPending` holding it to one at a time.
 */
#include "game/gathering/FarmlandController.hpp"

#include <algorithm>

#include "engine/physics/Collider.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/time/Random.hpp"
#include "engine/tween/TweenManager.hpp"
#include "game/gathering/Harvest.hpp"
#include "game/gathering/Plant.hpp"
#include "game/player/PlayerController.hpp"

std::string FarmlandController::CheckSetUp() const {
    if (!plant) return "has no plant template (\"plant\")";
    if (!GetTransform().Find("Plants")) return "has no child \"Plants\" (the parent of its plants)";
    return "";
}

PlayerController* FarmlandController::Player() const {
    return player.Get();
}

void FarmlandController::OnCreate() {
    RegisterMethod("CheckCutting", &FarmlandController::CheckCutting);
    ui = GetTransform().Find("UI");
    plants = GetTransform().Find("Plants");
    // Comes after the lookups, as Spawn puts its plants below `plants` and gives up without it.
    if (startSpawned) SpawnPlants();
}

void FarmlandController::SpawnPlants() {
    StartSequence(Spawn());
}

crumb::Sequence FarmlandController::Spawn() {
    // A step of zero or less would make endless rows; a factor below one plants every cell.
    const int factor = std::max(randomFactor, 1);
    if (step <= 0 || !plant) co_return;
    // A part of a cell counts as a whole one: with a depth of 2.2 and a step of 0.5, h runs from 0
    // to 4, which makes five rows.
    for (int h = 0; static_cast<float>(h) < size.z / step; ++h) {
        for (int w = 0; static_cast<float>(w) < size.x / step; ++w) {
            // The upper bound is left out of the draw, so a factor of 3 gives 0, 1 or 2 and plants
            // about one cell in three.
            if (GetRandom().Range(0, factor) != 0) continue;
            // Checked again for each plant, because the sequence waits between frames and the
            // parent may be gone by then.
            if (!plants) co_return;
            crumb::GameObject& copy = GetScene().Instantiate(*plant, plants.Get());
            if (Plant* planted = copy.GetComponent<Plant>()) planted->SetField(*this);
            crumb::Transform& transform = copy.GetTransform();
            transform.SetLocalScale(crumb::Vector3::Zero());
            transform.SetPosition(CalculatePosition(w, h));
            crumb::Tween::Scale(transform, crumb::Vector3::One(), GrowTime)
                .SetEase(crumb::Ease::OutBack);
            co_await crumb::NextFrame();
        }
    }
    // The cut button comes back for a player who stayed in the field.
    if (player) ShowUI(true);
}

crumb::Vector3 FarmlandController::CalculatePosition(int w, int h) {
    const crumb::Vector3 world = plants->Position();
    const crumb::Vector3 local = plants->LocalPosition();
    const float rx = GetRandom().Range(-Scatter, Scatter);
    const float rz = GetRandom().Range(-Scatter, Scatter);
    return {local.x + (world.x + step * static_cast<float>(w) - size.x * 0.5f + CellOffset + rx),
            local.y,
            local.z + (world.z + step * static_cast<float>(h) - size.z * 0.5f + CellOffset + rz)};
}

// A plant being destroyed is still among the children, so a plain child count would not reach zero
// at the last cut.
int FarmlandController::PlantCount() const {
    if (!plants) return 0;
    int count = 0;
    for (const crumb::Transform* child : plants->Children())
        count += child->GetGameObject().IsDestroyPending() ? 0 : 1;
    return count;
}

void FarmlandController::OnTriggerEnter(crumb::Collider& other) {
    if (!plants || plants->ChildCount() == 0 || !other.CompareTag("Player")) return;
    player = other.GetComponent<PlayerController>();
    ShowUI(true);
}

void FarmlandController::OnTriggerExit(crumb::Collider& other) {
    if (!other.CompareTag("Player")) return;
    ShowUI(false);
    // Must come before the reference is cleared, as the scythe is put away through it.
    if (player) player->CutPlant(*this, false);
    player = nullptr;
    CancelInvoke("CheckCutting");
}

void FarmlandController::Cut() {
    if (!player) return;
    ShowUI(false);
    player->CutPlant(*this, true);
    InvokeRepeating("CheckCutting", 0.0f, CheckInterval);
}

void FarmlandController::CheckCutting() {
    if (PlantCount() == 0) Emptied();
}

void FarmlandController::PlantCut() {
    if (PlantCount() == 0) Emptied();
}

// Reached from the last cut itself, so neither the player walking out before the next check
// nor a scythe reaching over from a neighbouring field leaves the field bare.
void FarmlandController::Emptied() {
    if (player) player->CutPlant(*this, false);
    CancelInvoke("CheckCutting");
    // The last cut and the repeated check can both report the same bare field; only the first
    // schedules a replanting.
    if (replantPending) return;
    replantPending = true;
    Harvest::NarrateDone([this] { return "the " + GetGameObject().Name() + " is cut"; });
    Harvest::After(ReplantDelay, Timer::Callback::Bind(this, &FarmlandController::Replant));
}

void FarmlandController::Replant() {
    // Cleared before the early return below, or Emptied would never schedule another replanting.
    replantPending = false;
    // Planted meanwhile (its land plot opened): a second crop on top would crowd the cells.
    if (PlantCount() > 0) return;
    SpawnPlants();
}

void FarmlandController::ShowUI(bool shown) {
    if (ui) ui->GetGameObject().SetActive(shown);
}
