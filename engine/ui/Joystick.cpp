/*
 * Turns one finger's drag into a vector no longer than 1 and moves the handle to match. The UI
 * system offers a new touch through Accepts and Press, then calls Drag while it lasts and Release
 * at its end; an unpressed stick gets Follow instead. Their values go through SetInput, which
 * stores them unsnapped, as snapping is applied on reading. OnCreate records the scene's layout
 * and Arrange works from that record, so Arrange must not run before it.
 */
#include "engine/ui/Joystick.hpp"

#include <cmath>

#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/ui/RectTransform.hpp"
#include "engine/ui/UiSystem.hpp"

namespace crumb {

namespace {
// An axis stays on within 67.5 degrees of it, so snapping both axes gives eight directions.
constexpr float SnapOnDegrees = 67.5f;

RectTransform* RectOnChild(const Transform& t, std::string_view path) {
    Transform* child = t.Find(path);
    return child ? child->GetGameObject().GetComponent<RectTransform>() : nullptr;
}

Vector2 HalfSize(const RectTransform& rect) {
    return rect.CanvasRect().Size() * 0.5f;
}

Vector2 SizeOf(const RectTransform* rect) {
    return rect ? rect->SizeDelta() : Vector2{};
}

void Resize(RectTransform* rect, Vector2 size) {
    if (rect) rect->SetSizeDelta(size);
}
}  // namespace

Joystick::Layout Joystick::Layout::Of(const RectTransform& rect) {
    return {rect.AnchorMin(), rect.AnchorMax(), rect.Pivot(), rect.AnchoredPosition(),
            rect.SizeDelta()};
}

void Joystick::Layout::ApplyTo(RectTransform& rect) const {
    rect.SetAnchorMin(AnchorMin);
    rect.SetAnchorMax(AnchorMax);
    rect.SetPivot(Pivot);
    rect.SetAnchoredPosition(AnchoredPosition);
    rect.SetSizeDelta(SizeDelta);
}

void Joystick::OnCreate() {
    if (!Background) Background = RectOnChild(GetTransform(), "Background");
    if (!Handle) Handle = RectOnChild(GetTransform(), "Background/Handle");
    sceneMode = Mode;
    if (const auto* area = GetComponent<RectTransform>()) sceneArea = Layout::Of(*area);
    if (const RectTransform* background = Background.Get())
        sceneBackgroundPosition = background->AnchoredPosition();
    sceneBackgroundSize = SizeOf(Background.Get());
    sceneHandleSize = SizeOf(Handle.Get());
    if (Mode == JoystickMode::Floating) ShowBackground(false);
    GetScene().Service<UiSystem>().Add(*this);
}

void Joystick::Place(JoystickPlacement value) {
    placement = value;
    Arrange();
}

void Joystick::SetSize(float scale) {
    sizeScale = scale;
    Arrange();
}

void Joystick::Arrange() {
    if (touchId) Release();
    Resize(Background.Get(), sceneBackgroundSize * sizeScale);
    Resize(Handle.Get(), sceneHandleSize * sizeScale);
    Mode = placement == JoystickPlacement::UnderThumb ? JoystickMode::Floating
           : placement == JoystickPlacement::Centre   ? sceneMode
                                                      : JoystickMode::Fixed;
    if (RectTransform* area = GetComponent<RectTransform>()) ArrangedArea().ApplyTo(*area);
    if (RectTransform* background = Background.Get())
        background->SetAnchoredPosition(sceneBackgroundPosition);
    ShowBackground(Mode == JoystickMode::Fixed);
    // The handle's offset was worked out for the old background size, so the same input is applied
    // again: with input 0.5 across, a half width going from 100 to 150 moves the handle from 50 to
    // 75 at a HandleRange of 1.
    SetInput(input);
}

// The corners keep the scene's gap below the stick on their side too, so a bigger stick grows
// away from the edges rather than over them.
Joystick::Layout Joystick::ArrangedArea() const {
    // Anchors spanning the full width with no size delta make the area fill that share of its
    // holder; sizeScale then affects only the background and the handle.
    if (placement == JoystickPlacement::UnderThumb)
        return {{0, 0}, {1, ThumbAreaShare}, {0.5f, 0.5f}, {}, {}};
    const Vector2 size = sceneArea.SizeDelta * sizeScale;
    // The gap runs from the anchor to the rectangle's lower edge. At y 150, height 200 and pivot
    // 0.5 it is 50; scaled by 1.5 the height is 300 and y becomes 50 + 150 = 200, so the lower
    // edge stays at 50.
    const float gap = sceneArea.AnchoredPosition.y - sceneArea.SizeDelta.y * sceneArea.Pivot.y;
    Layout area = sceneArea;
    area.SizeDelta = size;
    float x = sceneArea.AnchoredPosition.x;
    if (placement != JoystickPlacement::Centre) {
        const float side = placement == JoystickPlacement::Left ? 0.0f : 1.0f;
        area.AnchorMin.x = area.AnchorMax.x = side;
        x = placement == JoystickPlacement::Left ? gap + size.x * area.Pivot.x
                                                 : -(gap + size.x * (1 - area.Pivot.x));
    }
    area.AnchoredPosition = {x, gap + size.y * area.Pivot.y};
    return area;
}

void Joystick::OnDestroy() {
    GetScene().Service<UiSystem>().Remove(*this);
}

// The angle comes from the whole input, not from the one axis. For (0.9, 0.3) it is about 18
// degrees from x, so x snaps to 1, while y is about 72 degrees away and gives 0; at 45 degrees
// both axes are on.
float Joystick::Snapped(float axis, bool isX) const {
    if (axis == 0.0f || !(isX ? SnapX : SnapY)) return axis;
    float fromX = std::atan2(std::fabs(input.y), std::fabs(input.x)) * Mathf::Rad2Deg;
    float fromAxis = isX ? fromX : 90.0f - fromX;
    if (fromAxis >= SnapOnDegrees) return 0.0f;
    return axis > 0 ? 1.0f : -1.0f;
}

float Joystick::Horizontal() const {
    return Snapped(input.x, true);
}

float Joystick::Vertical() const {
    return Snapped(input.y, false);
}

bool Joystick::Accepts(Vector2 screen, const Camera* camera) const {
    if (touchId || !IsActiveAndEnabled()) return false;
    const auto* area = GetComponent<RectTransform>();
    return area && area->ContainsScreenPoint(screen, camera);
}

void Joystick::Press(int id, Vector2 screen, const Camera* camera) {
    touchId = id;
    // The background moves first, because Drag measures the thumb from its pivot: a floating stick
    // therefore starts at about zero.
    if (Mode == JoystickMode::Floating) PlaceBackground(screen, camera);
    Drag(screen, camera);
}

void Joystick::Drag(Vector2 screen, const Camera* camera) {
    const RectTransform* background = Background.Get();
    Vector2 local;
    if (!background || !background->ScreenToLocalPoint(screen, camera, local)) return;
    Vector2 half = HalfSize(*background);
    if (half.x <= 0 || half.y <= 0) return;
    SetInput({local.x / half.x, local.y / half.y});
}

void Joystick::Release() {
    touchId.reset();
    SetInput({});
    if (Mode == JoystickMode::Floating) ShowBackground(false);
}

void Joystick::Follow(std::optional<Vector2> value) {
    SetInput(value.value_or(Vector2{}));
}

void Joystick::SetInput(Vector2 value) {
    float length = value.Magnitude();
    // Values above the dead zone are not rescaled: with a DeadZone of 0.2, a length of 0.25 stays
    // 0.25. One beyond the rim such as (3, 4) becomes (0.6, 0.8).
    if (length <= DeadZone)
        value = {};
    else if (length > 1.0f)
        value = value / length;
    // Stored before the parts are looked up, so a stick without a handle still reports its value.
    input = value;
    RectTransform* handle = Handle.Get();
    const RectTransform* background = Background.Get();
    if (!handle || !background) return;
    // At rest the handle sits in the middle whatever the background's size, so a stick left
    // alone asks for nothing; a handle that stays where it was is the layout's to keep.
    Vector2 offset;
    if (input != Vector2{}) {
        const Vector2 half = HalfSize(*background);
        offset = {input.x * half.x * HandleRange, input.y * half.y * HandleRange};
    }
    if (offset == handle->AnchoredPosition()) return;
    handle->SetAnchoredPosition(offset);
    // Laid out at once, as the UI system runs its layout before it follows touches; otherwise the
    // handle would trail by a frame.
    handle->ApplyLayout();
}

// The background's pivot goes under the thumb: its anchored position is set so that the
// layout puts it there.
void Joystick::PlaceBackground(Vector2 screen, const Camera* camera) {
    RectTransform* background = Background.Get();
    const Transform* parent = background ? background->GetTransform().Parent() : nullptr;
    const auto* holder = parent ? parent->GetGameObject().GetComponent<RectTransform>() : nullptr;
    Vector2 local;
    // On a miss the background is neither moved nor shown. Otherwise, with the holder's pivot at
    // (400, 300), a touch at (-100, -50) from it and an anchor reference of (200, 100), the
    // anchored position becomes (100, 150).
    if (!holder || !holder->ScreenToLocalPoint(screen, camera, local)) return;
    // Local units are canvas units: the layout places children by canvas-space offsets.
    background->SetAnchoredPosition(holder->PivotPosition() + local -
                                    background->AnchorReference());
    ShowBackground(true);
    background->ApplyLayout();
}

void Joystick::ShowBackground(bool shown) {
    if (RectTransform* background = Background.Get()) background->GetGameObject().SetActive(shown);
}

}  // namespace crumb
