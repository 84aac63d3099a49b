#pragma once
// A picture on a UI element. Disabling the component hides it; the fill amount is the shown
// share of it (a progress bar), kept in [0, 1].

#include <string>

#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"

namespace crumb {

class Image : public Component {
public:
    Color Tint = Color::White();
    std::string Sprite;

    float FillAmount() const { return fillAmount; }
    void SetFillAmount(float amount) { fillAmount = Mathf::Clamp01(amount); }
    const Color& GetColor() const { return Tint; }
    void SetColor(Color color) { Tint = color; }

    template <class V>
    void Reflect(V& v) {
        v("Color", Tint);
        v("Sprite", Sprite);
        v("FillAmount", fillAmount);
    }

private:
    float fillAmount = 1.0f;
};

}  // namespace crumb
