#pragma once
// The short effects the game plays, each made once in code at start (Synth.hpp).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace crumb {

enum class Sound : uint8_t {
    Pop,      // a pickup comes out of the pool
    Tick,     // a pickup lands in its counter
    Coin,     // a coin is paid
    Chop,     // an axe bites into a trunk
    Rustle,   // a shaken tree's leaves
    Ding,     // the oven is done
    Fanfare,  // new land opens
    Count
};

inline constexpr size_t SoundCount = static_cast<size_t>(Sound::Count);

inline constexpr std::array<std::string_view, SoundCount> SoundNames{
    "pop", "tick", "coin", "chop", "rustle", "ding", "fanfare"};

constexpr std::string_view SoundName(Sound sound) {
    return SoundNames[static_cast<size_t>(sound)];
}

constexpr size_t IndexOf(Sound sound) {
    return static_cast<size_t>(sound);
}

}  // namespace crumb
