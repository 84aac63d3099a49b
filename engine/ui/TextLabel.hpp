#pragma once
// A rich-text label: its text may carry markup tags, which the renderer interprets.

#include <string_view>

#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"
#include "engine/scene/SmallBlocks.hpp"

namespace crumb {

class TextLabel : public Component {
public:
    Color Tint = Color::Black();
    float FontSize = 36.0f;

    std::string_view Text() const { return text; }
    void SetText(std::string_view value) { text.assign(value); }

    template <class V>
    void Reflect(V& v) {
        v("Text", text);
        v("Color", Tint);
        v("FontSize", FontSize);
    }

private:
    // Recycled memory: labels come with the copies of templates built in play, and a text of
    // more than a few letters would otherwise take a new block of the heap each time.
    PooledString text;
};

}  // namespace crumb
