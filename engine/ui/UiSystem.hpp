#pragma once
// The scene's UI service. At every input phase, right after the input service, it lays out the
// rectangles whose layout changed, then routes touches: a touch that begins on a button (the
// topmost one under it) belongs to that button, and clicks it if it also ends inside it;
// otherwise a joystick whose area it began in takes it. Joysticks then follow their touches or
// the input's override. World canvases are reached through the main camera. A change of the
// screen's size or safe area (a phone turned, a window resized) is announced before the layout
// that follows it, so what fits itself to the screen is in place for that frame's drawing.

#include <vector>

#include "engine/input/Input.hpp"
#include "engine/math/Math.hpp"
#include "engine/scene/Delegate.hpp"
#include "engine/scene/Object.hpp"
#include "engine/scene/Scene.hpp"

namespace crumb {

class Button;
class Camera;
class Canvas;
class Joystick;
class RectTransform;
struct Touch;

class UiSystem : public SceneService {
public:
    explicit UiSystem(Scene& scene);

    void Add(Button& button);
    void Add(Joystick& joystick);
    void Add(Canvas& canvas);
    // Rectangles are laid out while their objects are active: shown as they come into the active
    // part of the hierarchy and put away as they leave it, so that a frame never looks at the
    // hundreds waiting hidden (pooled pop-ups, closed menus).
    void Show(RectTransform& rect);
    void Hide(RectTransform& rect);
    void Remove(Button& button);
    void Remove(Joystick& joystick);
    void Remove(Canvas& canvas);

    // The topmost button under a screen point, interactable or not (a disabled button still
    // covers what lies below it); null when there is none.
    Button* ButtonAt(Vector2 screen) const;

    // The input phase's work; the frame hook calls it.
    void Update();

    // Raised at the first layout after the screen's size or safe area changed.
    Event<> ScreenChanged;

private:
    struct Press {
        int TouchId;
        Ref<Button> Target;
    };

    void Layout();
    void FollowJoystickTouches(const Camera* camera);
    void RouteTouch(const Touch& touch, const Camera* camera);
    void BeginTouch(const Touch& touch, const Camera* camera);
    void EndTouch(const Touch& touch, bool completed, const Camera* camera);
    void DropLostPresses();

    Scene& scene;
    Input& input;
    // Pooled: components join when first active, which may be in play.
    PooledVector<RectTransform*> shownRects;  // each leaves it as it is destroyed
    PooledVector<Ref<Button>> buttons;
    PooledVector<Ref<Joystick>> joysticks;
    PooledVector<Ref<Canvas>> canvases;
    std::vector<Press> presses;
    Vector2 laidOutScreen;
    ScreenRect laidOutSafeArea;
};

}  // namespace crumb
