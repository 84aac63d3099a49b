#pragma once
// A rich-text label: its text may carry markup tags, which the renderer interprets.

#include <string>
#include <utility>

#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"

namespace crumb {

class TextLabel : public Component {
public:
    Color Tint = Color::Black();
    float FontSize = 36.0f;

    const std::string& Text() const { return text; }
    void SetText(std::string value) { text = std::move(value); }

    template <class V>
    void Reflect(V& v) {
        v("Text", text);
        v("Color", Tint);
        v("FontSize", FontSize);
    }

private:
    std::string text;
};

}  // namespace crumb
