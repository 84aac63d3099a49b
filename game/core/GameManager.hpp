#pragma once
// The one scene-wide manager: frame rate and tween capacity at start, the timer and the HUD
// controller for everyone, and milestones reported to analytics the first time only.

#include <string>

#include "engine/scene/Component.hpp"
#include "game/core/EventData.hpp"

namespace crumb {
class JsonWriter;
}

class Timer;
class UIController;

class GameManager : public crumb::Component {
public:
    // Its first-frame step must precede every component that uses the timer, the HUD or
    // SendEvent.
    static constexpr int ExecutionOrder = -1000;

    static GameManager* Instance() { return instance.Get(); }
    ::Timer* Timer() const;
    ::UIController* UIController() const;

    // Reports "actions" {message: param} the first time `message` is seen on this installation
    // and the analytics client stores it; until then every call tries again. Views: the callers
    // pass literals, which would otherwise be copied at every call.
    void SendEvent(std::string_view message, std::string_view param);

    const EventData& Events() const { return eventData; }

    std::string CheckSetUp() const;
    void OnCreate() override;
    void OnStart() override;
    void OnQuit() override;

private:
    // Start-up, as far as memory goes: the pools and lists are filled in the first second.
    static constexpr float StartUpSeconds = 1.0f;
    static constexpr size_t MilestoneRoom = 32;

    void GrowMemoryAhead();
    void LoadData();
    void SaveData();
    void ReportMilestones(crumb::JsonWriter& out);
    void ReportAnalyticsQueue(crumb::JsonWriter& out);

    crumb::Ref<::UIController> uiController;
    crumb::Ref<::Timer> timer;
    EventData eventData;

    static crumb::Ref<GameManager> instance;
};
