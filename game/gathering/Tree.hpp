#pragma once
// A tree the player chops: standing in its volume, the player knocks out one wood piece every
// 0.4 s (three "Wood" pickups and a puff of dust each) while the remaining pieces fall under
// gravity; they freeze again 1 s after the last cut. With the last piece gone, the child
// "Tree" shrinks away and the tree is destroyed, which its spawn point notices.

#include <string>
#include <vector>

#include "engine/scene/Component.hpp"

namespace crumb {
class Collider;
class Rigidbody;
}  // namespace crumb

class PlayerController;
class Wood;

class Tree : public crumb::Component {
public:
    static constexpr float FirstCut = 0.1f;
    static constexpr float CutInterval = 0.4f;
    static constexpr int PickupsPerPiece = 3;
    static constexpr float FreezeDelay = 1.0f;  // after the last cut, the pieces freeze
    static constexpr float FallDelay = 0.2f;
    static constexpr float FallTime = 0.25f;

    std::string CheckSetUp() const;

    // Knocks out the next piece; run as the repeating call "Cut".
    void Cut();

    size_t PiecesLeft() const { return woods.size(); }
    const crumb::PooledVector<crumb::Ref<crumb::Rigidbody>>& Bodies() const { return bodies; }
    bool BodiesEnabled() const { return enableBoides; }

    void OnCreate() override;
    void OnTriggerEnter(crumb::Collider& other) override;
    void OnTriggerExit(crumb::Collider& other) override;

private:
    void EnableBoides();
    void DisableBoides();
    void SetBodiesDynamic(bool dynamic);
    void Fall();
    void Remove();

    crumb::Ref<crumb::Transform> tree;
    // Pooled: a tree is built again from its template whenever one is felled.
    crumb::PooledVector<crumb::Ref<Wood>> woods;
    crumb::PooledVector<crumb::Ref<crumb::Rigidbody>> bodies;
    crumb::Ref<PlayerController> player;
    bool enableBoides = false;
};
