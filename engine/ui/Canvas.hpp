#pragma once
// The root of a UI tree. A screen canvas covers the screen: its elements' world positions are
// screen points (z = 0 plane), and one canvas unit is one pixel unless the canvas scales with
// the screen. A world canvas is a flat board of `WorldSize` canvas units, centred on its
// transform, which places, turns and scales it in the world.
//
// A disabled canvas is not drawn and its elements take no touches.

#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"
#include "engine/ui/RectTransform.hpp"

namespace crumb {

enum class CanvasMode { ScreenSpace, WorldSpace };

class Canvas : public Component {
public:
    CanvasMode Mode = CanvasMode::ScreenSpace;
    Vector2 WorldSize{100, 100};
    // Among screen canvases, a higher order is drawn above and takes touches first.
    int SortOrder = 0;
    // A screen canvas with this set is that many units across the screen's shorter side, so a
    // HUD keeps its proportions on a phone held either way and on any pixel density; 0 keeps
    // one unit a pixel.
    float ReferenceShortSide = 0;
    // A screen canvas with this set lays its elements out in the screen's safe area (clear of
    // notches, rounded corners and system bars) instead of the whole screen.
    bool InSafeArea = false;

    // Canvas units: the screen over the scale factor, or WorldSize.
    Vector2 Size() const;
    // Pixels a canvas unit takes on screen; 1 on a world canvas, whose transform scales it.
    float ScaleFactor() const;
    // The part of the canvas its elements lay out in, in canvas units from its lower-left corner.
    Rect Area() const;
    bool IsScreenSpace() const { return Mode == CanvasMode::ScreenSpace; }
    // A screen canvas sits with the centre of its area on that point of the screen, unturned,
    // and scaled by its scale factor.
    void PlaceOnScreen();

    void OnCreate() override;
    void OnDestroy() override;

    template <class V>
    void Reflect(V& v) {
        v("Mode", Mode);
        v("WorldSize", WorldSize);
        v("SortOrder", SortOrder);
        v("ReferenceShortSide", ReferenceShortSide);
        v("InSafeArea", InSafeArea);
    }
};

}  // namespace crumb
