/*
 * Enters the engine's component types, and the enums that go with them, into the registry it is
 * given, each under a string name that scene files can use. It keeps no state of its own: the
 * entries live in the registry. The list is written out by hand, so a new engine component or enum
 * value stays unknown to the registry until it is added here.
 */
#include "engine/components/EngineComponents.hpp"

#include "engine/animation/Animation.hpp"
#include "engine/animation/Animator.hpp"
#include "engine/camera/Camera.hpp"
#include "engine/camera/CameraBrain.hpp"
#include "engine/camera/VirtualCamera.hpp"
#include "engine/particles/ParticleSystem.hpp"
#include "engine/physics/Collider.hpp"
#include "engine/physics/Rigidbody.hpp"
#include "engine/render/MaterialSet.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/Canvas.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Joystick.hpp"
#include "engine/ui/RectTransform.hpp"
#include "engine/ui/Slider.hpp"
#include "engine/ui/TextLabel.hpp"

namespace crumb {

// One line per engine component type, e.g. registry.Register<Rigidbody>("Rigidbody");
// keep them grouped by module. The core itself has no component types of its own.
void RegisterEngineComponents(ComponentRegistry& registry) {
    // The string, not the C++ class name, is what a scene file matches, so a class can be renamed
    // freely while a changed string leaves files with the old name unmatched.
    registry.Register<Animator>("Animator");
    // Enum values are name and value pairs; the names are plain strings and do not follow a
    // renamed enumerator.
    registry.RegisterEnum<AnimatorUpdateMode>(
        "AnimatorUpdateMode", {{"Normal", AnimatorUpdateMode::Normal},
                               {"AnimatePhysics", AnimatorUpdateMode::AnimatePhysics}});
    registry.Register<Animation>("Animation");
    registry.Register<ParticleSystem>("ParticleSystem");
    registry.Register<MeshRenderer>("MeshRenderer");
    registry.Register<MaterialSet>("MaterialSet");

    registry.Register<Rigidbody>("Rigidbody");
    registry.Register<BoxCollider>("BoxCollider");
    registry.Register<SphereCollider>("SphereCollider");
    registry.Register<CapsuleCollider>("CapsuleCollider");
    registry.Register<MeshCollider>("MeshCollider");
    // This is the enum with X, Y and Z, not the input_event::Axis struct of the input code.
    registry.RegisterEnum<Axis>("Axis", {{"X", Axis::X}, {"Y", Axis::Y}, {"Z", Axis::Z}});

    registry.Register<Canvas>("Canvas");
    registry.RegisterEnum<CanvasMode>("CanvasMode", {{"ScreenSpace", CanvasMode::ScreenSpace},
                                                     {"WorldSpace", CanvasMode::WorldSpace}});
    registry.Register<RectTransform>("RectTransform");
    registry.Register<Image>("Image");
    registry.Register<Button>("Button");
    registry.Register<Slider>("Slider");
    registry.Register<TextLabel>("TextLabel");
    registry.Register<Joystick>("Joystick");
    registry.RegisterEnum<JoystickMode>(
        "JoystickMode", {{"Fixed", JoystickMode::Fixed}, {"Floating", JoystickMode::Floating}});

    registry.Register<Camera>("Camera");
    registry.Register<VirtualCamera>("VirtualCamera");
    // VirtualCamera reflects its OffsetSpace field as a FollowSpace, so the enum is registered
    // beside it.
    registry.RegisterEnum<FollowSpace>("FollowSpace", {{"World", FollowSpace::World},
                                                       {"TargetYaw", FollowSpace::TargetYaw},
                                                       {"Target", FollowSpace::Target}});
    // The brain looks for a Camera on its own object, so the two belong together there for the
    // field of view to follow the live camera.
    registry.Register<CameraBrain>("CameraBrain");
    // The type of CameraBrain's reflected DefaultBlendStyle, whose initial value is EaseInOut.
    registry.RegisterEnum<BlendStyle>("BlendStyle", {{"Cut", BlendStyle::Cut},
                                                     {"EaseInOut", BlendStyle::EaseInOut},
                                                     {"Linear", BlendStyle::Linear}});
}

}  // namespace crumb
