#include "engine/ui/Canvas.hpp"

#include <algorithm>
#include <cmath>

#include "engine/input/Input.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/ui/RectTransform.hpp"
#include "engine/ui/UiSystem.hpp"

namespace crumb {

namespace {
bool IsUsable(float value) {
    return std::isfinite(value) && value > 0;
}
}  // namespace

float Canvas::ScaleFactor() const {
    if (!IsScreenSpace() || !IsUsable(referenceShortSide)) return 1.0f;
    Vector2 screen = GetScene().Service<Input>().ScreenSize();
    float shortSide = std::min(screen.x, screen.y);
    // A window shrunk to nothing keeps the last usable size rather than dividing by zero.
    return IsUsable(shortSide) ? shortSide / referenceShortSide : 1.0f;
}

Vector2 Canvas::Size() const {
    if (!IsScreenSpace()) return worldSize;
    return GetScene().Service<Input>().ScreenSize() / ScaleFactor();
}

Rect Canvas::Area() const {
    Vector2 size = Size();
    if (!IsScreenSpace() || !inSafeArea) return {0, 0, size.x, size.y};
    ScreenRect safe = GetScene().Service<Input>().SafeArea();
    float scale = ScaleFactor();
    return {safe.X / scale, safe.Y / scale, safe.Width / scale, safe.Height / scale};
}

void Canvas::PlaceOnScreen() {
    Transform& t = GetTransform();
    float scale = ScaleFactor();
    Vector2 centre = Area().Center() * scale;
    Vector3 wanted{centre.x, centre.y, 0};
    // A canvas inside another keeps its own scale whatever the outer one's.
    const Transform* parent = t.Parent();
    float outer = parent ? parent->LossyScale().x : 1.0f;
    Vector3 localScale = Vector3::One() * (std::fabs(outer) > Mathf::Epsilon ? scale / outer : 1);
    // Only on a change, so that the transform's change stamp stays still in steady play.
    if (t.Position() != wanted) t.SetPosition(wanted);
    if (t.Rotation() != Quaternion::Identity()) t.SetRotation(Quaternion::Identity());
    if (t.LocalScale() != localScale) t.SetLocalScale(localScale);
}

// Before the UI system is made there is nothing to tell: its first layout lays out everything.
void Canvas::LayOutAgain() {
    RectTransform::LayoutsMayHaveChanged();
    if (UiSystem* ui = GetScene().FindService<UiSystem>()) ui->LayOutEverything();
}

void Canvas::OnCreate() {
    GetScene().Service<UiSystem>().Add(*this);
    if (IsScreenSpace()) PlaceOnScreen();
}

void Canvas::OnDestroy() {
    GetScene().Service<UiSystem>().Remove(*this);
}

}  // namespace crumb
