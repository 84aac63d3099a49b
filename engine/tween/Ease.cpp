#include "engine/tween/Ease.hpp"

namespace crumb {
namespace {

constexpr float Overshoot = 1.70158f;

float InBack(float t) {
    return (Overshoot + 1.0f) * t * t * t - Overshoot * t * t;
}

float OutBack(float t) {
    const float u = t - 1.0f;
    return 1.0f + (Overshoot + 1.0f) * u * u * u + Overshoot * u * u;
}

// The in-out curves run the in curve on the first half and its mirror on the second.
float InOut(float (*in)(float), float t) {
    return t < 0.5f ? in(2.0f * t) * 0.5f : 1.0f - in(2.0f - 2.0f * t) * 0.5f;
}

float InQuad(float t) {
    return t * t;
}

float InCubic(float t) {
    return t * t * t;
}

// The in-out back curve overshoots more on each half, as is customary.
float InBackStrong(float t) {
    constexpr float s = Overshoot * 1.525f;
    return (s + 1.0f) * t * t * t - s * t * t;
}

}  // namespace

float Evaluate(Ease ease, float t) {
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return InQuad(t);
        case Ease::OutQuad:
            return t * (2.0f - t);
        case Ease::InOutQuad:
            return InOut(InQuad, t);
        case Ease::InCubic:
            return InCubic(t);
        case Ease::OutCubic:
            return 1.0f - InCubic(1.0f - t);
        case Ease::InBack:
            return InBack(t);
        case Ease::OutBack:
            return OutBack(t);
        case Ease::InOutBack:
            return InOut(InBackStrong, t);
    }
    return t;
}

}  // namespace crumb
