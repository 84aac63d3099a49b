/*
 * Keeps a number within its range and stretches the fill rectangle to show it. Creation and range
 * changes go through SetValue, which stores the value and moves the fill before raising the event,
 * so listeners read the new state.
 */
#include "engine/ui/Slider.hpp"

#include <cmath>

#include "engine/ui/RectTransform.hpp"

namespace crumb {

void Slider::OnCreate() {
    SetValue(value);
}

float Slider::NormalizedValue() const {
    return maxValue == minValue ? 0.0f : Mathf::InverseLerp(minValue, maxValue, value);
}

void Slider::SetMinValue(float min) {
    minValue = min;
    SetValue(value);
}

void Slider::SetMaxValue(float max) {
    maxValue = max;
    SetValue(value);
}

void Slider::SetValue(float newValue) {
    // The bounds are sorted first, so a minimum above the maximum still clamps between the two.
    float clamped =
        Mathf::Clamp(newValue, std::fmin(minValue, maxValue), std::fmax(minValue, maxValue));
    if (WholeNumbers) clamped = std::round(clamped);
    const bool changed = clamped != value;
    value = clamped;
    // Shown even when unchanged: the range may have moved under the value.
    ShowValue();
    if (changed) OnValueChanged.Raise(value);
}

void Slider::ShowValue() {
    if (RectTransform* fill = FillRect.Get())
        fill->SetAnchorMax({NormalizedValue(), fill->AnchorMax().y});
}

}  // namespace crumb
