#pragma once
// Scenery that may stand between the camera and the player: a solid look and a see-through
// look on the children "SolidBody" and "TransparentBody", one of them active at a time. The
// collider that the camera's rays hit sits on this object, never on a body.

#include "engine/scene/Component.hpp"

namespace crumb {
class GameObject;
}

class TransparentLayer : public crumb::Component {
public:
    void ShowTransparent();
    void ShowSolid();

    void OnStart() override;

private:
    crumb::Ref<crumb::GameObject> solidBody;
    crumb::Ref<crumb::GameObject> transparentBody;
};
