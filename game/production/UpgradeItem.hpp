#pragma once
// The upgrade entry of an oven's menu: the coin price of the next oven size. Its button, on the
// entry's own object, calls the oven's Upgrade with this entry; the button can be pressed only
// while the player holds the price, and its image "UpgradeBtn" shows which.

#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"

namespace crumb {
class Button;
class Image;
}  // namespace crumb

class UpgradeItem : public crumb::Component {
public:
    template <class V>
    void Reflect(V& v) {
        v("coin", coin);
        v("freeColor", freeColor);
        v("unlockColor", unlockColor);
    }

    int Coin() const { return coin; }
    // Lets the button be pressed only while the player holds at least the price.
    void CheckUpgrade();

    void OnCreate() override;

private:
    int coin = 300;
    crumb::Color freeColor = crumb::Color::White();
    crumb::Color unlockColor = crumb::Color::White();
    crumb::Ref<crumb::Button> panel;
    crumb::Ref<crumb::Image> upgradeBtn;
};
