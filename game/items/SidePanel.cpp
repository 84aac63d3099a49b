#include "game/items/SidePanel.hpp"

#include "engine/animation/Animation.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/ui/TextLabel.hpp"
#include "game/core/Extensions.hpp"

namespace {
const char* const k_IconPath = "Layout/Icon";
const char* const k_HideCall = "Hide";
}  // namespace

std::string SidePanel::CheckSetUp() const {
    if (GetTransform().Find(k_IconPath)) return "";
    return std::string("has no child \"") + k_IconPath + "\" (its icon)";
}

void SidePanel::OnCreate() {
    RegisterMethod(k_HideCall, &SidePanel::Hide);
    target = GetTransform().Find(k_IconPath);
    anim = GetComponent<crumb::Animation>();
    countText = GetComponentInChildren<crumb::TextLabel>();
}

crumb::Transform* SidePanel::Target() const {
    return target.Get();
}

void SidePanel::Show(bool hide) {
    if (locked) return;
    CancelInvoke(k_HideCall);
    show = true;
    GetGameObject().SetActive(true);
    ScaleTo(crumb::Vector3::One(), crumb::Ease::OutBack);
    if (hide) Invoke(k_HideCall, HideDelay);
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
    scaling = crumb::Tween::Scale(GetTransform(), scale, ScaleTime).SetEase(ease);
}

void SidePanel::SetAmount(int amount) {
    CancelInvoke(k_HideCall);
    SetText(amount);
    Invoke(k_HideCall, HideDelay);
}

void SidePanel::SetText(int value) {
    if (anim) anim->Play("ChangeTextAnim");
    if (countText) countText->SetText(Extensions::FormatNumber(value));
}
