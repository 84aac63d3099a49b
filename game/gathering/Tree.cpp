/*
 * Chops a tree piece by piece while the player is in its volume. OnTriggerEnter() starts the
 * repeating call "Cut" and OnTriggerExit() stops it; each Cut() takes one entry from `woods`,
 * turns it into pickups and restarts the freeze delay for the remaining `bodies`. When `woods`
 * runs empty, Fall() and then Remove() finish the tree off.
 */
#include "game/gathering/Tree.hpp"

#include <algorithm>

#include "engine/audio/Audio.hpp"
#include "engine/physics/Collider.hpp"
#include "engine/physics/Rigidbody.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/tween/TweenManager.hpp"
#include "game/gathering/Harvest.hpp"
#include "game/gathering/Wood.hpp"
#include "game/player/PlayerController.hpp"

std::string Tree::CheckSetUp() const {
    if (!GetTransform().Find("Tree")) return "has no child \"Tree\" (what shrinks away at the end)";
    if (!GetGameObject().GetComponentInChildren<Wood>())
        return "has no wood pieces (objects with a Wood component below it)";
    return "";
}

void Tree::OnCreate() {
    RegisterMethod("Cut", &Tree::Cut);
    RegisterMethod("DisableBoides", &Tree::DisableBoides);
    GetGameObject().ForEachComponentInChildren<Wood>(
        [this](Wood& wood) { woods.emplace_back(wood); });
    // Takes in every rigidbody found below the tree, so `bodies` may be longer than `woods` and in
    // another order.
    GetGameObject().ForEachComponentInChildren<crumb::Rigidbody>(
        [this](crumb::Rigidbody& body) { bodies.emplace_back(body); });
    tree = GetTransform().Find("Tree");
}

void Tree::OnTriggerEnter(crumb::Collider& other) {
    if (woods.empty() || !other.CompareTag("Player")) return;
    player = other.GetComponent<PlayerController>();
    if (player) player->CutTree(*this, true);
    // The player's collider may report twice (a second shape, a jitter at the edge): one
    // chopping rhythm per tree.
    if (!IsInvoking("Cut")) InvokeRepeating("Cut", FirstCut, CutInterval);
}

void Tree::OnTriggerExit(crumb::Collider& other) {
    if (!other.CompareTag("Player")) return;
    if (player) player->CutTree(*this, false);
    CancelInvoke("Cut");
}

void Tree::Cut() {
    if (woods.empty()) return;
    // Each cut pushes the freeze back. Cuts come 0.4 s apart and the delay is 1 s, so the pieces
    // stay loose for as long as the chopping goes on.
    CancelInvoke("DisableBoides");
    if (!enableBoides) EnableBoides();
    const crumb::Ref<Wood> piece = woods.front();
    // The entry goes even if its object no longer exists, so each call brings the tree one piece
    // nearer its end.
    woods.erase(woods.begin());
    if (Wood* wood = piece.Get()) {
        const crumb::Vector3 at = wood->GetTransform().Position();
        for (int i = 0; i < PickupsPerPiece; ++i)
            Harvest::ThrowPickup("Wood", at, GetRandom());
        Harvest::PlayEffect("DirtyEffect", at);
        GetScene().Service<crumb::Audio>().Play(crumb::Sound::Chop);
        // Its own body, wherever it stands in the list: a tree may carry other bodies too.
        const crumb::Ref<crumb::Rigidbody> body = wood->GetComponent<crumb::Rigidbody>();
        if (auto it = std::find(bodies.begin(), bodies.end(), body); it != bodies.end())
            bodies.erase(it);
        GetScene().Destroy(wood->GetGameObject());
    }
    // The player may still be standing in the volume, so the chopping pose and the rhythm are
    // ended here rather than left to OnTriggerExit().
    if (woods.empty()) {
        if (player) player->CutTree(*this, false);
        CancelInvoke("Cut");
        Harvest::After(FallDelay, Timer::Callback::Bind(this, &Tree::Fall));
        Harvest::NarrateDone([] { return std::string("a tree is felled"); });
    }
    Invoke("DisableBoides", FreezeDelay);
    Harvest::ReportMilestone("tree_chopping");
}

void Tree::EnableBoides() {
    enableBoides = true;
    SetBodiesDynamic(true);
}

void Tree::DisableBoides() {
    enableBoides = false;
    SetBodiesDynamic(false);
}

void Tree::SetBodiesDynamic(bool dynamic) {
    for (const crumb::Ref<crumb::Rigidbody>& body : bodies) {
        if (!body) continue;
        // Gravity and the kinematic flag are switched together: a kinematic body is not moved by
        // forces, so gravity alone would not make it fall.
        body->SetUseGravity(dynamic);
        body->SetIsKinematic(!dynamic);
    }
}

void Tree::Fall() {
    // Without the child there is nothing to shrink, and the tree is destroyed directly.
    if (!tree) {
        Remove();
        return;
    }
    crumb::Tween::Scale(*tree, crumb::Vector3::Zero(), FallTime)
        .SetEase(crumb::Ease::InBack)
        .OnComplete(crumb::Delegate<void()>::Bind(this, &Tree::Remove));
}

void Tree::Remove() {
    GetScene().Destroy(GetGameObject());
}
