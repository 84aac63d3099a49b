#pragma once
// The on-screen joystick. A touch that begins inside its own rectangle drives it until that
// same finger lifts; other fingers never disturb it. The value is the thumb's offset from the
// background's centre over the background's half size, shortened to length 1, zero inside the
// dead zone; snapping turns each axis into -1, 0 or 1 (eight directions). While no touch drives
// it, the value comes from the input's joystick override (keyboard, scripts).
//
// Fixed mode keeps the background where the scene put it; floating mode shows it only while
// pressed, centred where the thumb landed. The handle moves with the value.
//
// A player may move and resize it (Place, SetSize): from the layout the scene gave it, which
// stays the reference, so choices can be changed back and forth without drifting.

#include <optional>

#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"
#include "engine/scene/Object.hpp"

namespace crumb {

class Camera;
class RectTransform;

enum class JoystickMode { Fixed, Floating };

// Where the player wants the stick. Centre is where the scene put it; Left and Right move it
// into the lower corners, as far from the edges as the scene had it from the bottom; UnderThumb
// floats it over the lower part of its holder (ThumbAreaShare of the height), wherever the
// touch goes down.
enum class JoystickPlacement { Centre, Left, Right, UnderThumb };

class Joystick : public Component {
public:
    JoystickMode Mode = JoystickMode::Fixed;
    // Share of the background's half size the handle may travel.
    float HandleRange = 1.0f;
    float DeadZone = 0.0f;
    float ThumbAreaShare = 0.5f;
    bool SnapX = false;
    bool SnapY = false;
    // Default to the children "Background" and "Background/Handle" when not set.
    Ref<RectTransform> Background;
    Ref<RectTransform> Handle;

    float Horizontal() const;
    float Vertical() const;
    Vector2 Direction() const { return {Horizontal(), Vertical()}; }
    bool IsPressed() const { return touchId.has_value(); }
    std::optional<int> TouchId() const { return touchId; }

    // Touch routing, done by the UI system each frame.
    bool Accepts(Vector2 screen, const Camera* camera) const;
    void Press(int id, Vector2 screen, const Camera* camera);
    void Drag(Vector2 screen, const Camera* camera);
    void Release();
    // Without a touch: follows the override, or rests at the centre.
    void Follow(std::optional<Vector2> value);

    // Both let go of a touch that drives the stick: the finger is no longer where it was.
    void Place(JoystickPlacement placement);
    JoystickPlacement Placement() const { return placement; }
    // Scales the area, the background and the handle from the scene's sizes (1).
    void SetSize(float scale);
    float Size() const { return sizeScale; }

    void OnCreate() override;
    void OnDestroy() override;

    template <class V>
    void Reflect(V& v) {
        v("Mode", Mode);
        v("HandleRange", HandleRange);
        v("DeadZone", DeadZone);
        v("ThumbAreaShare", ThumbAreaShare);
        v("SnapX", SnapX);
        v("SnapY", SnapY);
        v("Background", Background);
        v("Handle", Handle);
    }

private:
    // A rectangle's layout as the scene gave it.
    struct Layout {
        Vector2 AnchorMin, AnchorMax, Pivot, AnchoredPosition, SizeDelta;

        static Layout Of(const RectTransform& rect);
        void ApplyTo(RectTransform& rect) const;
    };

    void SetInput(Vector2 value);
    void Arrange();
    Layout ArrangedArea() const;
    void PlaceBackground(Vector2 screen, const Camera* camera);
    void ShowBackground(bool shown);
    float Snapped(float axis, bool isX) const;

    std::optional<int> touchId;
    Vector2 input;
    JoystickPlacement placement = JoystickPlacement::Centre;
    float sizeScale = 1.0f;
    JoystickMode sceneMode = JoystickMode::Fixed;
    Layout sceneArea;
    Vector2 sceneBackgroundPosition, sceneBackgroundSize, sceneHandleSize;
};

}  // namespace crumb
