#pragma once
// The physics world of a scene and the ray queries over it. The world steps once per fixed
// step (FramePhase::PhysicsStep), after OnFixedUpdate; trigger and collision notices found in
// the step are delivered right after it.

#include <cmath>
#include <memory>
#include <vector>

#include "engine/math/Math.hpp"
#include "engine/physics/Collider.hpp"
#include "engine/physics/Rigidbody.hpp"
#include "engine/scene/Scene.hpp"

namespace crumb {

struct RaycastHit {
    // Valid until the end of the frame (destruction is deferred).
    Collider* HitCollider = nullptr;
    Vector3 Point;
    Vector3 Normal;
    float Distance = 0;

    Rigidbody* HitRigidbody() const {
        return HitCollider ? HitCollider->AttachedRigidbody() : nullptr;
    }
};

struct RaycastOptions {
    bool IncludeTriggers = false;
    // When set, a ray sees only the colliders this holds for. The others are passed over before
    // their shapes are tested, which is most of a long ray's cost.
    bool (*Only)(const Collider& collider) = nullptr;
};

class PhysicsWorld : public SceneService {
public:
    explicit PhysicsWorld(Scene& scene);
    ~PhysicsWorld() override;

    Vector3 Gravity() const;
    void SetGravity(Vector3 gravity);

    // The closest collider along the ray, within maxDistance. A ray that starts inside a
    // collider does not report that collider.
    bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, RaycastHit& hit,
                 RaycastOptions options = {});
    // Every collider along the ray, nearest first, each once.
    std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                                       RaycastOptions options = {});
    // The same into `hits` (cleared first), so a caller that keeps the list allocates nothing.
    void RaycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                    std::vector<RaycastHit>& hits, RaycastOptions options = {});
    // Ignored pairs neither touch nor notify; a pair that was touching gets its exit notice.
    void IgnoreCollision(Collider& a, Collider& b, bool ignore = true);
    bool IsIgnoringCollision(const Collider& a, const Collider& b) const;

    // One physics step and its notices; the frame calls it.
    void Step();
    // Places the colliders and bodies made, switched or reshaped since the last step now, as
    // every query and step does first. When that happens is part of the game's course (a
    // collider switched on and off again between two takings is never placed): code that
    // leaves out a query it used to make calls this where the query was.
    void TakeInChanges();
    // Makes room, at the end of start-up, for what play adds: the records and Bullet bodies,
    // objects and shapes of every rigid body and collider of the scene not in the world yet
    // (pooled objects not handed out, objects under closed plots) and of as many copies made in
    // play again, the island records of twice the objects, and the pairs, contacts and notices
    // of a step in which all of them touch (20 pairs a collider).
    void GrowAhead();
    // Makes room, at the end of start-up, for the busiest moment play can bring: a heap of
    // `bodies` bodies thrown out at one spot, every one touching every other and the ground in
    // one step (a whole pool of pickups thrown at once), while every collider touches something
    // too. The solver's rows and the step's contact and notice lists get that room and are
    // written through once, so that the process holds the memory from now on instead of
    // growing by it at the first such heap, long into play.
    void MakeRoomForHeap(size_t bodies);

    struct StepStats {
        double StepSeconds = 0;        // the whole step, notices included
        double SimulationSeconds = 0;  // Bullet's own step
    };
    // Steps are timed once this is on; LastStepStats holds zeros until then.
    void TimeSteps(bool on);
    const StepStats& LastStepStats() const;

    // The world the free functions of Physics act on: the one stepping now, else the newest.
    static PhysicsWorld* Current();

private:
    friend class PhysicsWorldImpl;

    std::unique_ptr<PhysicsWorldImpl> impl;
};

namespace Physics {
bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, RaycastHit& hit,
             RaycastOptions options = {});
std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance = INFINITY,
                                   RaycastOptions options = {});
void IgnoreCollision(Collider& a, Collider& b, bool ignore = true);
Vector3 Gravity();
}  // namespace Physics

}  // namespace crumb
