#pragma once
// Periodic saving, so that a crash or a killed process costs at most one interval of play: every
// interval of game time, every component that saves when the app goes to the background writes
// its record, all at one moment between two frames.

namespace crumb {

class Scene;

class Autosave {
public:
    static constexpr double DefaultInterval = 60;

    // Seconds of game time between saves; 0 turns saving off.
    explicit Autosave(double interval = DefaultInterval) : interval(interval), next(interval) {}

    double Interval() const { return interval; }
    // Saves when the scene's clock has reached the next save time; true when it saved.
    bool AfterFrame(Scene& scene);

private:
    double interval;
    double next;
};

}  // namespace crumb
