#include "engine/ui/RectTransform.hpp"

#include <cmath>

#include "engine/camera/Camera.hpp"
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
}  // namespace

void RectTransform::BeginLayoutPass() {
    layoutPass = ++lastLayoutPass;
}

void RectTransform::EndLayoutPass() {
    layoutPass = 0;
}

void RectTransform::OnCreate() {
    GetScene().Service<UiSystem>().Add(*this);
    ApplyLayout();
}

void RectTransform::OnEnable() {
    ApplyLayout();
}

void RectTransform::OnDestroy() {
    GetScene().Service<UiSystem>().Remove(*this);
}

Canvas* RectTransform::GetCanvas() const {
    for (const Transform* t = &GetTransform(); t; t = t->Parent()) {
        if (auto* canvas = t->GetGameObject().GetComponent<Canvas>()) return canvas;
    }
    return nullptr;
}

RectTransform* RectTransform::ParentRectTransform() const {
    const Transform* parent = GetTransform().Parent();
    return parent ? parent->GetGameObject().GetComponent<RectTransform>() : nullptr;
}

Rect RectTransform::ParentRect() const {
    if (RectTransform* parent = ParentRectTransform()) return parent->CanvasRect();
    const Transform* parent = GetTransform().Parent();
    const Canvas* canvas = parent ? parent->GetGameObject().GetComponent<Canvas>() : nullptr;
    return canvas ? canvas->Area() : Rect{};
}

Vector2 RectTransform::ParentPivotPosition() const {
    if (RectTransform* parent = ParentRectTransform()) return parent->PivotPosition();
    return ParentRect().Center();
}

Vector2 RectTransform::AnchorReference() const {
    Rect parent = ParentRect();
    Vector2 low = parent.PointAt(AnchorMin);
    Vector2 high = parent.PointAt(AnchorMax);
    return low + Scaled(high - low, Pivot);
}

Vector2 RectTransform::PivotPosition() const {
    if (const Canvas* own = GetComponent<Canvas>()) return own->Area().Center();
    return AnchorReference() + AnchoredPosition;
}

Rect RectTransform::CanvasRect() const {
    if (layoutPass != 0 && rectPass == layoutPass) return rectInPass;
    Rect rect;
    if (const Canvas* own = GetComponent<Canvas>()) {
        rect = own->Area();
    } else {
        Rect parent = ParentRect();
        Vector2 size = Scaled(parent.Size(), AnchorMax - AnchorMin) + SizeDelta;
        Vector2 low = PivotPosition() - Scaled(size, Pivot);
        rect = {low.x, low.y, size.x, size.y};
    }
    rectPass = layoutPass;
    rectInPass = rect;
    return rect;
}

Rect RectTransform::LocalRect() const {
    Vector2 size = CanvasRect().Size();
    Vector2 low = Scaled(size, Pivot) * -1.0f;
    return {low.x, low.y, size.x, size.y};
}

void RectTransform::ApplyLayout() {
    if (GetComponent<Canvas>()) return;  // the canvas places itself
    Vector2 wanted = PivotPosition() - ParentPivotPosition();
    if (laidOut && wanted == lastLayout) return;
    Transform& t = GetTransform();
    t.SetLocalPosition({wanted.x, wanted.y, t.LocalPosition().z});
    lastLayout = wanted;
    laidOut = true;
}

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
