/*
 * Supplies asset tests with a throwaway folder to write files into, a log shared by recorder
 * components, and a registry of the test component types.
 */
#include "AssetTestFiles.hpp"

#include <fstream>
#include <random>

namespace crumb::test {

TempAssets::TempAssets() {
    std::random_device seed;
    // Two random numbers make a clash between parallel runs unlikely.
    root = std::filesystem::temp_directory_path() /
           ("crumb-assets-" + std::to_string(seed()) + "-" + std::to_string(seed()));
    std::filesystem::create_directories(root);
}

TempAssets::~TempAssets() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

std::filesystem::path TempAssets::Write(const std::string& relative,
                                        const std::string& text) const {
    const auto path = root / relative;
    // Lets relative contain subfolders that do not exist yet.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::vector<std::string>& Recorder::Log() {
    // One log lasts for the whole process, so entries from an earlier test remain until something
    // clears them.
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
    // Enum values are registered by name so that files can spell them as text.
    registry.RegisterEnum<Size>(
        "Size", {{"Small", Size::Small}, {"Medium", Size::Medium}, {"Big", Size::Big}});
    return registry;
}

}  // namespace crumb::test
