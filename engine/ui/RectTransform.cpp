/*
 * Works out an element's rectangle in canvas space and moves its transform to match. The getters
 * call Refresh, which goes up through the parents only if something a layout hangs on has changed;
 * CheckInputs then recomputes the rectangle and raises a revision that the children compare.
 * Setters mark the element stale and tell the UI system, whose passes call ApplyLayout. The pass
 * number and the edit counter are shared by all elements.
 */
#include "engine/ui/RectTransform.hpp"

#include <cmath>

#include "engine/camera/Camera.hpp"
#include "engine/input/Input.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/ui/Canvas.hpp"
#include "engine/ui/UiSystem.hpp"

namespace crumb {

namespace {
Vector2 Scaled(Vector2 a, Vector2 b) {
    return {a.x * b.x, a.y * b.y};
}

// The world point where the screen point meets the plane of `t`, if it does.
bool OnElementPlane(const Transform& t, const Canvas& canvas, Vector2 screen, const Camera* camera,
                    Vector3& world) {
    if (canvas.IsScreenSpace()) {
        world = {screen.x, screen.y, t.Position().z};
        return true;
    }
    if (!camera) return false;
    Ray ray = camera->ScreenPointToRay({screen.x, screen.y, 0});
    Vector3 normal = t.Forward();
    // Close to zero, the ray runs nearly along the plane and the division below would blow up; a
    // negative distance means the plane lies behind the ray's start.
    float facing = Vector3::Dot(ray.Direction, normal);
    if (std::fabs(facing) < Mathf::Epsilon) return false;
    float distance = Vector3::Dot(t.Position() - ray.Origin, normal) / facing;
    if (distance < 0) return false;
    world = ray.GetPoint(distance);
    return true;
}
}  // namespace

namespace {
uint64_t layoutPass = 0;  // the running pass; 0 outside a pass
uint64_t lastLayoutPass = 0;
// A set of a childless element changes its own layout only: it unsettles that one alone.
uint64_t layoutEdits = 0;
}  // namespace

void RectTransform::BeginLayoutPass() {
    // Pass numbers start at 1 and are not reused, so an element refreshed in an earlier pass does
    // not look fresh in this one.
    layoutPass = ++lastLayoutPass;
}

void RectTransform::EndLayoutPass() {
    layoutPass = 0;
}

void RectTransform::LayoutsMayHaveChanged() {
    ++layoutEdits;
}

void RectTransform::Set(Vector2& field, Vector2 value) {
    if (field == value) return;
    field = value;
    laidOutSinceSet = false;
    // A set on a childless element does not raise the shared counter, so this flag is what makes
    // its next Refresh look at the inputs.
    settledKnown = false;
    if (GetTransform().ChildCount() != 0) LayoutsMayHaveChanged();
    // A hidden element is laid out as it is shown.
    if (shownSlot >= 0) GetScene().Service<UiSystem>().Changed(*this);
}

void RectTransform::OnCreate() {
    GetScene().Service<UiSystem>().Show(*this);
    ApplyLayout();
}

void RectTransform::OnEnable() {
    GetScene().Service<UiSystem>().Show(*this);
    ApplyLayout();
}

// Only as its object leaves the active hierarchy: a disabled element on an active object is
// still laid out, as its children hang on it.
void RectTransform::OnDisable() {
    if (!GetGameObject().ActiveInHierarchy()) GetScene().Service<UiSystem>().Hide(*this);
}

// The UI system's list holds plain pointers, so the element must leave it before it goes; Hide
// does nothing if it already has.
void RectTransform::OnDestroy() {
    GetScene().Service<UiSystem>().Hide(*this);
}

Canvas* RectTransform::GetCanvas() const {
    for (const Transform* t = &GetTransform(); t; t = t->Parent()) {
        if (auto* canvas = t->GetGameObject().GetComponent<Canvas>()) return canvas;
    }
    return nullptr;
}

void RectTransform::FindNeighbours(uint64_t hierarchy) const {
    ownCanvas = GetComponent<Canvas>();
    const Transform* parent = GetTransform().Parent();
    const GameObject* above = parent ? &parent->GetGameObject() : nullptr;
    parentRect = above ? above->GetComponent<RectTransform>() : nullptr;
    parentCanvas = above && !parentRect ? above->GetComponent<Canvas>() : nullptr;
    inputs.Hierarchy = hierarchy;
}

void RectTransform::Refresh() const {
    // refreshedInPass starts at 0, which is also the pass number outside a pass, hence the first
    // test.
    if (layoutPass != 0 && refreshedInPass == layoutPass) return;
    Scene& scene = GetScene();
    const Input& input = scene.Service<Input>();
    const ScreenRect safe = input.SafeArea();
    const Settled now{layoutEdits,
                      scene.HierarchyVersion(),
                      input.ScreenSize(),
                      {safe.X, safe.Y, safe.Width, safe.Height}};
    if (!settledKnown || now != settled) CheckInputs(now.Hierarchy);
    settled = now;
    settledKnown = true;
    refreshedInPass = layoutPass;
}

void RectTransform::CheckInputs(uint64_t hierarchy) const {
    if (!known || inputs.Hierarchy != hierarchy) FindNeighbours(hierarchy);
    // The parent goes first, since its revision is one of the inputs compared next.
    if (parentRect) parentRect->Refresh();
    const Canvas* sizing = ownCanvas ? ownCanvas : parentCanvas;
    const Inputs now{anchorMin, anchorMax,
                     pivot,     anchoredPosition,
                     sizeDelta, sizing ? sizing->Area() : Rect{},
                     hierarchy, parentRect ? parentRect->revision : 0};
    if (known && now == inputs) return;
    inputs = now;
    known = true;
    Rect newArea;
    Vector2 newPivot;
    // An element that is itself a canvas takes the canvas's area and ignores its own anchors.
    if (ownCanvas) {
        newArea = ownCanvas->Area();
        newPivot = newArea.Center();
    } else {
        const Rect parent = ParentRect();
        // With a parent of 800 by 600 at the origin, anchors (0, 0) and (1, 0), a centred pivot,
        // position (0, 50) and size delta (-40, 100), the reference is (400, 0), the pivot (400,
        // 50), the size (760, 100) and the lower corner (20, 0).
        newPivot = AnchorReferenceIn(parent) + anchoredPosition;
        Vector2 size = Scaled(parent.Size(), anchorMax - anchorMin) + sizeDelta;
        Vector2 low = newPivot - Scaled(size, pivot);
        newArea = {low.x, low.y, size.x, size.y};
    }
    // An unchanged result keeps the revision, so it gives children no reason to work theirs out
    // again.
    if (newArea == area && newPivot == pivotAt) return;
    area = newArea;
    pivotAt = newPivot;
    ++revision;
}

// Of a refreshed element.
Rect RectTransform::ParentRect() const {
    if (parentRect) return parentRect->area;
    return parentCanvas ? parentCanvas->Area() : Rect{};
}

Vector2 RectTransform::AnchorReferenceIn(const Rect& parent) const {
    Vector2 low = parent.PointAt(anchorMin);
    Vector2 high = parent.PointAt(anchorMax);
    return low + Scaled(high - low, pivot);
}

Vector2 RectTransform::AnchorReference() const {
    Refresh();
    return AnchorReferenceIn(ParentRect());
}

Vector2 RectTransform::PivotPosition() const {
    Refresh();
    return pivotAt;
}

Rect RectTransform::CanvasRect() const {
    Refresh();
    return area;
}

Rect RectTransform::LocalRect() const {
    Vector2 size = CanvasRect().Size();
    Vector2 low = Scaled(size, pivot) * -1.0f;
    return {low.x, low.y, size.x, size.y};
}

void RectTransform::ApplyLayout() {
    Refresh();
    // In a pass, the rectangle may be one worked out earlier in it: only a layout of its own
    // counts.
    laidOutSinceSet = layoutPass == 0;
    if (ownCanvas) return;  // the canvas places itself
    // The parent's transform stands at its pivot, so the offset is taken from there, or from the
    // centre of a bare parent canvas. When only the parent moves, the offset is the same and the
    // transform is left alone.
    Vector2 wanted = pivotAt - (parentRect ? parentRect->pivotAt : ParentRect().Center());
    if (laidOut && wanted == lastLayout) return;
    Transform& t = GetTransform();
    t.SetLocalPosition({wanted.x, wanted.y, t.LocalPosition().z});
    lastLayout = wanted;
    laidOut = true;
}

// Works from the transform as last placed and does not refresh the layout, so a rectangle just set
// needs ApplyLayout first. On false, `local` is left as it was.
bool RectTransform::ScreenToLocalPoint(Vector2 screen, const Camera* camera, Vector2& local) const {
    const Canvas* canvas = GetCanvas();
    const Transform& t = GetTransform();
    Vector3 scale = t.LossyScale();
    if (!canvas || std::fabs(scale.x) < Mathf::Epsilon || std::fabs(scale.y) < Mathf::Epsilon)
        return false;
    Vector3 world;
    if (!OnElementPlane(t, *canvas, screen, camera, world)) return false;
    Vector3 inside = t.InverseTransformPoint(world);
    local = {inside.x, inside.y};
    return true;
}

bool RectTransform::ContainsScreenPoint(Vector2 screen, const Camera* camera) const {
    Vector2 local;
    return ScreenToLocalPoint(screen, camera, local) && LocalRect().Contains(local);
}

}  // namespace crumb
