#pragma once
// The Bullet side of the physics module, private to its Bullet*.cpp files: the records that mirror
// colliders and bodies in Bullet's world, and the world that keeps them, its contacts and notices.
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <span>
#include <unordered_set>
#include <vector>

#include "engine/physics/Physics.hpp"
#include "engine/scene/SmallBlocks.hpp"

namespace crumb {

class PhysicsWorldImpl;

namespace detail {

// Collision filter groups. Two static colliders are never paired, and neither are two triggers
// unless one of them moves with a body.
enum Group : int {
    DynamicGroup = 1 << 0,
    KinematicGroup = 1 << 1,
    StaticGroup = 1 << 2,
    BodyTriggerGroup = 1 << 3,
    StaticTriggerGroup = 1 << 4,
};
constexpr int SolidGroups = DynamicGroup | KinematicGroup | StaticGroup;
constexpr int AllGroups = SolidGroups | BodyTriggerGroup | StaticTriggerGroup;

inline int MaskOf(int group) {
    switch (group) {
        case DynamicGroup:
        case BodyTriggerGroup:
            return AllGroups;
        case KinematicGroup:
            return DynamicGroup | BodyTriggerGroup | StaticTriggerGroup;
        case StaticGroup:
            return DynamicGroup | BodyTriggerGroup;
        default:
            return DynamicGroup | KinematicGroup | BodyTriggerGroup;
    }
}

inline btVector3 ToBt(Vector3 v) {
    return {v.x, v.y, v.z};
}
inline Vector3 FromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion ToBt(Quaternion q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quaternion FromBt(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}

struct BodyState;
struct ColliderState;

// What a Bullet collision object stands for, reached through its user pointer: a body, or one
// standalone collider.
struct BulletObjectOwner {
    BodyState* Body = nullptr;
    ColliderState* Collider = nullptr;
};

// What decides a collider's Bullet shape: its type, its size fields, the lossy scale it was
// built at and, for a mesh, whether it moves with a body. A collider that comes back to the world
// with the same key keeps its shape.
struct ShapeKey {
    ColliderType Type = ColliderType::Box;
    Vector3 Size;  // a box's size; (radius, height, direction) of a sphere or capsule
    Vector3 Scale;
    bool Moving = false;

    bool Fits(const ShapeKey& other) const {
        return Type == other.Type && Size == other.Size && Moving == other.Moving &&
               Vector3::Approximately(Scale, other.Scale, 1e-6f);
    }
};

// A shape and the memory a triangle mesh keeps pointing at.
struct ShapeHolder : FromSmallBlocks {
    std::unique_ptr<btCollisionShape> Shape;
    ShapeKey Key;
    uint64_t Id = 0;  // never reused, unlike an address: tells a body's compound what it holds
    // Pooled: a mesh collider placed in play (a plant of a field, say) copies its mesh here.
    PooledVector<btScalar> MeshVertices;
    PooledVector<int> MeshIndices;
    std::unique_ptr<btTriangleIndexVertexArray> MeshArrays;
};

enum class Placement : uint8_t { None, Standalone, BodySolid, BodyTrigger };

struct ColliderState : FromSmallBlocks {
    Collider* Owner = nullptr;
    Transform* OwnerTransform = nullptr;  // the owner's, kept at hand for the per-step checks
    // The per-step check of every collider reads these two alone, side by side.
    const TransformPose* OwnerPose = nullptr;
    uint32_t Stamp = 0;
    PhysicsWorldImpl* World = nullptr;
    // Both kept while the collider is out of the world, for when it comes back.
    std::unique_ptr<ShapeHolder> Shape;
    std::unique_ptr<btCollisionObject> Object;  // standalone object or trigger ghost
    BulletObjectOwner UserPointer;
    Placement PlacedAs = Placement::None;
    // The world's awake mark (PhysicsWorldImpl::MarkAwake) when this was last awake after a step;
    // beside the placement, which the check of a resting contact reads with it.
    uint32_t AwakeMark = 0;
    // For a trigger: the awake mark when something awake was among its pairs.
    uint32_t BesideAwakeMark = 0;
    BodyState* Body = nullptr;
    int Child = 0;           // index among the body's solid colliders
    btTransform PoseInBody;  // pose relative to the body
    Vector3 Scale;
    int Slot = -1;        // in the world's enabled colliders
    int GhostSlot = -1;   // in the world's triggers
    int PairedSlot = -1;  // in the world's triggers that have a broadphase pair
    int IgnoreCount = 0;
    bool Enabled = false;
    bool Dirty = false;
    bool Moved = false;                   // placed or moved by code since the last trigger check
    bool MeshEdited = false;              // the mesh was set since the shape was built
    ColliderState* NextOnPose = nullptr;  // another collider on the same object
};

// Whether the collider's standalone object or ghost is in Bullet's world.
inline bool ObjectPlaced(const ColliderState& s) {
    return s.PlacedAs == Placement::Standalone || s.PlacedAs == Placement::BodyTrigger;
}

struct BodyState : FromSmallBlocks {
    Rigidbody* Owner = nullptr;
    Transform* OwnerTransform = nullptr;
    const TransformPose* OwnerPose = nullptr;
    uint32_t Stamp = 0;
    PhysicsWorldImpl* World = nullptr;
    std::unique_ptr<btRigidBody> Body;
    std::unique_ptr<btCompoundShape> Compound;
    PooledVector<uint64_t> CompoundShapes;  // the shape ids the compound holds, in child order
    BulletObjectOwner UserPointer;
    PooledVector<ColliderState*> Solids;
    PooledVector<ColliderState*> Triggers;
    int Slot = -1;
    bool Enabled = false;
    bool Dirty = false;
    bool InWorld = false;
    bool WriteBack = false;  // moved by MovePosition/MoveRotation: the transform follows
    bool HasMovePosition = false;
    bool HasMoveRotation = false;
    bool Moving = false;  // in the world's list of bodies with a move pending
    Vector3 MovePosition;
    Quaternion MoveRotation;
    btVector3 PreStepVelocity{0, 0, 0};
};

inline BulletObjectOwner* ObjectOwnerOf(const btCollisionObject* object) {
    return static_cast<BulletObjectOwner*>(object->getUserPointer());
}

inline btTransform PoseOf(const Transform& t) {
    return btTransform(ToBt(t.Rotation()), ToBt(t.Position()));
}

inline btTransform ColliderPose(const Collider& c) {
    const Transform& t = c.GetTransform();
    return btTransform(ToBt(t.Rotation()), ToBt(t.TransformPoint(c.Center())));
}

inline bool SamePose(const btTransform& a, const btTransform& b) {
    return (a.getOrigin() - b.getOrigin()).length2() < 1e-12f &&
           std::fabs(std::fabs(a.getRotation().dot(b.getRotation())) - 1) < 1e-7f;
}

// The Bullet shape of a collider at this scale, or null when it has no extent (it then touches
// nothing). A mesh that moves with a body becomes the convex hull of its vertices.
std::unique_ptr<ShapeHolder> MakeShape(const Collider& c, Vector3 scale, bool moving);
ShapeKey ShapeKeyOf(const Collider& c, Vector3 scale, bool moving);
// The size of the Bullet shape MakeShape makes for `c`; for a mesh, the larger of its two (a hull
// when it moves, a triangle mesh when static), their tables left out.
size_t ShapeBytes(const Collider& c);

// Fills a list to `count` entries and takes the new ones off again, leaving what it held: room
// made for the busiest moment is then resident from the start, where reserving alone leaves its
// pages untouched until that moment, long into play. The list's room must hold `count` already
// for its growth to stay as it would be.
template <class List>
void WriteThrough(List& list, size_t count) {
    const auto size = list.size();
    if (static_cast<size_t>(size) >= count) return;
    list.resize(static_cast<decltype(size)>(count));
    list.resize(size);
}

// Keeps Bullet's narrow phase away from pairs we never report: triggers (tested on their own),
// two bodies neither of which is dynamic, and pairs the game asked to ignore.
class FilteringDispatcher : public btCollisionDispatcher {
public:
    FilteringDispatcher(btCollisionConfiguration* config, PhysicsWorldImpl& world)
        : btCollisionDispatcher(config), world(world) {}
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override;
    void MakeRoom(int manifolds) {
        m_manifoldsPtr.reserve(manifolds);
        WriteThrough(m_manifoldsPtr, manifolds);
    }
    // Set around a one-off trigger test: some of Bullet's algorithms ask before they make the
    // manifold that carries their answer.
    bool InPairTest = false;

private:
    PhysicsWorldImpl& world;
};

// Whether a trigger's convex shape overlaps another (BulletContacts.cpp). GJK's answer: the
// cores come closer than the two margins.
bool ConvexOverlap(const btConvexShape* a, const btTransform& ta, const btConvexShape* b,
                   const btTransform& tb);
enum class Overlap : uint8_t { No, Yes, Unsure };
// For spheres, capsules and boxes, the cases clearly apart or clearly overlapping, decided
// without GJK; Unsure near the boundary and for other shapes.
Overlap ClearOverlap(const btConvexShape* a, const btTransform& ta, const btConvexShape* b,
                     const btTransform& tb);
// ClearOverlap's answer where it has one, ConvexOverlap's otherwise.
bool TriggerOverlap(const btConvexShape* a, const btTransform& ta, const btConvexShape* b,
                    const btTransform& tb);

// One hit of a ray as Bullet reports it, before it is matched to its collider.
struct RayRecord {
    const btCollisionObject* Object;
    int Child;
    btScalar Fraction;
    btVector3 Normal;
};
class RayCollector;

// A ray's first entry into a box, sphere or capsule, solved exactly in the shape's frame, where
// Bullet's convex cast stops within its tolerance and can report a ray that passes by. Other
// shapes are Bullet's to test.
enum class ShapeRay : uint8_t { Hit, Miss, Other };
struct ShapeRayHit {
    btScalar Fraction = 1;      // along the ray from `from` to `to`
    btVector3 Normal{0, 0, 0};  // in the world, against the ray
};
// A ray that starts inside or on the surface misses; one that touches the surface from outside
// (along a face, at an edge) hits where it first touches.
ShapeRay CastAtShape(const btCollisionShape& shape, const btTransform& pose, const btVector3& from,
                     const btVector3& to, ShapeRayHit& hit);

// Bullet's broadphase, which can walk a short ray past most of its fixed set (the objects at rest,
// about three quarters of them, that the ray's walk down the tree spends most of its time on).
// The fixed leaves around the last such ray are kept, and a ray within their region tests those
// alone (the walk reaches a leaf only when the ray meets its box, and only then the boxes above
// it, which hold it), until a leaf enters or leaves the fixed set there. The dynamic set is
// walked as Bullet walks it. The kept leaves come in another order than the walk's, which the
// nearest hit does not depend on unless two hits tie: the collector watches for that, and the ray
// is then cast again the whole way.
class RayBroadphase : public btDbvtBroadphase {
public:
    using btDbvtBroadphase::btDbvtBroadphase;

    // The next rayTest may use the kept leaves; UsedNearby tells whether it did.
    bool MayUseNearby = false;
    bool UsedNearby = false;

    void rayTest(const btVector3& rayFrom, const btVector3& rayTo,
                 btBroadphaseRayCallback& callback, const btVector3& aabbMin,
                 const btVector3& aabbMax) override;
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                 btDispatcher* dispatcher) override;
    void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    void calculateOverlappingPairs(btDispatcher* dispatcher) override;
    void resetPool(btDispatcher* dispatcher) override;

private:
    static constexpr int MostNearby = 32;
    bool KeepNearby(const btVector3& lo, const btVector3& hi);
    bool Near(const btVector3& lo, const btVector3& hi) const;
    // A fixed leaf leaves or enters the set at these bounds.
    void FixedChange(const btVector3& lo, const btVector3& hi) {
        if (nearbyKept && Near(lo, hi)) nearbyKept = false;
    }

    bool nearbyKept = false;
    btVector3 regionLo{0, 0, 0}, regionHi{0, 0, 0};
    int nearbyCount = 0;
    const btDbvtNode* nearby[MostNearby] = {};
};

// Lists kept by slot: an item knows its place, so it leaves in constant time (the last item
// takes its place).
template <class List, class T>
void AddToSlots(List& list, T* item, int& slot) {
    if (slot >= 0) return;
    slot = static_cast<int>(list.size());
    list.push_back(item);
}

template <class List, class T>
void RemoveFromSlots(List& list, int& slot, int T::*slotMember) {
    if (slot < 0) return;
    T* last = list.back();
    list[slot] = last;
    last->*slotMember = slot;
    list.pop_back();
    slot = -1;
}

// An object and a trigger it has a broadphase pair with.
struct TriggerPartner {
    const btCollisionObject* Object;
    ColliderState* Trigger;
    auto operator<=>(const TriggerPartner&) const = default;
};

// Fills each trigger's own pair list, as Bullet's ghost callback does, and keeps the list of the
// triggers that have any pair: most triggers overlap nothing most of the time, and the trigger
// scan then reads only the others. It also keeps, by object, the triggers each object is paired
// with, so that a step finds the sleeping triggers beside something awake from the few awake
// objects.
class TriggerPairCallback : public btGhostPairCallback {
public:
    TriggerPairCallback(PooledVector<ColliderState*>& paired,
                        PooledVector<TriggerPartner>& partners)
        : paired(paired), partners(partners) {}
    btBroadphasePair* addOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b) override;
    void* removeOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b,
                                btDispatcher* dispatcher) override;

private:
    void Follow(btBroadphaseProxy* proxy, btBroadphaseProxy* other, bool added);
    PooledVector<ColliderState*>& paired;
    PooledVector<TriggerPartner>& partners;  // sorted
};

enum class NoticeKind : uint8_t { TriggerEnter, TriggerExit, CollisionEnter, CollisionExit };

// What mirrors one transform in the world: the body and the colliders on its object.
struct PoseFollowers {
    const TransformPose* Pose = nullptr;
    Handle Owner;  // the transform the pose belonged to when followed
    BodyState* Body = nullptr;
    ColliderState* Colliders = nullptr;  // linked through NextOnPose
};

}  // namespace detail

namespace detail {
// Hands Bullet's memory to SmallBlocks once in the process, before Bullet allocates anything:
// shapes, collision objects, broadphase proxies and pair records come and go with colliders.
struct BulletMemory {
    BulletMemory();
};
}  // namespace detail

// Bullet's solver keeps its working arrays from step to step, grown to the most bodies and
// contacts it has solved at once. They start with room for a busy farm, so that play does not
// grow them the first time a heap of pickups lands.
class ReservedSolver : public btSequentialImpulseConstraintSolver {
public:
    ReservedSolver();
    // Room for a step that solves `bodies` bodies and `contacts` contact points at once.
    void Reserve(int bodies, int contacts);
    // Room for `contacts` contact points in one step, written through once so that the pages
    // are the process's from now on, not from the step that first needs them.
    void MakeRoom(int contacts);
};

// Bullet's pair cache, which can be given room for a number of pairs ahead of play: its list
// and hash tables otherwise double while a pile of pickups lands, each doubling a new block.
class ReservedPairCache : public btHashedOverlappingPairCache {
public:
    void Reserve(int pairs);
};

// Bullet's world, which lists the bodies awake after each step as it walks them anyway: at the
// end of a step it visits every moving body to update the awake ones' motion states, and the
// list lets the write-back visit those alone instead of every body again. At the start of a
// step it looks for the kinematic bodies, and the objects whose bounds to update, among those
// that can be awake alone, not among every object.
class SteppingWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void synchronizeMotionStates() override;
    void saveKinematicState(btScalar timeStep) override;
    void updateAabbs() override;
    void addCollisionObject(btCollisionObject* object, int group, int mask) override;
    void removeCollisionObject(btCollisionObject* object) override;
    void Reserve(int objects) {
        mayBeAwake.reserve(objects);
        awakeInOrder.reserve(objects);
    }
    // The bodies awake when the last step ended, in Bullet's order; their records are kept for
    // as long as they are in the world.
    PooledVector<detail::BodyState*> AwakeBodies;

private:
    // The objects other than bodies that can be awake: bodies' triggers, which are never put to
    // sleep. Static objects sleep from their placing on, and neither a step nor our code wakes
    // one.
    PooledVector<btCollisionObject*> mayBeAwake;
    PooledVector<btCollisionObject*> awakeInOrder;
};

class PhysicsWorldImpl {
public:
    explicit PhysicsWorldImpl(Scene& scene);
    ~PhysicsWorldImpl();

    // The physics world of a scene, made on first use.
    static PhysicsWorldImpl& Of(Scene& scene);

    // Colliders and bodies joining, leaving and changing (BulletPlacement.cpp).
    detail::ColliderState& StateOf(Collider& c);
    void EnableCollider(Collider& c);
    void DisableCollider(Collider& c);
    void DestroyCollider(Collider& c);
    void MarkDirty(detail::ColliderState& s);
    void MarkMoved(detail::ColliderState& s) {
        if (!s.Moved) moved.push_back(&s);
        s.Moved = true;
    }
    detail::BodyState& StateOf(Rigidbody& rb);
    void EnableBody(Rigidbody& rb);
    void DisableBody(Rigidbody& rb);
    void DestroyBody(Rigidbody& rb);
    void MarkDirty(detail::BodyState& b);
    // MovePosition or MoveRotation set it: the next step places it.
    void MarkMoving(detail::BodyState& b);
    void ApplyMotionSettings(detail::BodyState& b);
    void SaveMotion(detail::BodyState& b);
    void Flush();

    // The step and gravity (BulletWorld.cpp).
    void Step();
    void GrowAhead();
    void MakeRoomForHeap(size_t bodies);
    Vector3 Gravity() const { return detail::FromBt(world->getGravity()); }
    void SetGravity(Vector3 gravity);
    float FixedStep() const { return scene.GetTime().FixedDeltaTime(); }

    // Rays (BulletRays.cpp).
    bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, RaycastHit& hit,
                 RaycastOptions options);
    void RaycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                    std::vector<RaycastHit>& hits, RaycastOptions options);

    // Pairs the game switched off (BulletContacts.cpp).
    void IgnoreCollision(Collider& a, Collider& b, bool ignore);
    bool IsIgnored(const Collider& a, const Collider& b) const;
    bool AllPairsIgnored(const btCollisionObject* a, const btCollisionObject* b) const;

    void TimeSteps(bool on) {
        timed = on;
        if (!on) Stats = {};
    }
    PhysicsWorld::StepStats Stats;

private:
    using Clock = std::chrono::steady_clock;
    friend class detail::RayCollector;
    struct Touch {
        uint64_t Key;
        detail::ColliderState* A;  // the lower handle index
        detail::ColliderState* B;
        bool Trigger;
        const btPersistentManifold* Manifold;  // solid contacts found in this step
    };
    struct Notice {
        detail::NoticeKind Kind;
        Ref<Collider> A, B;
        Ref<Rigidbody> BodyA, BodyB;
        ContactPoints Contacts;    // as A sees them
        Vector3 RelativeVelocity;  // A's minus B's
    };
    using TouchList = PooledVector<Touch>;

    // BulletPlacement.cpp.
    void Place(detail::ColliderState& s);
    void Unplace(detail::ColliderState& s);
    void PrepareShape(detail::ColliderState& s, bool moving);
    void RetireShape(detail::ColliderState& s);
    void AddStandalone(detail::ColliderState& s, const btTransform& pose);
    void RebuildBody(detail::BodyState& b);
    btCollisionShape* BuildBodyShape(detail::BodyState& b);
    bool CompoundFits(const detail::BodyState& b) const;
    void RetireCompound(detail::BodyState& b);
    void RemoveBodyFromWorld(detail::BodyState& b);

    // Following the transforms (BulletTransformSync.cpp).
    void Follow(const TransformPose& pose, detail::BodyState* b, detail::ColliderState* s);
    void Unfollow(const TransformPose& pose, const detail::BodyState* b,
                  const detail::ColliderState* s);
    detail::PoseFollowers* FollowersOf(const TransformPose* pose);
    void CollectChanged();
    detail::BodyState* FindBody(const Transform& t) const;
    void UpdateFollowers(detail::BodyState& b);
    void SyncFromTransforms();
    void SyncBody(detail::BodyState& b);
    void SyncCollider(detail::ColliderState& s);
    void WriteBack();

    // Finding what touches (BulletContacts.cpp).
    static Touch MakeTouch(detail::ColliderState* a, detail::ColliderState* b, bool trigger,
                           const btPersistentManifold* manifold);
    void ScanSolids(TouchList& out);
    void ScanTriggers(TouchList& out);
    void TestTrigger(detail::ColliderState& g, const btCollisionObject* other, TouchList& out);
    void MarkAwake(detail::ColliderState& s) { s.AwakeMark = awakeMark; }
    void MarkAwake(detail::BodyState& b);
    void NextAwakeMark();
    bool Frozen(const Touch& t) const;
    void AddOverlaps(detail::ColliderState& g, const btCollisionObject* other, TouchList& out);
    bool Awake(const btCollisionObject* object) const;
    std::span<detail::ColliderState* const> CollidersOf(
        const detail::BulletObjectOwner& owner) const;
    detail::ColliderState* ColliderOf(const btCollisionObject* object, int child) const;
    btCollisionObject* ObjectOf(const detail::ColliderState& s) const;

    // Notices (BulletNotices.cpp).
    void Diff(TouchList& now);
    void QueueExit(const Touch& t);
    void EndContacts(detail::ColliderState& s);
    Notice MakeNotice(detail::NoticeKind kind, const Touch& t) const;
    void Deliver();
    void DeliverSide(const Notice& n, bool flipped);

    // BulletRays.cpp.
    void CastRay(Vector3 origin, Vector3 direction, float maxDistance,
                 detail::RayCollector& collector, float& length);
    RaycastHit ToHit(const detail::RayRecord& r, const btVector3& from, const btVector3& to,
                     float length) const;

    Scene& scene;
    bool timed = false;           // Stats are kept
    detail::BulletMemory memory;  // first: the members below allocate
    btDefaultCollisionConfiguration config;
    detail::FilteringDispatcher dispatcher;
    ReservedPairCache pairCache;
    detail::RayBroadphase broadphase{&pairCache};
    PooledVector<detail::ColliderState*> pairedGhosts;  // placed triggers with a broadphase pair
    PooledVector<detail::TriggerPartner> triggerPartners;
    detail::TriggerPairCallback ghostCallback{pairedGhosts, triggerPartners};
    ReservedSolver solver;
    std::unique_ptr<SteppingWorld> world;

    std::vector<detail::RayRecord> rayRecords;  // kept between rays: a ray allocates nothing
    // The lists below are pooled: they grow when colliders come in play (a building, a plot
    // opening), and a pooled list that doubles finds its next size made ahead.
    PooledVector<detail::ColliderState*> colliders;  // enabled
    PooledVector<detail::ColliderState*> ghosts;     // placed triggers
    PooledVector<detail::BodyState*> bodies;         // enabled
    PooledVector<detail::ColliderState*> dirtyColliders;
    PooledVector<detail::BodyState*> dirtyBodies;
    // The transforms the world mirrors, and what of them changed since the last step: a step
    // syncs only those, in the order of the lists above.
    PooledVector<detail::PoseFollowers> followers;  // by the pose's address
    PooledVector<TransformPose*> changedPoses;
    PooledVector<detail::BodyState*> movingBodies;  // MovePosition or MoveRotation pending
    PooledVector<detail::BodyState*> bodiesToSync;
    PooledVector<detail::ColliderState*> collidersToSync;
    PooledVector<std::unique_ptr<detail::ShapeHolder>> retiredShapes;
    PooledVector<std::unique_ptr<btCompoundShape>> retiredCompounds;
    uint64_t lastShapeId = 0;
    PooledVector<std::unique_ptr<detail::ColliderState>> colliderStates;
    PooledVector<std::unique_ptr<detail::BodyState>> bodyStates;

    TouchList touching;  // sorted by key
    TouchList scratch;
    TouchList merged;
    PooledVector<detail::ColliderState*> moved;  // Moved set since the last check
    int awakeBodies = 0;                         // in this step, before it ran
    // Colliders awake after this step carry it: on an active body, or standalone and moved.
    uint32_t awakeMark = 0;
    PooledVector<const btCollisionObject*> awakeObjects;  // those Awake finds awake after the step
    bool restructured = false;  // objects entered, left or were rebuilt this step
    PooledVector<Notice> pending;
    std::unordered_set<uint64_t, std::hash<uint64_t>, std::equal_to<>,
                       SmallBlockAllocator<uint64_t>>
        ignored;
};

}  // namespace crumb
