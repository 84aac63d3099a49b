#include "engine/ui/Canvas.hpp"

#include "engine/input/Input.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/ui/UiSystem.hpp"

namespace crumb {

Vector2 Canvas::Size() const {
    return IsScreenSpace() ? GetScene().Service<Input>().ScreenSize() : WorldSize;
}

void Canvas::PlaceOnScreen() {
    Transform& t = GetTransform();
    Vector2 centre = Size() * 0.5f;
    Vector3 wanted{centre.x, centre.y, 0};
    // Only on a change, so that the transform's change stamp stays still in steady play.
    if (t.Position() != wanted) t.SetPosition(wanted);
    if (t.Rotation() != Quaternion::Identity()) t.SetRotation(Quaternion::Identity());
    if (t.LocalScale() != Vector3::One()) t.SetLocalScale(Vector3::One());
}

void Canvas::OnCreate() {
    GetScene().Service<UiSystem>().Add(*this);
    if (IsScreenSpace()) PlaceOnScreen();
}

void Canvas::OnDestroy() {
    GetScene().Service<UiSystem>().Remove(*this);
}

}  // namespace crumb
