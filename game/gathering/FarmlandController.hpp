#pragma once
// A crop field. It plants copies of its plant template on a grid of cells below its child
// "Plants", leaving a random share of them empty, one plant a frame. Standing in the field, the
// player gets a cut button ("UI"); pressing it hands over the scythe, which cuts every plant it
// touches. Once the field is bare the scythe is put away and the field is planted again 10 s
// after its last plant was cut, however the field was emptied.

#include <string>

#include "engine/assets/ComponentRegistry.hpp"
#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"
#include "engine/scene/Sequence.hpp"

namespace crumb {
class Collider;
}

class PlayerController;

class FarmlandController : public crumb::Component {
public:
    static constexpr float CheckInterval = 0.1f;
    static constexpr float ReplantDelay = 10.0f;
    static constexpr float GrowTime = 0.25f;
    static constexpr float CellOffset = 0.25f;  // of the first cell, from the field's corner
    static constexpr float Scatter = 0.15f;     // of every plant, along x and z

    template <class V>
    void Reflect(V& v) {
        v("plant", plant);
        v("center", center);
        v("size", size);
        v("step", step);
        v("randomFactor", randomFactor);
        v("startSpawned", startSpawned);
    }
    std::string CheckSetUp() const;

    // Starts the planting sequence; also called by the land plot the field belongs to.
    void SpawnPlants();
    // Hands the player the scythe; bound to the field's cut button.
    void Cut();
    // Told by each of its plants as it is cut.
    void PlantCut();

    // Plants standing, not counting those cut in this frame.
    int PlantCount() const;
    PlayerController* Player() const;
    bool ReplantPending() const { return replantPending; }

    void OnCreate() override;
    void OnTriggerEnter(crumb::Collider& other) override;
    void OnTriggerExit(crumb::Collider& other) override;

private:
    crumb::Sequence Spawn();
    crumb::Vector3 CalculatePosition(int w, int h);
    void CheckCutting();
    void Emptied();
    void Replant();
    void ShowUI(bool shown);

    crumb::TemplateRef plant;
    crumb::Vector3 center;
    crumb::Vector3 size;
    float step = 10;
    int randomFactor = 3;
    bool startSpawned = false;
    crumb::Ref<crumb::Transform> plants;
    crumb::Ref<crumb::Transform> ui;
    crumb::Ref<PlayerController> player;
    bool replantPending = false;
};
