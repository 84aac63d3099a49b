#pragma once
// One recipe of an oven's menu: two ingredients (either may be left unnamed) baked into
// `amount` breads. Paying takes each ingredient one unit at a time, in two streams that run
// side by side; once both are done the recipe raises Paying for its oven.

#include <string>

#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"
#include "engine/scene/Delegate.hpp"

namespace crumb {
class Button;
class Image;
}  // namespace crumb

class CookItem : public crumb::Component {
public:
    static constexpr float PayInterval = 0.005f;
    static constexpr float PayTime = 0.1f;  // an ingredient's flight from its panel to the oven

    struct ItemEvent {
        std::string name;  // empty: no ingredient
        int amount = 0;

        template <class V>
        void Reflect(V& v) {
            v("name", name);
            v("amount", amount);
        }
    };

    // Raised once per payment, when every unit of it has been taken.
    crumb::Event<CookItem&> Paying;

    template <class V>
    void Reflect(V& v) {
        v("breadName", breadName);
        v("amount", amount);
        v("freeColor", freeColor);
        v("unlockColor", unlockColor);
        v("item1", item1);
        v("item2", item2);
    }
    std::string CheckSetUp() const;

    const std::string& BreadName() const { return breadName; }
    int Amount() const { return amount; }
    // Units taken from the player in the running (or last) payment.
    int Taken() const { return taken; }

    // Starts a payment whose units fly to `target`.
    void Pay(crumb::Transform& target);
    // Lets the entry's button be pressed only while the player holds enough of both ingredients.
    void CheckCook();

    void OnCreate() override;

private:
    void Paying1();
    void Paying2();
    void StartStream(const ItemEvent& item, int& left, const char* stream);
    void PayOne(const ItemEvent& item, int& left, const char* stream);
    void StreamDone();

    std::string breadName;
    int amount = 0;
    crumb::Color freeColor = crumb::Color::White();
    crumb::Color unlockColor = crumb::Color::White();
    ItemEvent item1;
    ItemEvent item2;
    crumb::Ref<crumb::Button> panel;
    crumb::Ref<crumb::Image> cookBtn;
    crumb::Ref<crumb::Transform> target;
    int amount1 = 0;
    int amount2 = 0;
    int streams = 0;  // of the running payment, still taking units
    int taken = 0;
};
