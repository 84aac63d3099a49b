/*
 * Builds a new registry of the test components on each call, while the recorders' log is shared by
 * the whole process.
 */
#include "tests/support/TestComponents.hpp"

namespace crumb::test {

std::vector<std::string>& Recorder::Log() {
    // EarlyRecorder writes here too, so the entries show the order across both types; they outlive
    // a scene until a test clears them.
    static std::vector<std::string> log;
    return log;
}

ComponentRegistry TestRegistry() {
    ComponentRegistry registry;
    registry.Register<Everything>("Everything");
    registry.Register<Marker>("Marker");
    registry.Register<Recorder>("Recorder");
    registry.Register<EarlyRecorder>("EarlyRecorder");
    registry.Register<Follower>("Follower");
    registry.Register<Caller>("Caller").Method("Poke", &Caller::Poke).Method("Buy", &Caller::Buy);
    registry.Register<Aimed>("Aimed");
    registry.RegisterEnum<Size>(
        "Size", {{"Small", Size::Small}, {"Medium", Size::Medium}, {"Big", Size::Big}});
    return registry;
}

}  // namespace crumb::test
