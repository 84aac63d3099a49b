/*
 * Finds states and parameters by name with linear scans, and samples a state's motion at a blend
 * value.
 */
#include "engine/animation/AnimatorController.hpp"

namespace crumb {

AnimatorMotion AnimatorState::Sample(float blend) const {
    // Motions must hold at least one entry.
    if (BlendParameter.empty() || blend <= Motions.front().Threshold) return Motions.front();
    for (size_t i = 1; i < Motions.size(); ++i) {
        const AnimatorMotion& a = Motions[i - 1];
        const AnimatorMotion& b = Motions[i];
        if (blend > b.Threshold) continue;
        // Here `blend` lies above a.Threshold and at most at b.Threshold. With thresholds 0, 2 and
        // 6, a blend of 3 gives t = 0.25, so lengths 1 and 2 blend to 1.25.
        const float t = (blend - a.Threshold) / (b.Threshold - a.Threshold);
        return {blend, Mathf::LerpUnclamped(a.Length, b.Length, t),
                Vector3::LerpUnclamped(a.Velocity, b.Velocity, t),
                Mathf::LerpUnclamped(a.TurnSpeed, b.TurnSpeed, t)};
    }
    return Motions.back();
}

int AnimatorLayer::FindState(std::string_view name) const {
    for (size_t i = 0; i < States.size(); ++i) {
        if (States[i].Name == name) return static_cast<int>(i);
    }
    return -1;
}

int AnimatorController::FindParameter(std::string_view name) const {
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i].Name == name) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace crumb
