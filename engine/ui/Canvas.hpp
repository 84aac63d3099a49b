#pragma once
// The root of a UI tree. A screen canvas covers the screen: its elements' world positions are
// screen points (z = 0 plane), and one canvas unit is one pixel unless the canvas scales with
// the screen. A world canvas is a flat board of `WorldSize` canvas units, centred on its
// transform, which places, turns and scales it in the world.
//
// A disabled canvas is not drawn and its elements take no touches. What sizes it changes through
// its setters, which have the UI system lay every element out again.

#include <cstdint>

#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"
#include "engine/ui/RectTransform.hpp"

namespace crumb {

enum class CanvasMode { ScreenSpace, WorldSpace };

class Canvas : public Component {
public:
    // Among screen canvases, a higher order is drawn above and takes touches first.
    int SortOrder = 0;

    CanvasMode Mode() const { return mode; }
    void SetMode(CanvasMode value) { Set(mode, value); }
    Vector2 WorldSize() const { return worldSize; }
    void SetWorldSize(Vector2 value) { Set(worldSize, value); }
    // A screen canvas with this set is that many units across the screen's shorter side, so a
    // HUD keeps its proportions on a phone held either way and on any pixel density; 0 keeps
    // one unit a pixel.
    float ReferenceShortSide() const { return referenceShortSide; }
    void SetReferenceShortSide(float value) { Set(referenceShortSide, value); }
    // A screen canvas with this set lays its elements out in the screen's safe area (clear of
    // notches, rounded corners and system bars) instead of the whole screen.
    bool InSafeArea() const { return inSafeArea; }
    void SetInSafeArea(bool value) { Set(inSafeArea, value); }

    // Canvas units: the screen over the scale factor, or WorldSize.
    Vector2 Size() const;
    // Pixels a canvas unit takes on screen; 1 on a world canvas, whose transform scales it.
    float ScaleFactor() const;
    // The part of the canvas its elements lay out in, in canvas units from its lower-left corner.
    Rect Area() const;
    bool IsScreenSpace() const { return mode == CanvasMode::ScreenSpace; }
    // A screen canvas sits with the centre of its area on that point of the screen, unturned,
    // and scaled by its scale factor. The UI system places it whenever it lays everything out.
    void PlaceOnScreen();

    void OnCreate() override;
    void OnDestroy() override;

    template <class V>
    void Reflect(V& v) {
        v("Mode", mode);
        v("WorldSize", worldSize);
        v("SortOrder", SortOrder);
        v("ReferenceShortSide", referenceShortSide);
        v("InSafeArea", inSafeArea);
    }

private:
    friend class UiSystem;

    template <class T>
    void Set(T& field, T value) {
        if (field == value) return;
        field = value;
        LayOutAgain();
    }
    void LayOutAgain();

    CanvasMode mode = CanvasMode::ScreenSpace;
    Vector2 worldSize{100, 100};
    float referenceShortSide = 0;
    bool inSafeArea = false;
    uint64_t placedInPass = 0;  // the UI system's, so that one above is placed first
};

}  // namespace crumb
