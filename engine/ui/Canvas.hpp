#pragma once
// The root of a UI tree. A screen canvas covers the screen: one canvas unit is one pixel and
// its elements' world positions are screen points (z = 0 plane). A world canvas is a flat
// board of `WorldSize` canvas units, centred on its transform, which places, turns and scales
// it in the world.
//
// A disabled canvas is not drawn and its elements take no touches.

#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"

namespace crumb {

enum class CanvasMode { ScreenSpace, WorldSpace };

class Canvas : public Component {
public:
    CanvasMode Mode = CanvasMode::ScreenSpace;
    Vector2 WorldSize{100, 100};
    // Among screen canvases, a higher order is drawn above and takes touches first.
    int SortOrder = 0;

    // Canvas units: the screen in pixels, or WorldSize.
    Vector2 Size() const;
    bool IsScreenSpace() const { return Mode == CanvasMode::ScreenSpace; }
    // A screen canvas sits with its centre at the screen's centre, unturned and unscaled.
    void PlaceOnScreen();

    void OnCreate() override;
    void OnDestroy() override;

    template <class V>
    void Reflect(V& v) {
        v("Mode", Mode);
        v("WorldSize", WorldSize);
        v("SortOrder", SortOrder);
    }
};

}  // namespace crumb
