#include "game/core/Extensions.hpp"

#include <cmath>
#include <cstdint>

#include "engine/scene/GameObject.hpp"
#include "game/core/GameManager.hpp"
#include "game/core/Timer.hpp"

namespace Extensions {
namespace {

// `num` / `divisor` with one decimal and `suffix`. Dividing by divisor / 10 gives the tenths
// directly, and a tie lands on an exact .5 in binary, so std::round's halves-away-from-zero
// is exact.
std::string Shortened(int num, double divisor, char suffix) {
    const auto tenths = static_cast<std::int64_t>(std::round(num / (divisor / 10.0)));
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) {
        text += '.';
        text += static_cast<char>('0' + tenths % 10);
    }
    text += suffix;
    return text;
}

}  // namespace

std::string FormatNumber(int num) {
    if (num < 10000) return std::to_string(num);
    if (num < 1000000) return Shortened(num, 1000.0, 'k');
    return Shortened(num, 1000000.0, 'm');
}

void Deactive(crumb::GameObject& obj, float seconds) {
    // Bound to the object itself: once it is destroyed the call is dropped, never made.
    crumb::GameObject* target = &obj;
    auto deactivate = crumb::Delegate<void()>::Bind(&obj, [target] { target->SetActive(false); });
    // Without the game manager's timer (a scene the load did not check) it goes at once.
    GameManager* manager = GameManager::Instance();
    if (::Timer* timer = manager ? manager->Timer() : nullptr)
        timer->Add(deactivate, seconds, "");
    else
        obj.SetActive(false);
}

}  // namespace Extensions
