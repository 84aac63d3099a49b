#pragma once
// A HUD side panel of one good: its icon and its count. It slides into view when something
// happens to the good and folds away 3 s after the last change, so that the screen stays clear
// while the player works. A locked panel stays as the scene shows it; only its count changes.

#include <string>

#include "engine/scene/Component.hpp"
#include "engine/tween/TweenManager.hpp"

namespace crumb {
class Animation;
class TextLabel;
class Transform;
}  // namespace crumb

class SidePanel : public crumb::Component {
public:
    static constexpr float ScaleTime = 0.3f;
    static constexpr float HideDelay = 3.0f;

    template <class V>
    void Reflect(V& v) {
        v("locked", locked);
    }
    std::string CheckSetUp() const;

    // Brings the panel into view and, with `hide`, folds it away 3 s later. A fold that is
    // running and any pending hide are called off, so an earlier fold never hides it early.
    void Show(bool hide);
    // Folds the panel away now.
    void Hide();
    // Shows `amount` and restarts the 3 s until the panel folds away.
    void SetAmount(int amount);
    // Writes `value` into the count label with its change animation.
    void SetText(int value);
    // The icon; on a screen canvas its position is the screen point where it is drawn.
    crumb::Transform* Target() const;

    bool Locked() const { return locked; }
    // True from a Show until the end of the fold.
    bool Showing() const { return show; }

    void OnCreate() override;

private:
    void HideLater();
    void HideIfDue();
    void Folded();
    void ScaleTo(crumb::Vector3 scale, crumb::Ease ease);

    bool locked = false;
    bool show = false;
    bool hideWanted = false;
    float hideAt = 0.0f;  // game time of the hide that is wanted
    crumb::Ref<crumb::TextLabel> countText;
    crumb::Ref<crumb::Animation> anim;
    crumb::Ref<crumb::Transform> target;
    crumb::TweenHandle scaling;
};
