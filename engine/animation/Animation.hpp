#pragma once
// Legacy clip playback: short named clips that key an object's local position and scale (a
// label's pulse, a bounce). Clips come from the component's fields or from a clip file.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"

namespace crumb {

struct AnimationKey {
    float Time = 0.0f;
    Vector3 Value;

    template <class V>
    void Reflect(V& v) {
        v("Time", Time);
        v("Value", Value);
    }
};

struct AnimationClip {
    std::string Name;
    float Length = 1.0f;
    bool Loop = false;
    // The animated object: a child path below the Animation's object ("Layout/Count"), or
    // the object itself when empty. A path that finds nothing animates nothing.
    std::string Path;
    // Linear between keys, held before the first and after the last; an empty list leaves
    // that property alone.
    std::vector<AnimationKey> LocalPosition;
    std::vector<AnimationKey> LocalScale;

    static Vector3 SampleKeys(const std::vector<AnimationKey>& keys, float time);

    template <class V>
    void Reflect(V& v) {
        v("Name", Name);
        v("Length", Length);
        v("Loop", Loop);
        v("Path", Path);
        v("LocalPosition", LocalPosition);
        v("LocalScale", LocalScale);
    }
};

// Throw AnimationFileError naming the file and the place of the fault.
std::vector<AnimationClip> ParseAnimationClips(std::string_view json, const std::string& source);
std::vector<AnimationClip> LoadAnimationClips(const std::filesystem::path& file);

class Animation : public Component {
public:
    // A clip file relative to the assets folder (AnimatorSystem::AssetsFolder); its clips are
    // added to Clips at creation.
    std::string ClipsPath;
    std::vector<AnimationClip> Clips;
    // Played by Play() and, with PlayAutomatically, at creation; the first clip when empty.
    std::string DefaultClip;
    bool PlayAutomatically = false;

    template <class V>
    void Reflect(V& v) {
        v("ClipsFile", ClipsPath);
        v("Clips", Clips);
        v("DefaultClip", DefaultClip);
        v("PlayAutomatically", PlayAutomatically);
    }

    void OnCreate() override;

    // Starts the clip from its beginning; false when there is no clip of that name.
    bool Play(std::string_view clipName);
    bool Play();
    // Leaves the object in the pose of the moment.
    void Stop();
    bool IsPlaying() const { return playing >= 0; }
    bool IsPlaying(std::string_view clipName) const;
    const AnimationClip* GetClip(std::string_view clipName) const;
    // Seconds into the playing clip.
    float Time() const { return time; }

    // Moves the playing clip on by `deltaTime` and poses the object; run by AnimatorSystem.
    void Advance(float deltaTime);

private:
    void Pose();

    int playing = -1;  // index into Clips
    float time = 0.0f;
    bool registered = false;
};

}  // namespace crumb
