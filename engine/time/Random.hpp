#pragma once
// The one seedable source of random numbers: a fixed seed gives a reproducible run.

#include <cstdint>
#include <random>

namespace crumb {

class Random {
public:
    explicit Random(uint64_t seed = 0x5eed) : seed(seed), engine(seed) {}
    void Seed(uint64_t value) {
        seed = value;
        engine.seed(value);
    }
    // The last seed given, so a run can be repeated.
    uint64_t GetSeed() const { return seed; }

    // A float in [min, max], both ends included.
    float Range(float min, float max) {
        const double unit =
            static_cast<double>(engine()) / static_cast<double>(std::mt19937::max());
        return static_cast<float>(min + (static_cast<double>(max) - min) * unit);
    }
    // An int in [min, max): the upper end is excluded; min when the range is empty.
    int Range(int min, int max) {
        if (max <= min) return min;
        std::uniform_int_distribution<int> pick(min, max - 1);
        return pick(engine);
    }
    // A float in [0, 1].
    float Value() { return Range(0.0f, 1.0f); }

private:
    uint64_t seed;
    std::mt19937 engine;
};

}  // namespace crumb
