/*
 * Plays keyed clips on the component's object or one of its children. OnCreate loads the clip
 * file, registers with the AnimatorSystem and may start a clip; after that Advance moves the clock
 * and Pose writes the sampled values to the transform. The state is an index into Clips and a
 * time, with -1 for nothing playing, so Pose may run only while the index is valid.
 */
#include "engine/animation/Animation.hpp"

#include "engine/animation/AnimatorSystem.hpp"
#include "engine/scene/Scene.hpp"

namespace crumb {

// `keys` must not be empty; Pose checks that first.
Vector3 AnimationClip::SampleKeys(const std::vector<AnimationKey>& keys, float time) {
    if (time <= keys.front().Time) return keys.front().Value;
    for (size_t i = 1; i < keys.size(); ++i) {
        if (time <= keys[i].Time) {
            const AnimationKey& a = keys[i - 1];
            const AnimationKey& b = keys[i];
            // The earlier tests failed, so `time` is past a.Time and the divisor is above zero.
            // Keys at 0 and 0.5 with time 0.2 give 0.4.
            return Vector3::Lerp(a.Value, b.Value, (time - a.Time) / (b.Time - a.Time));
        }
    }
    return keys.back().Value;
}

void Animation::OnCreate() {
    AnimatorSystem& system = GetScene().Service<AnimatorSystem>();
    if (!ClipsPath.empty()) {
        const auto& loaded = system.LoadClips(ClipsPath);
        Clips.insert(Clips.end(), loaded.begin(), loaded.end());
    }
    if (!registered) system.Add(*this);
    registered = true;
    if (PlayAutomatically) Play();
}

bool Animation::Play(std::string_view clipName) {
    const AnimationClip* clip = GetClip(clipName);
    if (!clip) return false;
    playing = static_cast<int>(clip - Clips.data());
    time = 0.0f;
    Pose();
    return true;
}

bool Animation::Play() {
    if (!DefaultClip.empty()) return Play(DefaultClip);
    return !Clips.empty() && Play(Clips.front().Name);
}

void Animation::Stop() {
    playing = -1;
    time = 0.0f;
}

bool Animation::IsPlaying(std::string_view clipName) const {
    return playing >= 0 && static_cast<size_t>(playing) < Clips.size() &&
           Clips[static_cast<size_t>(playing)].Name == clipName;
}

const AnimationClip* Animation::GetClip(std::string_view clipName) const {
    for (const auto& clip : Clips) {
        if (clip.Name == clipName) return &clip;
    }
    return nullptr;
}

void Animation::Advance(float deltaTime) {
    // Clips is public and may have shrunk since Play.
    if (playing < 0 || static_cast<size_t>(playing) >= Clips.size()) return Stop();
    const AnimationClip& clip = Clips[static_cast<size_t>(playing)];
    time += deltaTime;
    if (time >= clip.Length) {
        if (!clip.Loop) {
            time = clip.Length;
            // Poses the exact end before the index is cleared, since Pose reads it.
            Pose();
            playing = -1;
            return;
        }
        time = Mathf::Repeat(time, clip.Length);
    }
    Pose();
}

void Animation::Pose() {
    const AnimationClip& clip = Clips[static_cast<size_t>(playing)];
    Transform* t = clip.Path.empty() ? &GetTransform() : GetTransform().Find(clip.Path);
    if (!t) return;
    if (!clip.LocalPosition.empty())
        t->SetLocalPosition(AnimationClip::SampleKeys(clip.LocalPosition, time));
    if (!clip.LocalScale.empty())
        t->SetLocalScale(AnimationClip::SampleKeys(clip.LocalScale, time));
}

}  // namespace crumb
