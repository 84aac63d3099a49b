#pragma once
// Small helpers the gameplay shares: counter text, delayed deactivation, shuffling.

#include <string>
#include <utility>
#include <vector>

#include "engine/time/Random.hpp"

namespace crumb {
class GameObject;
}

namespace Extensions {

// A count as the HUD shows it: digits below 10000, then "12.3k" and "1.3m" (one decimal, only
// when it isn't zero, halves away from zero). The same on every locale.
std::string FormatNumber(int num);

// Deactivates `obj` after `seconds` through the game manager's timer.
void Deactive(crumb::GameObject& obj, float seconds);

// Forward Fisher-Yates shuffle: every order equally likely.
template <class T>
void Shuffle(std::vector<T>& list, crumb::Random& random) {
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        const int j = random.Range(i, static_cast<int>(list.size()));
        std::swap(list[static_cast<size_t>(i)], list[static_cast<size_t>(j)]);
    }
}

}  // namespace Extensions
