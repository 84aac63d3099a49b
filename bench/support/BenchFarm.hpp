#pragma once
// A run of the game for the gameplay benchmarks, loaded from scene text as the game loads its
// scenes (the small farm of tests/support/FarmJson.hpp, say). Templates and the scene file go
// into a temporary folder of its own, removed with it.

#include <filesystem>
#include <memory>
#include <string>

#include "engine/assets/ComponentRegistry.hpp"
#include "engine/scene/Scene.hpp"

namespace crumb::bench {

class BenchFarm {
public:
    BenchFarm();
    ~BenchFarm();
    BenchFarm(const BenchFarm&) = delete;
    BenchFarm& operator=(const BenchFarm&) = delete;

    // Writes a template that scenes and pools name by `path` (no extension).
    void WriteTemplate(const std::string& path, const std::string& json) const;
    // Loads `json` as the scene of a new run; an earlier run ends first.
    Scene& Load(const std::string& json);
    Scene& GetScene() const { return *scene; }

private:
    std::filesystem::path folder;
    ComponentRegistry registry;
    std::unique_ptr<Scene> scene;
};

}  // namespace crumb::bench
