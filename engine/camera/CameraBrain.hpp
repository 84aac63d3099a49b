#pragma once
// Sits on the real camera and moves it to the live virtual camera, blending from the previous
// live one when that changes.
//
// It runs in the late update with a very high execution order, so it sees the targets after
// physics, animators, tweens and every other component's late update of the same frame.
// Objects that read the camera in their own late update see last frame's pose.

#include "engine/camera/VirtualCamera.hpp"
#include "engine/scene/Component.hpp"

namespace crumb {

enum class BlendStyle { Cut, EaseInOut, Linear };

class CameraBrain : public Component {
public:
    static constexpr int ExecutionOrder = 100000;

    BlendStyle DefaultBlendStyle = BlendStyle::EaseInOut;
    float DefaultBlendTime = 1.0f;  // seconds

    VirtualCamera* LiveCamera() const { return live.Get(); }
    bool IsBlending() const { return blending; }

    void OnLateUpdate() override;

    template <class V>
    void Reflect(V& v) {
        v("DefaultBlendStyle", DefaultBlendStyle);
        v("DefaultBlendTime", DefaultBlendTime);
    }

private:
    void UpdateCameras(float deltaTime);
    void SwitchTo(VirtualCamera* next);
    CameraPose CurrentPose(float deltaTime);
    void Apply(const CameraPose& pose);
    float Eased(float t) const;

    Ref<VirtualCamera> live;
    // The camera blended away from; while it exists it keeps updating and the blend follows it.
    // Without it (a blend interrupted by another switch, or a destroyed source) the blend starts
    // from `fromPose`, the last pose seen.
    Ref<VirtualCamera> blendFrom;
    CameraPose fromPose;
    CameraPose applied;
    bool blending = false;
    float blendElapsed = 0.0f;
};

}  // namespace crumb
