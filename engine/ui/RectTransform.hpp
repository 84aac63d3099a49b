#pragma once
// A UI element's rectangle, laid out relative to its parent's rectangle by anchors.
//
// Canvas space has its origin at the canvas's lower-left corner, in canvas units (pixels on a
// screen canvas that does not scale). The anchors are fractions of the parent's rectangle; their
// corners plus the size delta give the size, and the pivot sits at the anchored position from the
// anchors' reference point (the anchors' box at the pivot's fraction). The layout moves the
// transform so that it stands at the pivot; a move made afterwards (a tween) stays until the
// layout's inputs change.
//
// The fields change through their setters, which tell the UI system: a frame in which no element,
// canvas, screen or hierarchy changed lays nothing out. A scene file's values are read before the
// element is made, or with a change of the hierarchy that the next layout sees.

#include <cstdint>

#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"

namespace crumb {

class Camera;
class Canvas;

struct Rect {
    float X = 0, Y = 0, Width = 0, Height = 0;

    Vector2 Min() const { return {X, Y}; }
    Vector2 Max() const { return {X + Width, Y + Height}; }
    Vector2 Size() const { return {Width, Height}; }
    Vector2 Center() const { return {X + Width * 0.5f, Y + Height * 0.5f}; }
    // The point at fractions `at` of the width and height.
    Vector2 PointAt(Vector2 at) const { return {X + Width * at.x, Y + Height * at.y}; }
    bool Contains(Vector2 p) const {
        return p.x >= X && p.x <= X + Width && p.y >= Y && p.y <= Y + Height;
    }
    bool operator==(const Rect&) const = default;
};

class RectTransform : public Component {
public:
    Vector2 AnchorMin() const { return anchorMin; }
    Vector2 AnchorMax() const { return anchorMax; }
    Vector2 Pivot() const { return pivot; }
    Vector2 AnchoredPosition() const { return anchoredPosition; }
    Vector2 SizeDelta() const { return sizeDelta; }
    // Setting the value already held changes nothing: code may set a rectangle every frame.
    void SetAnchorMin(Vector2 value) { Set(anchorMin, value); }
    void SetAnchorMax(Vector2 value) { Set(anchorMax, value); }
    void SetPivot(Vector2 value) { Set(pivot, value); }
    void SetAnchoredPosition(Vector2 value) { Set(anchoredPosition, value); }
    void SetSizeDelta(Vector2 value) { Set(sizeDelta, value); }

    // The canvas this element belongs to: on its own object or the nearest above it.
    Canvas* GetCanvas() const;
    Rect CanvasRect() const;
    Vector2 PivotPosition() const;  // in canvas space
    // Where the anchored position is measured from, in canvas space.
    Vector2 AnchorReference() const;
    // The rectangle relative to the pivot, in the element's own units.
    Rect LocalRect() const;

    // Places the transform at the pivot, if the layout's inputs changed since last time.
    void ApplyLayout();

    // The screen point on the element's plane, relative to its pivot in its own units; false
    // when the point misses the plane (or the element is squashed to nothing). World canvases
    // are reached through `camera`; without one they miss.
    bool ScreenToLocalPoint(Vector2 screen, const Camera* camera, Vector2& local) const;
    bool ContainsScreenPoint(Vector2 screen, const Camera* camera) const;

    void OnEnable() override;
    void OnDisable() override;
    void OnCreate() override;
    void OnDestroy() override;

    // While a layout pass runs, nothing that decides a rectangle changes, so each rectangle is
    // checked once per pass instead of once per descendant that asks.
    static void BeginLayoutPass();
    static void EndLayoutPass();
    // Something that rectangles anywhere may hang on changed (a canvas's size or mode).
    static void LayoutsMayHaveChanged();

    template <class V>
    void Reflect(V& v) {
        v("AnchorMin", anchorMin);
        v("AnchorMax", anchorMax);
        v("Pivot", pivot);
        v("AnchoredPosition", anchoredPosition);
        v("SizeDelta", sizeDelta);
    }

private:
    friend class UiSystem;

    void Set(Vector2& field, Vector2 value);

    // What a layout is worked out from: the element's own fields, the canvas's size where the
    // element or its parent is a canvas, and the parent's layout by its revision.
    struct Inputs {
        Vector2 AnchorMin, AnchorMax, Pivot, AnchoredPosition, SizeDelta;
        Rect CanvasArea;         // the safe area's part of the screen, in canvas units, may move
        uint64_t Hierarchy = 0;  // the scene's hierarchy version the lookups below are from
        uint64_t ParentRevision = 0;
        bool operator==(const Inputs&) const = default;
    };

    // What the layouts of all elements hang on besides their own fields and their parents':
    // while it is as it was at an element's last refresh and the element was not set since, no
    // input of its layout, nor of any element above it, can have changed.
    struct Settled {
        uint64_t Edits = 0;  // sets of elements that have children, and changes of canvases
        uint64_t Hierarchy = 0;
        Vector2 Screen;
        Rect SafeArea;
        bool operator==(const Settled&) const = default;
    };

    // Brings the kept layout up to date: worked out again only when one of its inputs changed,
    // so that an element asked again (by a layout, or by its children) costs a comparison. An
    // element asked outside a layout pass (the joystick's handle, set as it moves) checks what
    // it is settled on instead of the inputs of every element up to its canvas.
    void Refresh() const;
    void CheckInputs(uint64_t hierarchy) const;
    void FindNeighbours(uint64_t hierarchy) const;
    Rect ParentRect() const;
    Vector2 AnchorReferenceIn(const Rect& parent) const;

    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition;
    Vector2 sizeDelta{100, 100};

    Vector2 lastLayout;
    bool laidOut = false;
    int shownSlot = -1;   // in the UI system's list of the elements a whole layout visits
    bool queued = false;  // in its list of the elements changed since its last layout
    // Laid out outside a layout pass since its fields were last set (the joystick's handle,
    // placed as it moves).
    bool laidOutSinceSet = false;
    mutable bool known = false;
    mutable Inputs inputs;
    mutable bool settledKnown = false;  // cleared by a set of its own fields
    mutable Settled settled;
    mutable uint64_t refreshedInPass = 0;
    mutable uint64_t revision = 0;  // grows when `area` or `pivotAt` change
    mutable Rect area;
    mutable Vector2 pivotAt;
    // Found again whenever the hierarchy changes.
    mutable const Canvas* ownCanvas = nullptr;
    mutable const RectTransform* parentRect = nullptr;
    mutable const Canvas* parentCanvas = nullptr;
};

}  // namespace crumb
