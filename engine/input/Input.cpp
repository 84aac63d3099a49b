/*
 * Turns raw queued events into input state that holds for a whole frame. BeginFrame first ages
 * last frame's touches and button edges, then lets the sources queue events, then applies the
 * queue in order. An event that would hide a phase before it could be read goes back to the queue
 * for the next frame, and later events of the same finger, or of the buttons, wait behind it.
 */
#include "engine/input/Input.hpp"

#include <algorithm>

namespace crumb {

namespace {

bool IsDeltaAxis(std::string_view name) {
    return name.starts_with("Mouse ");
}

std::optional<int> TouchIdOf(const InputEvent& event) {
    return std::visit(
        [](const auto& e) -> std::optional<int> {
            // Only the touch events have an Id member, so axes, buttons and mouse moves yield
            // nothing.
            if constexpr (requires { e.Id; }) return e.Id;
            return std::nullopt;
        },
        event);
}

bool IsOver(TouchPhase phase) {
    return phase == TouchPhase::Ended || phase == TouchPhase::Canceled;
}

}  // namespace

Input::Input(Scene& scene) {
    scene.AddFrameHook(FramePhase::Input, [this] { BeginFrame(); });
}

float Input::GetAxis(std::string_view name) const {
    auto it = axes.find(name);
    return it == axes.end() ? 0.0f : it->second;
}

void Input::SetScreen(Vector2 sizePixels, ScreenRect safeAreaPixels) {
    screenSize = sizePixels;
    bool whole = safeAreaPixels.Width <= 0 || safeAreaPixels.Height <= 0;
    safeArea = whole ? ScreenRect{0, 0, sizePixels.x, sizePixels.y} : safeAreaPixels;
}

void Input::SetJoystickOverride(Vector2 value) {
    joystickOverride = Vector2{Mathf::Clamp(value.x, -1, 1), Mathf::Clamp(value.y, -1, 1)};
}

int Input::AddSource(std::function<void()> source) {
    sources.emplace_back(nextSourceId, std::move(source));
    return nextSourceId++;
}

void Input::RemoveSource(int id) {
    std::erase_if(sources, [id](const auto& source) { return source.first == id; });
}

void Input::BeginFrame() {
    AdvancePhases();
    for (auto& [id, source] : sources)
        source();
    ApplyQueue();
}

void Input::AdvancePhases() {
    // Finished touches leave before the rest are reset, having been listed for their one frame.
    std::erase_if(touches, [](const Touch& t) { return IsOver(t.Phase); });
    for (Touch& t : touches) {
        t.Phase = TouchPhase::Stationary;
        t.DeltaPosition = {};
    }
    // The held flags stay as they are; only the edges last a single frame.
    std::fill(std::begin(pressed), std::end(pressed), false);
    std::fill(std::begin(released), std::end(released), false);
    for (auto& [name, value] : axes) {
        if (IsDeltaAxis(name)) value = 0;
    }
}

void Input::ApplyQueue() {
    std::vector<InputEvent> waiting;
    std::vector<int> waitingTouches;
    bool buttonsWait = false;
    for (InputEvent& event : queued) {
        // Once one event of a finger (or of the buttons) waits, the later ones wait behind it.
        std::optional<int> id = TouchIdOf(event);
        bool isButton = std::holds_alternative<input_event::Button>(event);
        // Buttons share one wait, which keeps their order across different buttons, while each
        // finger waits on its own.
        bool behind = id ? std::ranges::count(waitingTouches, *id) > 0 : isButton && buttonsWait;
        if (!behind && Apply(event)) continue;
        if (id) waitingTouches.push_back(*id);
        if (isButton) buttonsWait = true;
        waiting.push_back(std::move(event));
    }
    queued = std::move(waiting);
}

bool Input::Apply(const InputEvent& event) {
    using namespace input_event;
    if (auto* e = std::get_if<TouchDown>(&event))
        return ApplyTouch(e->Id, TouchPhase::Began, &e->Position);
    if (auto* e = std::get_if<TouchMove>(&event))
        return ApplyTouch(e->Id, TouchPhase::Moved, &e->Position);
    if (auto* e = std::get_if<TouchUp>(&event))
        return ApplyTouch(e->Id, TouchPhase::Ended, nullptr);
    if (auto* e = std::get_if<TouchCancel>(&event)) {
        return ApplyTouch(e->Id, TouchPhase::Canceled, nullptr);
    }
    if (auto* e = std::get_if<Axis>(&event)) {
        // Replaces the value, so of several events for one axis in a frame the last wins.
        axes[e->Name] = e->Value;
        return true;
    }
    if (auto* e = std::get_if<Button>(&event)) return ApplyButton(e->Which, e->Down);
    // MouseMove is the one alternative left; a new event type needs its own branch above, or
    // std::get throws here.
    mousePosition = std::get<MouseMove>(event).Position;
    return true;
}

bool Input::ApplyTouch(int id, TouchPhase phase, const Vector2* position) {
    Touch* touch = FindTouch(id);
    if (phase == TouchPhase::Began) {
        if (!touch) {
            touches.push_back({id, *position, {}, TouchPhase::Began});
            return true;
        }
        if (IsOver(touch->Phase)) return false;  // the old touch is still being reported
        phase = TouchPhase::Moved;               // a repeated down of a held finger
    }
    if (!touch || IsOver(touch->Phase)) return true;  // nothing to move or end: dropped
    if (position) {
        // Adds up, so several moves in one frame give the whole distance.
        touch->DeltaPosition = touch->DeltaPosition + (*position - touch->Position);
        touch->Position = *position;
    }
    // A touch that began this frame stays Began and absorbs its moves, while an end has to wait.
    // Down, move and up queued together show Began now and Ended in the next frame, and the touch
    // is gone in the one after.
    if (touch->Phase == TouchPhase::Began) return phase == TouchPhase::Moved;
    touch->Phase = phase;
    return true;
}

bool Input::ApplyButton(MouseButton which, bool down) {
    size_t i = Index(which);
    if (down == held[i]) return true;
    // A button released this frame can't go down again until the next, nor one pressed go up,
    // since both edges would show at once.
    if (down ? released[i] : pressed[i]) return false;
    held[i] = down;
    (down ? pressed : released)[i] = true;
    return true;
}

Touch* Input::FindTouch(int id) {
    auto it = std::ranges::find(touches, id, &Touch::FingerId);
    return it == touches.end() ? nullptr : &*it;
}

}  // namespace crumb
