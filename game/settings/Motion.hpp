#pragma once
// The player's reduced-motion choice for one scene, and the HUD movements that follow it: with
// it on, panels and labels that would pop in, fold away with an overshoot or pulse settle at once.
// The world itself (crops, buildings and ovens growing in) keeps moving: that is the game's news,
// not decoration.

#include "engine/math/Math.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/tween/TweenManager.hpp"

namespace crumb {
class Animation;
class Transform;
}  // namespace crumb

class Motion : public crumb::SceneService {
public:
    explicit Motion(crumb::Scene&) {}

    bool Reduced() const { return reduced; }
    void SetReduced(bool value) { reduced = value; }

    // A scale tween of a HUD piece. With reduced motion it takes no time: the piece stands at
    // `scale` after this frame's tween phase and the completion still runs then.
    static crumb::TweenHandle Pop(crumb::Transform& target, crumb::Vector3 scale, float duration,
                                  crumb::Ease ease);
    // Plays `clip` (a label's pulse) unless motion is reduced.
    static void Pulse(crumb::Animation* animation, const char* clip);

private:
    bool reduced = false;
};
