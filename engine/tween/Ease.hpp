#pragma once
// Easing curves: map a tween's elapsed fraction t in [0, 1] to its progress, 0 at t = 0 and 1 at
// t = 1. The Back curves overshoot (Out) or dip below the start (In) by the classic 1.70158.

#include <cstdint>

namespace crumb {

enum class Ease : uint8_t {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InBack,
    OutBack,
    InOutBack,
};

float Evaluate(Ease ease, float t);

}  // namespace crumb
