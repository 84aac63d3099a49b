#pragma once
// The scene's animation service: loads controller and clip files once per path and runs every
// Animator and Animation at its point of the frame. Animators in AnimatePhysics mode update in
// each physics step (FramePhase::FixedAnimators), the others and all legacy Animations once a
// frame (FramePhase::Animators); inactive or disabled ones are skipped.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/Animation.hpp"
#include "engine/animation/Animator.hpp"
#include "engine/animation/AnimatorController.hpp"
#include "engine/scene/Object.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/SmallBlocks.hpp"

namespace crumb {

class AnimatorSystem : public SceneService {
public:
    explicit AnimatorSystem(Scene& scene);

    // Where controller and clip paths are looked up: the game's assets folder unless set. An
    // absolute path is used as it is.
    void SetAssetsFolder(std::filesystem::path folder) { assetsFolder = std::move(folder); }
    const std::filesystem::path& AssetsFolder() const { return assetsFolder; }
    std::filesystem::path Resolve(std::string_view path) const;

    // Loaded on first request and shared by every animator that names the same path. Throws
    // AnimationFileError naming the file and the place of a fault.
    std::shared_ptr<const AnimatorController> LoadController(std::string_view path);
    const std::vector<AnimationClip>& LoadClips(std::string_view path);

    void Add(Animator& animator) { animators.emplace_back(animator); }
    void Add(Animation& animation) { animations.emplace_back(animation); }

    // One update of every animator of `mode` (and, for Normal, every Animation).
    void Update(AnimatorUpdateMode mode, float deltaTime);

private:
    std::filesystem::path assetsFolder;
    std::map<std::string, std::shared_ptr<const AnimatorController>, std::less<>> controllers;
    std::map<std::string, std::vector<AnimationClip>, std::less<>> clipFiles;
    PooledVector<Ref<Animator>> animators;
    PooledVector<Ref<Animation>> animations;
};

}  // namespace crumb
