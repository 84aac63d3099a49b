#include "engine/animation/AnimatorSystem.hpp"

#include <algorithm>

namespace crumb {

namespace {

// Runs `advance` on the live members of `list` and forgets the destroyed ones. Members added
// meanwhile (an object made by a root-motion handler) wait for the next update.
template <class T, class F>
void ForEachLive(PooledVector<Ref<T>>& list, F&& advance) {
    const size_t count = list.size();
    bool anyGone = false;
    for (size_t i = 0; i < count; ++i) {
        T* member = list[i].Get();
        if (!member) {
            anyGone = true;
        } else if (member->IsActiveAndEnabled()) {
            advance(*member);
        }
    }
    // The walk saw every member that was there before it; a newcomer is alive.
    if (anyGone) std::erase_if(list, [](const Ref<T>& ref) { return !ref; });
}

}  // namespace

AnimatorSystem::AnimatorSystem(Scene& scene) : assetsFolder(CRUMB_ASSETS_DIR) {
    scene.AddFrameHook(FramePhase::FixedAnimators, [this, &scene] {
        Update(AnimatorUpdateMode::AnimatePhysics, scene.GetTime().DeltaTime());
    });
    scene.AddFrameHook(FramePhase::Animators, [this, &scene] {
        Update(AnimatorUpdateMode::Normal, scene.GetTime().DeltaTime());
    });
}

std::filesystem::path AnimatorSystem::Resolve(std::string_view path) const {
    std::filesystem::path p(path);
    return p.is_absolute() ? p : assetsFolder / p;
}

std::shared_ptr<const AnimatorController> AnimatorSystem::LoadController(std::string_view path) {
    auto it = controllers.find(path);
    if (it != controllers.end()) return it->second;
    auto loaded =
        std::make_shared<const AnimatorController>(AnimatorController::LoadFile(Resolve(path)));
    controllers.emplace(std::string(path), loaded);
    return loaded;
}

const std::vector<AnimationClip>& AnimatorSystem::LoadClips(std::string_view path) {
    auto it = clipFiles.find(path);
    if (it == clipFiles.end())
        it = clipFiles.emplace(std::string(path), LoadAnimationClips(Resolve(path))).first;
    return it->second;
}

void AnimatorSystem::Update(AnimatorUpdateMode mode, float deltaTime) {
    ForEachLive(animators, [&](Animator& animator) {
        if (animator.UpdateMode == mode) animator.Advance(deltaTime);
    });
    if (mode == AnimatorUpdateMode::Normal)
        ForEachLive(animations, [&](Animation& animation) { animation.Advance(deltaTime); });
}

}  // namespace crumb
