#pragma once
// The scene's UI service. At every input phase, right after the input service, it lays out the
// rectangles whose layout may have changed, then routes touches: a touch that begins on a button
// (the topmost one under it) belongs to that button, and clicks it if it also ends inside it;
// otherwise a joystick whose area it began in takes it. Joysticks then follow their touches or
// the input's override. World canvases are reached through the main camera. A change of the
// screen's size or safe area (a phone turned, a window resized) is announced before the layout
// that follows it, so what fits itself to the screen is in place for that frame's drawing.
//
// What the layout visits: every shown rectangle after a change of the screen, of a canvas or of
// the scene's hierarchy (made, destroyed or moved objects and components); otherwise only the
// rectangles set since the last layout, with the shown ones that hang on them; in a still frame,
// none. A move that a tween or an animation makes stays, as the layout moves an element only
// when where it belongs changes.

#include <cstdint>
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
    // Called by an element whose own layout fields changed, and by a canvas whose size did.
    void Changed(RectTransform& rect);
    void LayOutEverything() { everythingChanged = true; }

    // How many rectangles the layouts so far have visited: tests tell by it whether a frame laid
    // everything out, a part or nothing.
    uint64_t VisitedRects() const { return visitedRects; }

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
    void LayOutAll();
    void LayOutChanged();
    void LayOutBranch(RectTransform& rect);
    void Place(Canvas& canvas);
    void ForgetChanges();
    void FollowJoystickTouches(const Camera* camera);
    void RouteTouch(const Touch& touch, const Camera* camera);
    void BeginTouch(const Touch& touch, const Camera* camera);
    void EndTouch(const Touch& touch, bool completed, const Camera* camera);
    void DropLostPresses();

    Scene& scene;
    Input& input;
    // Pooled: components join when first active, which may be in play.
    PooledVector<RectTransform*> shownRects;        // each leaves it as it is destroyed
    PooledVector<Ref<RectTransform>> changedRects;  // hidden or gone by their turn: passed over
    PooledVector<Ref<Button>> buttons;
    PooledVector<Ref<Joystick>> joysticks;
    PooledVector<Ref<Canvas>> canvases;
    std::vector<Press> presses;
    Vector2 laidOutScreen;
    ScreenRect laidOutSafeArea;
    uint64_t laidOutHierarchy = 0;
    bool everythingChanged = true;
    uint64_t placingPass = 0;
    uint64_t visitedRects = 0;
};

}  // namespace crumb
