#include "game/core/GameManager.hpp"

#include "engine/analytics/AnalyticsService.hpp"
#include "engine/audio/Audio.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/SmallBlocks.hpp"
#include "engine/scene/StateReport.hpp"
#include "engine/tween/TweenManager.hpp"
#include "game/core/SaveManager.hpp"
#include "game/core/SaveManagerSet.hpp"
#include "game/core/Timer.hpp"
#include "game/items/ObjectPooler.hpp"
#include "game/items/UIController.hpp"

crumb::Ref<GameManager> GameManager::instance;

void GameManager::OnCreate() {
    if (instance && instance.Get() != this) {
        GetScene().Destroy(GetGameObject());
        return;
    }
    instance = this;
    // A pause, a quit and an autosave save every record: as one set, so a kill keeps them agreeing.
    GetGameObject().AddComponent<SaveSetOpening>();
    GetGameObject().AddComponent<SaveSetClosing>();
    auto& report = GetScene().Service<crumb::StateReport>();
    report.Register("milestones",
                    crumb::StateReport::Section::Bind(this, &GameManager::ReportMilestones));
    report.Register("analyticsQueue",
                    crumb::StateReport::Section::Bind(this, &GameManager::ReportAnalyticsQueue));
}

// Everyone's delayed work goes through the timer.
std::string GameManager::CheckSetUp() const {
    return GetComponentInChildren<::Timer>() ? "" : "has no active Timer on itself or a child";
}

::Timer* GameManager::Timer() const {
    return timer.Get();
}

::UIController* GameManager::UIController() const {
    return uiController.Get();
}

void GameManager::OnStart() {
    GetScene().GetTime().SetTargetFrameRate(60);
    GetScene().Service<crumb::TweenManager>().SetCapacity(500, 50);
    timer = GetComponentInChildren<::Timer>();
    uiController = GetComponentInChildren<::UIController>();
    LoadData();
    // Ready before play, so that a milestone's first report allocates nothing in its frame.
    GetScene().Service<crumb::AnalyticsService>().Client().Prepare();
    // Made now rather than at the first sound of play (the first shaking, say).
    GetScene().Service<crumb::Audio>();
    RegisterMethod("GrowMemoryAhead", &GameManager::GrowMemoryAhead);
    Invoke("GrowMemoryAhead", StartUpSeconds);
}

// A milestone counts as reported once the client holds its event: one it could not store (a
// data folder that cannot be written) is sent again the next time it is reached, in this run
// or a later one. With analytics off nothing is ever to be sent, so it counts as reported.
void GameManager::SendEvent(std::string_view message, std::string_view param) {
    if (eventData.Contains(message)) return;
    auto& client = GetScene().Service<crumb::AnalyticsService>().Client();
    const crumb::AnalyticsField field{message, param};
    if (!client.ReportFields("actions", {&field, 1}) && client.Settings().Enabled) return;
    eventData.AddEvent(message);
    if (crumb::NarrationEnabled())
        crumb::Narrate("milestone \"" + std::string(message) + "\" reported for the first time");
    SaveData();
}

// By now the farm has filled its pools and lists; play then stays within the memory made here.
void GameManager::GrowMemoryAhead() {
    auto& physics = GetScene().Service<crumb::PhysicsWorld>();
    physics.GrowAhead();
    crumb::SmallBlocks::GrowAhead();
    // After the blocks: spares of the heap's large lists would only wait unused.
    if (const ObjectPooler* pooler = ObjectPooler::Instance())
        physics.MakeRoomForHeap(pooler->LargestFallingPool());
}

void GameManager::OnQuit() {
    GetScene().Service<crumb::AnalyticsService>().Client().Flush();
}

void GameManager::ReportMilestones(crumb::JsonWriter& out) {
    out.BeginArray();
    for (const std::optional<std::string>& event : eventData.Events()) {
        if (event) out.String(*event);
    }
    out.EndArray();
}

void GameManager::ReportAnalyticsQueue(crumb::JsonWriter& out) {
    out.Number(GetScene().Service<crumb::AnalyticsService>().Client().QueuedCount());
}

void GameManager::LoadData() {
    eventData = SaveManager::LoadData<EventData>("events").value_or(EventData());
    eventData.Reserve(MilestoneRoom);
}

void GameManager::SaveData() {
    SaveManager::SaveData(eventData, "events");
}
