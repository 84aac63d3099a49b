#pragma once
// A value between a minimum and a maximum, shown by a fill rectangle whose right edge follows
// the value.

#include "engine/scene/Component.hpp"
#include "engine/scene/Delegate.hpp"
#include "engine/scene/Object.hpp"

namespace crumb {

class RectTransform;

class Slider : public Component {
public:
    bool WholeNumbers = false;
    // Its upper anchor's x is set to the normalized value.
    Ref<RectTransform> FillRect;
    Event<float> OnValueChanged;

    float MinValue() const { return minValue; }
    float MaxValue() const { return maxValue; }
    float Value() const { return value; }
    // 0 at the minimum, 1 at the maximum; 0 when the range is empty.
    float NormalizedValue() const;
    void SetMinValue(float min);
    void SetMaxValue(float max);
    // Clamped to the range (and rounded with WholeNumbers); raises OnValueChanged if it changed.
    void SetValue(float newValue);

    void OnCreate() override;

    template <class V>
    void Reflect(V& v) {
        v("MinValue", minValue);
        v("MaxValue", maxValue);
        v("Value", value);
        v("WholeNumbers", WholeNumbers);
        v("FillRect", FillRect);
    }

private:
    void ShowValue();

    float minValue = 0.0f;
    float maxValue = 1.0f;
    float value = 0.0f;
};

}  // namespace crumb
