#pragma once
// Tweens: a transform's position, rotation or scale, or any float, eased from its value at the
// start towards a target over a duration. The scene's TweenManager advances them once a frame,
// at the frame's tween phase, by the frame's delta time.
//
// - A tween starts from its target's value at the moment it is created, and first moves in the
//   next tween phase; at completion its target holds exactly the end value.
// - A tween whose target (the transform, or a float tween's owner) is destroyed is dropped
//   without completing. A tween of an inactive object keeps running: hidden panels are
//   animated while they are hidden.
// - Tweens that end in the same frame complete in the order they were started, once all of them
//   hold their end values. A completion may start or kill tweens, also of the same target (a
//   killed one that ended in that frame keeps its end value but does not complete); tweens it
//   starts begin with the next frame.
// - Slots are pooled: steady play allocates nothing per tween.

#include <cstddef>
#include <cstdint>

#include "engine/math/Math.hpp"
#include "engine/scene/Delegate.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/tween/Ease.hpp"

namespace crumb {

class TweenManager;
class TweenPool;

// A weak handle to one tween. Once the tween has completed or been killed the handle is
// inactive and does nothing, even after the manager has reused the tween's slot.
class TweenHandle {
public:
    TweenHandle() = default;

    TweenHandle& SetEase(Ease ease);
    // Called once, when the tween reaches its end; not if it is killed or its owner is gone.
    TweenHandle& OnComplete(Delegate<void()> callback);
    // Stops the tween; with `complete`, its target jumps to the end value and the completion runs.
    void Kill(bool complete = false);
    bool IsActive() const;

private:
    friend class TweenPool;
    TweenHandle(TweenPool* pool, uint32_t index, uint32_t generation)
        : pool(pool), index(index), generation(generation) {}

    TweenPool* pool = nullptr;  // its manager's
    uint32_t index = 0;
    uint32_t generation = 0;
};

// A timeline of tweens: appended ones run one after the other, joined ones together with the
// last appended one. It starts with the next frame; each member starts from its target's value
// at the moment its turn comes.
class TweenSequence {
public:
    TweenSequence() = default;

    // Tweens that are inactive or already in a sequence are ignored.
    TweenSequence& Append(TweenHandle tween);
    TweenSequence& Join(TweenHandle tween);
    TweenSequence& AppendInterval(float seconds);
    TweenSequence& OnComplete(Delegate<void()> callback);
    // Kills its tweens too; with `complete`, each of them completes, then the sequence.
    void Kill(bool complete = false);
    bool IsActive() const;

private:
    friend class TweenPool;
    TweenSequence(TweenPool* pool, uint32_t index, uint32_t generation)
        : pool(pool), index(index), generation(generation) {}

    TweenPool* pool = nullptr;  // its manager's
    uint32_t index = 0;
    uint32_t generation = 0;
};

class TweenManager : public SceneService {
public:
    static constexpr size_t DefaultTweenCapacity = 200;
    static constexpr size_t DefaultSequenceCapacity = 50;

    explicit TweenManager(Scene& scene);
    ~TweenManager() override;
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    // Preallocates room for this many tweens and sequences alive at once. More may exist; the
    // pool then grows.
    void SetCapacity(size_t tweens, size_t sequences);
    size_t TweenCapacity() const;
    size_t SequenceCapacity() const;
    size_t ActiveTweens() const;

    TweenHandle Move(Transform& target, Vector3 position, float duration);
    TweenHandle LocalMove(Transform& target, Vector3 localPosition, float duration);
    TweenHandle Scale(Transform& target, Vector3 localScale, float duration);
    // A linear move to `localEnd` with `jumps` parabolic hops of height `power` in local y on top.
    TweenHandle LocalJump(Transform& target, Vector3 localEnd, float power, int jumps,
                          float duration);
    // Turns the rotation until forward points at `point` (seen from where the target is now).
    TweenHandle LookAt(Transform& target, Vector3 point, float duration,
                       Vector3 up = Vector3::Up());
    // Hands each frame's value to `onUpdate`; ends with `owner`.
    TweenHandle Float(const Object& owner, float startValue, float endValue, float duration,
                      Delegate<void(float)> onUpdate);
    // The same for a component, whose handler most likely writes its object: the pass visits
    // the tween with its object's transform tweens.
    TweenHandle Float(Component& owner, float startValue, float endValue, float duration,
                      Delegate<void(float)> onUpdate);
    TweenSequence NewSequence();

    // Kills every tween of `target` (a transform, or a float tween's owner) that exists now;
    // with `complete`, each jumps to its end and completes. Returns how many were killed.
    int KillTweens(const Object& target, bool complete = false);
    void KillAll();

    // One tween phase; the scene's frame calls it with the frame's delta time.
    void Update(float deltaTime);

private:
    // The slots, the pass and the sequences, declared in engine/tween/TweenPool.hpp. The pool is
    // kept in place, so that a call reaches it without a pointer to follow first.
    alignas(8) std::byte poolStorage[320];
    TweenPool& Pool();
    const TweenPool& Pool() const;
};

// Shorthands that find the target's scene's TweenManager.
namespace Tween {
TweenHandle Move(Transform& target, Vector3 position, float duration);
TweenHandle LocalMove(Transform& target, Vector3 localPosition, float duration);
TweenHandle Scale(Transform& target, Vector3 localScale, float duration);
TweenHandle LocalJump(Transform& target, Vector3 localEnd, float power, int jumps, float duration);
TweenHandle LookAt(Transform& target, Vector3 point, float duration, Vector3 up = Vector3::Up());
TweenHandle Float(Component& owner, float startValue, float endValue, float duration,
                  Delegate<void(float)> onUpdate);
TweenSequence NewSequence(Scene& scene);
int KillTweens(Transform& target, bool complete = false);
int KillTweens(Component& owner, bool complete = false);
}  // namespace Tween

}  // namespace crumb
