#pragma once
// A place where one tree stands. It places a copy of a template and watches it every 0.1 s
// until it is gone, then says so once through `Destoryed`.

#include "engine/scene/Component.hpp"
#include "engine/scene/Delegate.hpp"

namespace crumb {
class Template;
}

class SpawnPoint : public crumb::Component {
public:
    static constexpr float CheckInterval = 0.1f;
    static constexpr float GrowTime = 0.3f;

    crumb::Event<SpawnPoint&> Spawned;
    crumb::Event<SpawnPoint&> Destoryed;

    // Places a copy of `obj` on the point, keeping the template's own pose relative to it;
    // `scale` grows it in from nothing, `jump` hops it in place.
    void SpawnObject(const crumb::Template& obj, bool scale, bool jump);

    crumb::GameObject* SpawnedObject() const { return spawnObj.Get(); }

    void OnCreate() override;

private:
    void CheckObject();

    crumb::Ref<crumb::GameObject> spawnObj;
};
