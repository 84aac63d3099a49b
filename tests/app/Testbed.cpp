// The game with one more component type, RunProbe, that reports a milestone when it starts
// and writes what it saw of the run to run-probe.txt in the data folder when the app quits.

#include <fstream>

#include "app/crumbfield/CrumbfieldMain.hpp"
#include "engine/components/EngineComponents.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/storage/DataFolder.hpp"
#include "game/GameComponents.hpp"
#include "game/core/GameManager.hpp"

namespace {

class RunProbe : public crumb::Component {
public:
    void OnCreate() override { firstRandom = GetRandom().Range(0, 1000000); }
    void OnStart() override {
        if (GameManager* manager = GameManager::Instance()) manager->SendEvent("testbed", "start");
    }
    void OnQuit() override {
        std::ofstream(crumb::DataFolder() / "run-probe.txt")
            << "quit frames=" << GetTime().FrameCount() << " random=" << firstRandom << "\n";
    }

private:
    int firstRandom = 0;
};

}  // namespace

int main(int argc, char** argv) {
    return crumb::CrumbfieldMain(argc, argv, [](crumb::ComponentRegistry& registry) {
        crumb::RegisterEngineComponents(registry);
        RegisterGameComponents(registry);
        registry.Register<RunProbe>("RunProbe");
    });
}
