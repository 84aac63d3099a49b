#pragma once
// What the UI shows, gathered for drawing: the quads of every visible Image and TextLabel of
// each enabled canvas, in drawing order. Corners are in world space, which on a screen canvas
// is screen pixels (z = 0), so an element's tweens, scale and turn show as they are.

#include <vector>

#include "engine/math/Math.hpp"

namespace crumb {

class FontAtlas;
class Scene;

enum class UiShape { Solid, Disc, Glyph };

struct UiQuad {
    Vector3 Corners[4];  // lower-left, lower-right, upper-right, upper-left
    Vector2 UvMin, UvMax;
    Color Tint;
    UiShape Shape = UiShape::Solid;
};

struct UiLayer {
    bool WorldSpace = false;
    std::vector<UiQuad> Quads;
};

// Screen canvases come in their sort order (lowest first), after the world canvases; within
// a canvas, an element comes before its children. Without a font, labels are left out.
std::vector<UiLayer> CollectUi(Scene& scene, const FontAtlas* font);

}  // namespace crumb
