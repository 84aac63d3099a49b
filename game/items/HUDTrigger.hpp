#pragma once
// A world-space canvas drawn only while the player stands inside the object's trigger volume.

#include "engine/scene/Component.hpp"

namespace crumb {
class Canvas;
}

class HUDTrigger : public crumb::Component {
public:
    void OnStart() override;
    void OnTriggerEnter(crumb::Collider& other) override;
    void OnTriggerExit(crumb::Collider& other) override;

private:
    void Show(crumb::Collider& other, bool shown);

    crumb::Ref<crumb::Canvas> canvas;
};
