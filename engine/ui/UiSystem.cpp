#include "engine/ui/UiSystem.hpp"

#include <algorithm>
#include <tuple>

#include "engine/camera/Camera.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/Canvas.hpp"
#include "engine/ui/Joystick.hpp"
#include "engine/ui/RectTransform.hpp"

namespace crumb {

namespace {
template <class T>
void Erase(PooledVector<Ref<T>>& list, T& item) {
    std::erase_if(list, [&](const Ref<T>& ref) { return !ref || ref.Get() == &item; });
}

// Sibling indices from the root down: a later path is drawn later, so above.
std::vector<size_t> HierarchyPath(const Scene& scene, const Transform& t) {
    std::vector<size_t> path;
    const Transform* node = &t;
    for (; node->Parent(); node = node->Parent())
        path.push_back(node->GetSiblingIndex());
    const auto& roots = scene.Roots();
    path.push_back(
        static_cast<size_t>(std::find(roots.begin(), roots.end(), node) - roots.begin()));
    std::reverse(path.begin(), path.end());
    return path;
}

// Higher is above: screen canvases over world ones, then sort order, then nearness to the
// camera, then drawing order.
using Rank = std::tuple<bool, int, float, std::vector<size_t>>;

Rank RankOf(const Scene& scene, const Canvas& canvas, const Transform& t, const Camera* camera) {
    float nearness = 0.0f;
    if (!canvas.IsScreenSpace() && camera)
        nearness = -Vector3::Distance(camera->GetTransform().Position(), t.Position());
    return {canvas.IsScreenSpace(), canvas.IsScreenSpace() ? canvas.SortOrder : 0, nearness,
            HierarchyPath(scene, t)};
}

const Touch* FindTouch(const Input& input, int id) {
    for (int i = 0; i < input.TouchCount(); ++i) {
        if (input.GetTouch(i).FingerId == id) return &input.GetTouch(i);
    }
    return nullptr;
}

bool IsOver(TouchPhase phase) {
    return phase == TouchPhase::Ended || phase == TouchPhase::Canceled;
}
}  // namespace

UiSystem::UiSystem(Scene& scene) : scene(scene), input(scene.Service<Input>()) {
    // Input came first, so its hook runs first and touches are fresh here.
    scene.AddFrameHook(FramePhase::Input, [this] { Update(); });
}

void UiSystem::Add(Button& button) {
    buttons.emplace_back(button);
}
void UiSystem::Add(Joystick& joystick) {
    joysticks.emplace_back(joystick);
}
void UiSystem::Add(Canvas& canvas) {
    canvases.emplace_back(canvas);
}
void UiSystem::Show(RectTransform& rect) {
    if (rect.shownSlot >= 0) return;
    rect.shownSlot = static_cast<int>(shownRects.size());
    shownRects.push_back(&rect);
}
void UiSystem::Hide(RectTransform& rect) {
    if (rect.shownSlot < 0) return;
    RectTransform* last = shownRects.back();
    shownRects[static_cast<size_t>(rect.shownSlot)] = last;
    last->shownSlot = rect.shownSlot;
    shownRects.pop_back();
    rect.shownSlot = -1;
}
void UiSystem::Remove(Button& button) {
    Erase(buttons, button);
}
void UiSystem::Remove(Joystick& joystick) {
    Erase(joysticks, joystick);
}
void UiSystem::Remove(Canvas& canvas) {
    Erase(canvases, canvas);
}

void UiSystem::Changed(RectTransform& rect) {
    if (rect.queued) return;
    rect.queued = true;
    changedRects.emplace_back(rect);
}

void UiSystem::Update() {
    Layout();
    const Camera* camera = Camera::Main(scene);
    // Joysticks let go of ended touches first, so a finger landing in the same frame can
    // take the stick over.
    FollowJoystickTouches(camera);
    for (int i = 0; i < input.TouchCount(); ++i)
        RouteTouch(input.GetTouch(i), camera);
    DropLostPresses();
    for (const auto& ref : joysticks) {
        if (Joystick* joystick = ref.Get(); joystick && !joystick->IsPressed())
            joystick->Follow(input.JoystickOverride());
    }
}

void UiSystem::Layout() {
    if (input.ScreenSize() != laidOutScreen || input.SafeArea() != laidOutSafeArea) {
        laidOutScreen = input.ScreenSize();
        laidOutSafeArea = input.SafeArea();
        everythingChanged = true;
        ScreenChanged.Raise();
    }
    if (everythingChanged || scene.HierarchyVersion() != laidOutHierarchy)
        LayOutAll();
    else if (!changedRects.empty())
        LayOutChanged();
}

// What is set while the layout runs waits for the next one.
void UiSystem::LayOutAll() {
    everythingChanged = false;
    laidOutHierarchy = scene.HierarchyVersion();
    ForgetChanges();
    ++placingPass;
    for (const auto& ref : canvases) {
        if (Canvas* canvas = ref.Get(); canvas && canvas->IsScreenSpace()) Place(*canvas);
    }
    RectTransform::BeginLayoutPass();
    // Hidden elements wait: each is laid out again as it is shown (RectTransform::OnEnable).
    for (RectTransform* rect : shownRects) {
        if (!rect->GetGameObject().ActiveInHierarchy()) continue;
        rect->ApplyLayout();
        ++visitedRects;
    }
    RectTransform::EndLayoutPass();
}

void UiSystem::LayOutChanged() {
    RectTransform::BeginLayoutPass();
    // By index: a list that grows in the pass keeps what it gained for the next one.
    const size_t count = changedRects.size();
    for (size_t i = 0; i < count; ++i) {
        RectTransform* rect = changedRects[i].Get();
        if (!rect) continue;
        rect->queued = false;
        // Laid out since it was set, with nothing that hangs on it: a layout would find its
        // inputs as they were then (a change above it, of its canvas or of the hierarchy lays
        // it out through that change).
        if (rect->laidOutSinceSet && rect->GetTransform().ChildCount() == 0) continue;
        if (rect->GetGameObject().ActiveInHierarchy()) LayOutBranch(*rect);
    }
    changedRects.erase(changedRects.begin(), changedRects.begin() + static_cast<ptrdiff_t>(count));
    RectTransform::EndLayoutPass();
}

// Only elements under elements hang on a changed one: below an object without a rectangle, a
// layout starts from a canvas or from nothing.
void UiSystem::LayOutBranch(RectTransform& rect) {
    rect.ApplyLayout();
    ++visitedRects;
    for (const Transform* child : rect.GetTransform().Children()) {
        const GameObject& object = child->GetGameObject();
        if (!object.ActiveSelf()) continue;
        if (auto* below = object.GetComponent<RectTransform>()) LayOutBranch(*below);
    }
}

// A canvas inside another takes its scale from the one outside, which is therefore placed first.
void UiSystem::Place(Canvas& canvas) {
    if (canvas.placedInPass == placingPass) return;
    canvas.placedInPass = placingPass;
    for (const Transform* t = canvas.GetTransform().Parent(); t; t = t->Parent()) {
        auto* outer = t->GetGameObject().GetComponent<Canvas>();
        if (outer && outer->IsScreenSpace()) {
            Place(*outer);
            break;
        }
    }
    canvas.PlaceOnScreen();
}

void UiSystem::ForgetChanges() {
    for (const auto& ref : changedRects) {
        if (RectTransform* rect = ref.Get()) rect->queued = false;
    }
    changedRects.clear();
}

void UiSystem::FollowJoystickTouches(const Camera* camera) {
    for (const auto& ref : joysticks) {
        Joystick* joystick = ref.Get();
        if (!joystick || !joystick->IsPressed()) continue;
        const Touch* touch = FindTouch(input, *joystick->TouchId());
        if (!touch || IsOver(touch->Phase) || !joystick->IsActiveAndEnabled())
            joystick->Release();
        else
            joystick->Drag(touch->Position, camera);
    }
}

void UiSystem::RouteTouch(const Touch& touch, const Camera* camera) {
    if (touch.Phase == TouchPhase::Began)
        BeginTouch(touch, camera);
    else if (IsOver(touch.Phase))
        EndTouch(touch, touch.Phase == TouchPhase::Ended, camera);
}

void UiSystem::BeginTouch(const Touch& touch, const Camera* camera) {
    if (Button* button = ButtonAt(touch.Position)) {
        presses.push_back({touch.FingerId, button});
        return;
    }
    for (const auto& ref : joysticks) {
        Joystick* joystick = ref.Get();
        if (joystick && joystick->Accepts(touch.Position, camera)) {
            joystick->Press(touch.FingerId, touch.Position, camera);
            return;
        }
    }
}

void UiSystem::EndTouch(const Touch& touch, bool completed, const Camera* camera) {
    auto press = std::find_if(presses.begin(), presses.end(),
                              [&](const Press& p) { return p.TouchId == touch.FingerId; });
    if (press == presses.end()) return;
    Button* button = press->Target.Get();
    presses.erase(press);
    const auto* rect = button ? button->GetComponent<RectTransform>() : nullptr;
    if (completed && rect && rect->ContainsScreenPoint(touch.Position, camera)) button->Click();
}

// A touch that vanished without an end (the app lost focus) clicks nothing.
void UiSystem::DropLostPresses() {
    std::erase_if(presses, [&](const Press& p) { return !FindTouch(input, p.TouchId); });
}

Button* UiSystem::ButtonAt(Vector2 screen) const {
    const Camera* camera = Camera::Main(scene);
    Button* best = nullptr;
    Rank bestRank;
    for (const auto& ref : buttons) {
        Button* button = ref.Get();
        if (!button || !button->IsActiveAndEnabled()) continue;
        const auto* rect = button->GetComponent<RectTransform>();
        const Canvas* canvas = rect ? rect->GetCanvas() : nullptr;
        if (!canvas || !canvas->IsActiveAndEnabled()) continue;
        if (!rect->ContainsScreenPoint(screen, camera)) continue;
        Rank rank = RankOf(scene, *canvas, button->GetTransform(), camera);
        if (!best || rank > bestRank) {
            best = button;
            bestRank = std::move(rank);
        }
    }
    return best;
}

}  // namespace crumb
