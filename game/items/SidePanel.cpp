#include "game/items/SidePanel.hpp"

#include <cmath>

#include "engine/animation/Animation.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/ui/TextLabel.hpp"
#include "game/core/Extensions.hpp"
#include "game/settings/Motion.hpp"

namespace {
const char* const k_IconPath = "Layout/Icon";
const char* const k_HideCall = "Hide";
}  // namespace

std::string SidePanel::CheckSetUp() const {
    if (GetTransform().Find(k_IconPath)) return "";
    return std::string("has no child \"") + k_IconPath + "\" (its icon)";
}

void SidePanel::OnCreate() {
    RegisterMethod(k_HideCall, &SidePanel::HideIfDue);
    target = GetTransform().Find(k_IconPath);
    anim = GetComponent<crumb::Animation>();
    countText = GetComponentInChildren<crumb::TextLabel>();
}

crumb::Transform* SidePanel::Target() const {
    return target.Get();
}

void SidePanel::Show(bool hide) {
    if (locked) return;
    hideWanted = false;
    show = true;
    GetGameObject().SetActive(true);
    ScaleTo(crumb::Vector3::One(), crumb::Ease::OutBack);
    if (hide) HideLater();
}

// A payment changes the count a thousand times a second. Calling off and queueing a hide each
// time would leave thousands of withdrawn calls in the scheduler, which every later call-off
// searches; instead one call stays queued and, when it comes early, waits out the rest.
void SidePanel::HideLater() {
    hideAt = GetTime().Now() + HideDelay;  // as the scheduler works out a call's time
    hideWanted = true;
    if (!IsInvoking(k_HideCall)) Invoke(k_HideCall, HideDelay);
}

void SidePanel::HideIfDue() {
    if (!hideWanted) return;
    const float now = GetTime().Now();
    if (now >= hideAt) {
        hideWanted = false;
        Hide();
        return;
    }
    // Due at `hideAt` itself: the scheduler adds the delay to the clock, and that sum's rounding
    // must not carry the call a frame late.
    float rest = hideAt - now;
    while (now + rest > hideAt)
        rest = std::nextafter(rest, 0.0f);
    Invoke(k_HideCall, rest);
}

void SidePanel::Hide() {
    if (locked) return;
    ScaleTo({0, 1, 1}, crumb::Ease::InBack);
    scaling.OnComplete(crumb::Delegate<void()>::Bind(this, &SidePanel::Folded));
}

void SidePanel::Folded() {
    show = false;
    GetGameObject().SetActive(false);
}

// One size tween at a time: a later one takes over from the one running, so a show stops a
// fold before its end deactivates the panel.
void SidePanel::ScaleTo(crumb::Vector3 scale, crumb::Ease ease) {
    scaling.Kill();
    scaling = Motion::Pop(GetTransform(), scale, ScaleTime, ease);
}

void SidePanel::SetAmount(int amount) {
    SetText(amount);
    HideLater();
}

void SidePanel::SetText(int value) {
    Motion::Pulse(anim.Get(), "ChangeTextAnim");
    if (countText) countText->SetText(Extensions::FormatNumber(value));
}
