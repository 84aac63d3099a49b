#pragma once
// The frame's input state: touches, named axes, mouse buttons, the screen, and the joystick
// override. A backend queues raw events at any time; at the frame's input phase the service
// advances last frame's phases and applies the queue, so the state holds still for the frame.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/math/Math.hpp"
#include "engine/scene/Scene.hpp"

namespace crumb {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

// Screen points are pixels, origin at the bottom-left corner, y up.
struct Touch {
    int FingerId = 0;
    Vector2 Position;
    Vector2 DeltaPosition;  // since the previous frame
    TouchPhase Phase = TouchPhase::Began;
};

struct ScreenRect {
    float X = 0, Y = 0, Width = 0, Height = 0;
    bool operator==(const ScreenRect&) const = default;
};

enum class MouseButton { Left = 0, Right = 1, Middle = 2 };

// Raw events as a backend reports them.
namespace input_event {
struct TouchDown {
    int Id;
    Vector2 Position;
};
struct TouchMove {
    int Id;
    Vector2 Position;
};
struct TouchUp {
    int Id;
};
struct TouchCancel {
    int Id;
};
struct Axis {
    std::string Name;
    float Value;
};
struct Button {
    MouseButton Which;
    bool Down;
};
struct MouseMove {
    Vector2 Position;
};
}  // namespace input_event

using InputEvent = std::variant<input_event::TouchDown, input_event::TouchMove,
                                input_event::TouchUp, input_event::TouchCancel, input_event::Axis,
                                input_event::Button, input_event::MouseMove>;

class Input : public SceneService {
public:
    explicit Input(Scene& scene);

    // The touches of this frame in the order they began; one that ended or was canceled is
    // still listed for exactly one frame.
    int TouchCount() const { return static_cast<int>(touches.size()); }
    const Touch& GetTouch(int index) const { return touches.at(static_cast<size_t>(index)); }

    // 0 for an axis no backend has set. The "Mouse ..." axes are per-frame deltas and fall
    // back to 0 in a frame that sets nothing; the others keep their last value.
    float GetAxis(std::string_view name) const;

    bool GetMouseButton(MouseButton button) const { return held[Index(button)]; }
    bool GetMouseButtonDown(MouseButton button) const { return pressed[Index(button)]; }
    bool GetMouseButtonUp(MouseButton button) const { return released[Index(button)]; }
    Vector2 MousePosition() const { return mousePosition; }

    Vector2 ScreenSize() const { return screenSize; }
    ScreenRect SafeArea() const { return safeArea; }
    // A zero-sized safe area means the whole screen.
    void SetScreen(Vector2 sizePixels, ScreenRect safeAreaPixels = {});

    // The script and the keyboard push the on-screen joystick through this channel; each
    // value is clamped to [-1, 1].
    void SetJoystickOverride(Vector2 value);
    void ClearJoystickOverride() { joystickOverride.reset(); }
    std::optional<Vector2> JoystickOverride() const { return joystickOverride; }

    // Applied at the next input phase, in the order queued.
    void Queue(InputEvent event) { queued.push_back(std::move(event)); }
    // Called at every input phase after last frame's phases are advanced and before the queue
    // is applied: a backend that works inside the frame (a script) queues its events here.
    // Returns an id for RemoveSource.
    int AddSource(std::function<void()> source);
    void RemoveSource(int id);

    // The input phase; the scene's frame hook calls it, tests may too.
    void BeginFrame();

private:
    static size_t Index(MouseButton b) { return static_cast<size_t>(b); }
    void AdvancePhases();
    void ApplyQueue();
    // False when the event has to wait for the next frame: a touch or button seen to go
    // down this frame goes up no earlier than the next, so every phase is seen once.
    bool Apply(const InputEvent& event);
    bool ApplyTouch(int id, TouchPhase phase, const Vector2* position);
    bool ApplyButton(MouseButton which, bool down);
    Touch* FindTouch(int id);

    std::vector<Touch> touches;
    std::map<std::string, float, std::less<>> axes;
    bool held[3] = {};
    bool pressed[3] = {};
    bool released[3] = {};
    Vector2 mousePosition;
    Vector2 screenSize{1080, 1920};
    ScreenRect safeArea{0, 0, 1080, 1920};
    std::optional<Vector2> joystickOverride;
    std::vector<InputEvent> queued;
    std::vector<std::pair<int, std::function<void()>>> sources;
    int nextSourceId = 1;
};

}  // namespace crumb
