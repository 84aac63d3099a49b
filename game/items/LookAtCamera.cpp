#include "game/items/LookAtCamera.hpp"

#include <cstring>

#include "engine/camera/Camera.hpp"
#include "engine/scene/GameObject.hpp"

namespace {

// Bit for bit, so that a kept result stands only for the very inputs it came from.
template <class T>
bool Same(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Every label of a frame turns to the same camera, and labels that stand close together often
// to the very same direction: both are worked out once and kept for the next label.
struct TurnMemo {
    crumb::Quaternion Camera;
    crumb::Vector3 Forward;
    crumb::Vector3 Up;
    bool HasCamera = false;
    crumb::Vector3 Direction;
    crumb::Vector3 DirectionUp;
    crumb::Quaternion Turn;
    bool HasTurn = false;

    void SeeCamera(crumb::Quaternion q) {
        if (HasCamera && Same(q, Camera)) return;
        Camera = q;
        Forward = q * crumb::Vector3::Forward();
        Up = q * crumb::Vector3::Up();
        HasCamera = true;
    }
    crumb::Quaternion TurnFor(crumb::Vector3 direction) {
        if (HasTurn && Same(direction, Direction) && Same(Up, DirectionUp)) return Turn;
        Direction = direction;
        DirectionUp = Up;
        Turn = crumb::Quaternion::LookRotation(direction, Up);
        HasTurn = true;
        return Turn;
    }
};

thread_local TurnMemo memo;

}  // namespace

void LookAtCamera::OnStart() {
    cam = crumb::Camera::Main(GetScene());
}

// Looking at a point straight ahead along the camera's forward, with the camera's up: the
// element's forward then points away from the viewer, as the camera's does.
void LookAtCamera::OnUpdate() {
    if (!cam) return;
    const crumb::Quaternion q = cam->GetTransform().Rotation();
    crumb::Transform& transform = GetTransform();
    // Most frames neither the camera turns nor the element moves: the turn would come out the
    // same, as it depends on nothing else.
    const bool unmoved = turned && transform.ChangeStamp() == stampAfterTurn;
    if (unmoved && q == turnedFor) return;
    // Nearly always only the camera turned. The element then stands where it stood: its own
    // turn leaves its world position as it was, and working that out again from its parents
    // each frame came to the same bits.
    if (!unmoved) standsAt = transform.Position();
    memo.SeeCamera(q);
    // Transform::LookAt at the point ahead, step by step as it does it.
    const crumb::Vector3 at = standsAt;
    const crumb::Vector3 direction = (at + memo.Forward) - at;
    if (direction.SqrMagnitude() >= crumb::Mathf::Epsilon)
        transform.SetRotation(memo.TurnFor(direction));
    turned = true;
    turnedFor = q;
    stampAfterTurn = transform.ChangeStamp();
}
