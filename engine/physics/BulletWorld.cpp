// The Bullet side of the physics module: the world, the mirror of colliders and bodies in it,
// the contact bookkeeping behind the notices, and ray queries.
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <span>
#include <unordered_set>

#include "engine/physics/Physics.hpp"
#include "engine/scene/Log.hpp"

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

int MaskOf(int group) {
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

// Contact points this close count as touching; resting contacts sit slightly below zero.
constexpr btScalar TouchDistance = 0.005f;
constexpr float MinExtent = 1e-5f;
constexpr float FarDistance = 1e5f;

btVector3 ToBt(Vector3 v) {
    return {v.x, v.y, v.z};
}
Vector3 FromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
btQuaternion ToBt(Quaternion q) {
    return {q.x, q.y, q.z, q.w};
}
Quaternion FromBt(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}
Vector3 Abs(Vector3 v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}

struct BodyState;
struct ColliderState;

// What a Bullet collision object stands for, reached through its user pointer: a body, or one
// standalone collider.
struct BulletObjectOwner {
    BodyState* Body = nullptr;
    ColliderState* Collider = nullptr;
};

// A shape and the memory a triangle mesh keeps pointing at.
struct ShapeHolder {
    std::unique_ptr<btCollisionShape> Shape;
    std::vector<btScalar> MeshVertices;
    std::vector<int> MeshIndices;
    std::unique_ptr<btTriangleIndexVertexArray> MeshArrays;
};

enum class Placement : uint8_t { None, Standalone, BodySolid, BodyTrigger };

struct ColliderState {
    Collider* Owner = nullptr;
    Transform* OwnerTransform = nullptr;  // the owner's, kept at hand for the per-step checks
    PhysicsWorldImpl* World = nullptr;
    std::unique_ptr<ShapeHolder> Shape;
    std::unique_ptr<btCollisionObject> Object;  // standalone object or trigger ghost
    BulletObjectOwner UserPointer;
    Placement PlacedAs = Placement::None;
    BodyState* Body = nullptr;
    int Child = 0;           // index among the body's solid colliders
    btTransform PoseInBody;  // pose relative to the body
    uint32_t Stamp = 0;
    Vector3 Scale;
    int Slot = -1;       // in the world's enabled colliders
    int GhostSlot = -1;  // in the world's triggers
    int IgnoreCount = 0;
    bool Enabled = false;
    bool Dirty = false;
    bool Moved = false;  // placed or moved by code since the last trigger check
};

struct BodyState {
    Rigidbody* Owner = nullptr;
    Transform* OwnerTransform = nullptr;
    PhysicsWorldImpl* World = nullptr;
    std::unique_ptr<btRigidBody> Body;
    std::unique_ptr<btCompoundShape> Compound;
    BulletObjectOwner UserPointer;
    std::vector<ColliderState*> Solids;
    std::vector<ColliderState*> Triggers;
    uint32_t Stamp = 0;
    int Slot = -1;
    bool Enabled = false;
    bool Dirty = false;
    bool InWorld = false;
    bool WriteBack = false;  // moved by MovePosition/MoveRotation: the transform follows
    bool HasMovePosition = false;
    bool HasMoveRotation = false;
    Vector3 MovePosition;
    Quaternion MoveRotation;
    btVector3 PreStepVelocity{0, 0, 0};
};

BulletObjectOwner* ObjectOwnerOf(const btCollisionObject* object) {
    return static_cast<BulletObjectOwner*>(object->getUserPointer());
}

uint64_t PairKey(const Collider& a, const Collider& b) {
    uint64_t ia = a.GetHandle().Index, ib = b.GetHandle().Index;
    return ia < ib ? (ia << 32) | ib : (ib << 32) | ia;
}

// Keeps Bullet's narrow phase away from pairs we never report: triggers (tested on their own),
// two bodies neither of which is dynamic, and pairs the game asked to ignore.
class FilteringDispatcher : public btCollisionDispatcher {
public:
    FilteringDispatcher(btCollisionConfiguration* config, PhysicsWorldImpl& world)
        : btCollisionDispatcher(config), world(world) {}
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override;
    // Set around a one-off trigger test: some of Bullet's algorithms ask before they make the
    // manifold that carries their answer.
    bool InPairTest = false;

private:
    PhysicsWorldImpl& world;
};

struct RayRecord {
    const btCollisionObject* Object;
    int Child;
    btScalar Fraction;
    btVector3 Normal;
};

class RayCollector : public btCollisionWorld::RayResultCallback {
public:
    RayCollector(bool all, int mask) : all(all) {
        m_collisionFilterGroup = AllGroups;
        m_collisionFilterMask = mask;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        RayRecord record{
            r.m_collisionObject, r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1,
            r.m_hitFraction,
            normalInWorld
                ? r.m_hitNormalLocal
                : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal};
        m_collisionObject = r.m_collisionObject;
        if (all) {
            Hits.push_back(record);
            return m_closestHitFraction;
        }
        m_closestHitFraction = r.m_hitFraction;
        Hits.assign(1, record);
        return r.m_hitFraction;
    }
    std::vector<RayRecord> Hits;

private:
    bool all;
};

// Which children of `other` overlap the trigger, from a one-off contact test.
class OverlapCollector : public btCollisionWorld::ContactResultCallback {
public:
    explicit OverlapCollector(const btCollisionObject* other) : other(other) {}
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* a, int,
                             int indexA, const btCollisionObjectWrapper*, int,
                             int indexB) override {
        if (point.getDistance() > 0) return 0;
        int child = a->getCollisionObject() == other ? indexA : indexB;
        if (std::find(Children.begin(), Children.end(), child) == Children.end())
            Children.push_back(child);
        return 0;
    }
    std::vector<int> Children;

private:
    const btCollisionObject* other;
};

}  // namespace detail

using namespace detail;

namespace {

// Velocity shrinks by 1 / (1 + drag * dt) each step; Bullet multiplies by (1 - d)^dt.
btScalar BulletDamping(float drag, float dt) {
    if (drag <= 0 || dt <= 0) return 0;
    return std::clamp(1.0f - std::pow(1.0f + drag * dt, -1.0f / dt), 0.0f, 0.999f);
}

std::unique_ptr<ShapeHolder> Hold(btCollisionShape* shape) {
    auto holder = std::make_unique<ShapeHolder>();
    holder->Shape.reset(shape);
    return holder;
}

std::unique_ptr<ShapeHolder> MakeBox(const BoxCollider& box, Vector3 scale) {
    Vector3 half = Vector3::Scale(Abs(box.Size()), scale) * 0.5f;
    if (std::min({half.x, half.y, half.z}) < MinExtent) return nullptr;
    return Hold(new btBoxShape(ToBt(half)));
}

std::unique_ptr<ShapeHolder> MakeSphere(const SphereCollider& sphere, Vector3 scale) {
    float radius = std::fabs(sphere.Radius()) * std::max({scale.x, scale.y, scale.z});
    if (radius < MinExtent) return nullptr;
    return Hold(new btSphereShape(radius));
}

std::unique_ptr<ShapeHolder> MakeCapsule(const CapsuleCollider& capsule, Vector3 scale) {
    const float s[3] = {scale.x, scale.y, scale.z};
    const int axis = static_cast<int>(capsule.Direction());
    const float radial = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
    const float radius = std::fabs(capsule.Radius()) * radial;
    const float height = std::fabs(capsule.Height()) * s[axis];
    if (radius < MinExtent) return nullptr;
    const float cylinder = std::max(0.0f, height - 2 * radius);
    switch (capsule.Direction()) {
        case Axis::X:
            return Hold(new btCapsuleShapeX(radius, cylinder));
        case Axis::Z:
            return Hold(new btCapsuleShapeZ(radius, cylinder));
        default:
            return Hold(new btCapsuleShape(radius, cylinder));
    }
}

std::unique_ptr<ShapeHolder> MakeHull(const MeshCollider& mesh, Vector3 scale) {
    auto* hull = new btConvexHullShape();
    for (Vector3 v : mesh.Vertices())
        hull->addPoint(ToBt(Vector3::Scale(v, scale)), false);
    hull->recalcLocalAabb();
    hull->setMargin(0.01f);
    btVector3 lo, hi;
    hull->getAabb(btTransform::getIdentity(), lo, hi);
    if ((hi - lo).length() < 0.03f) {  // a point or nothing: the margin alone
        delete hull;
        return nullptr;
    }
    return Hold(hull);
}

std::unique_ptr<ShapeHolder> MakeTriangleMesh(const MeshCollider& mesh, Vector3 scale) {
    if (mesh.Indices().size() < 3) return nullptr;
    auto holder = std::make_unique<ShapeHolder>();
    for (Vector3 v : mesh.Vertices()) {
        Vector3 p = Vector3::Scale(v, scale);
        holder->MeshVertices.insert(holder->MeshVertices.end(), {p.x, p.y, p.z});
    }
    holder->MeshIndices.assign(mesh.Indices().begin(), mesh.Indices().end());
    holder->MeshArrays = std::make_unique<btTriangleIndexVertexArray>(
        static_cast<int>(holder->MeshIndices.size() / 3), holder->MeshIndices.data(),
        static_cast<int>(3 * sizeof(int)), static_cast<int>(mesh.Vertices().size()),
        holder->MeshVertices.data(), static_cast<int>(3 * sizeof(btScalar)));
    holder->Shape = std::make_unique<btBvhTriangleMeshShape>(holder->MeshArrays.get(), true);
    return holder;
}

std::unique_ptr<ShapeHolder> MakeShape(const Collider& c, Vector3 scale, bool moving) {
    scale = Abs(scale);
    switch (c.Type()) {
        case ColliderType::Box:
            return MakeBox(static_cast<const BoxCollider&>(c), scale);
        case ColliderType::Sphere:
            return MakeSphere(static_cast<const SphereCollider&>(c), scale);
        case ColliderType::Capsule:
            return MakeCapsule(static_cast<const CapsuleCollider&>(c), scale);
        case ColliderType::Mesh: {
            const auto& mesh = static_cast<const MeshCollider&>(c);
            if (!mesh.IsValidMesh()) {
                Warn("the mesh collider of '" + c.Name() +
                     "' has an index outside its vertices or a broken triangle; it collides "
                     "with nothing");
                return nullptr;
            }
            return moving ? MakeHull(mesh, scale) : MakeTriangleMesh(mesh, scale);
        }
    }
    return nullptr;
}

btTransform PoseOf(const Transform& t) {
    return btTransform(ToBt(t.Rotation()), ToBt(t.Position()));
}

btTransform ColliderPose(const Collider& c) {
    const Transform& t = c.GetTransform();
    return btTransform(ToBt(t.Rotation()), ToBt(t.TransformPoint(c.Center())));
}

bool SamePose(const btTransform& a, const btTransform& b) {
    return (a.getOrigin() - b.getOrigin()).length2() < 1e-12f &&
           std::fabs(std::fabs(a.getRotation().dot(b.getRotation())) - 1) < 1e-7f;
}

}  // namespace

enum class NoticeKind : uint8_t { TriggerEnter, TriggerExit, CollisionEnter, CollisionExit };

class PhysicsWorldImpl {
public:
    explicit PhysicsWorldImpl(Scene& scene);
    ~PhysicsWorldImpl();

    // Component side.
    ColliderState& StateOf(Collider& c);
    void EnableCollider(Collider& c);
    void DisableCollider(Collider& c);
    void DestroyCollider(Collider& c);
    void MarkDirty(ColliderState& s);
    void MarkMoved(ColliderState& s) {
        if (!s.Moved) moved.push_back(&s);
        s.Moved = true;
    }
    BodyState& StateOf(Rigidbody& rb);
    void EnableBody(Rigidbody& rb);
    void DisableBody(Rigidbody& rb);
    void DestroyBody(Rigidbody& rb);
    void MarkDirty(BodyState& b);
    void ApplyMotionSettings(BodyState& b);
    void SaveMotion(BodyState& b);
    void Flush();

    // World side.
    void Step();
    bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, RaycastHit& hit,
                 RaycastOptions options);
    std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                                       RaycastOptions options);
    void IgnoreCollision(Collider& a, Collider& b, bool ignore);
    bool IsIgnored(const Collider& a, const Collider& b) const;
    bool AllPairsIgnored(const btCollisionObject* a, const btCollisionObject* b) const;
    Vector3 Gravity() const { return FromBt(world->getGravity()); }
    void SetGravity(Vector3 gravity);
    float FixedStep() const { return scene.GetTime().FixedDeltaTime(); }

    PhysicsWorld::StepStats Stats;

private:
    struct Touch {
        uint64_t Key;
        ColliderState* A;  // the lower handle index
        ColliderState* B;
        bool Trigger;
        const btPersistentManifold* Manifold;  // solid contacts found in this step
    };
    struct Notice {
        NoticeKind Kind;
        Ref<Collider> A, B;
        Ref<Rigidbody> BodyA, BodyB;
        std::vector<ContactPoint> Contacts;  // as A sees them
        Vector3 RelativeVelocity;            // A's minus B's
    };

    static Touch MakeTouch(ColliderState* a, ColliderState* b, bool trigger,
                           const btPersistentManifold* manifold);
    BodyState* FindBody(const Transform& t) const;
    void Place(ColliderState& s);
    void Unplace(ColliderState& s);
    void AddStandalone(ColliderState& s, const btTransform& pose);
    void RebuildBody(BodyState& b);
    btCollisionShape* BuildBodyShape(BodyState& b);
    void RemoveBodyFromWorld(BodyState& b);
    void UpdateFollowers(BodyState& b);
    void SyncFromTransforms();
    void SyncBody(BodyState& b);
    void SyncCollider(ColliderState& s);
    void WriteBack();
    void ScanSolids(std::vector<Touch>& out);
    void ScanTriggers(std::vector<Touch>& out);
    void TestTrigger(ColliderState& g, const btCollisionObject* other, std::vector<Touch>& out);
    bool Frozen(const Touch& t) const;
    void AddOverlaps(ColliderState& g, const btCollisionObject* other, std::vector<Touch>& out);
    bool Awake(const btCollisionObject* object) const;
    std::span<ColliderState* const> CollidersOf(const BulletObjectOwner& owner) const;
    ColliderState* ColliderOf(const btCollisionObject* object, int child) const;
    void Diff(std::vector<Touch>& now);
    void QueueExit(const Touch& t);
    void EndContacts(ColliderState& s);
    Notice MakeNotice(NoticeKind kind, const Touch& t) const;
    void Deliver();
    void DeliverSide(const Notice& n, bool flipped);
    btCollisionObject* ObjectOf(const ColliderState& s) const;
    void CastRay(Vector3 origin, Vector3 direction, float maxDistance, RayCollector& collector,
                 float& length);
    RaycastHit ToHit(const RayRecord& r, const btVector3& from, const btVector3& to,
                     float length) const;

    Scene& scene;
    btDefaultCollisionConfiguration config;
    FilteringDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btGhostPairCallback ghostCallback;
    btSequentialImpulseConstraintSolver solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;

    std::vector<ColliderState*> colliders;  // enabled
    std::vector<ColliderState*> ghosts;     // placed triggers
    std::vector<BodyState*> bodies;         // enabled
    std::vector<ColliderState*> dirtyColliders;
    std::vector<BodyState*> dirtyBodies;
    std::vector<std::unique_ptr<ShapeHolder>> retiredShapes;
    std::vector<std::unique_ptr<btCompoundShape>> retiredCompounds;
    std::vector<std::unique_ptr<ColliderState>> colliderStates;
    std::vector<std::unique_ptr<BodyState>> bodyStates;

    std::vector<Touch> touching;  // sorted by key
    std::vector<Touch> scratch;
    std::vector<Touch> merged;
    std::vector<ColliderState*> moved;  // Moved set since the last check
    int awakeBodies = 0;                // in this step, before it ran
    bool restructured = false;          // objects entered, left or were rebuilt this step
    std::vector<Notice> pending;
    std::unordered_set<uint64_t> ignored;
};

namespace {

template <class T>
void AddToSlots(std::vector<T*>& list, T* item, int& slot) {
    if (slot >= 0) return;
    slot = static_cast<int>(list.size());
    list.push_back(item);
}

template <class T>
void RemoveFromSlots(std::vector<T*>& list, int& slot, int T::*slotMember) {
    if (slot < 0) return;
    T* last = list.back();
    list[slot] = last;
    last->*slotMember = slot;
    list.pop_back();
    slot = -1;
}

template <class T>
void Erase(std::vector<T>& list, const T& item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

template <class T, class P>
void EraseOwned(std::vector<std::unique_ptr<T>>& list, P* item) {
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == item; });
    if (it == list.end()) return;
    std::swap(*it, list.back());
    list.pop_back();
}

}  // namespace

bool detail::FilteringDispatcher::needsCollision(const btCollisionObject* a,
                                                 const btCollisionObject* b) {
    if (InPairTest) return true;
    if (!a->hasContactResponse() || !b->hasContactResponse()) return false;
    if (a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject()) return false;
    if (world.AllPairsIgnored(a, b)) return false;
    return btCollisionDispatcher::needsCollision(a, b);
}

namespace {

std::vector<PhysicsWorld*> liveWorlds;
PhysicsWorld* steppingWorld = nullptr;

}  // namespace

PhysicsWorldImpl::PhysicsWorldImpl(Scene& s) : scene(s), config(), dispatcher(&config, *this) {
    broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback);
    world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, &solver, &config);
    world->setGravity(btVector3(0, -9.81f, 0));
    // Sleeping and static objects keep their bounds; moved ones are updated where they move.
    world->setForceUpdateAllAabbs(false);
}

PhysicsWorldImpl::~PhysicsWorldImpl() {
    for (auto& s : colliderStates) {
        if (s->Object) world->removeCollisionObject(s->Object.get());
        s->Owner->state = nullptr;
    }
    for (auto& b : bodyStates) {
        if (b->InWorld) world->removeRigidBody(b->Body.get());
        b->Owner->state = nullptr;
    }
    world.reset();
}

// ---- Colliders and bodies entering and leaving the world ----

ColliderState& PhysicsWorldImpl::StateOf(Collider& c) {
    if (!c.state) {
        auto state = std::make_unique<ColliderState>();
        state->Owner = &c;
        state->OwnerTransform = &c.GetTransform();
        state->World = this;
        state->UserPointer.Collider = state.get();
        c.state = state.get();
        colliderStates.push_back(std::move(state));
    }
    return *c.state;
}

void PhysicsWorldImpl::MarkDirty(ColliderState& s) {
    if (s.Dirty) return;
    s.Dirty = true;
    dirtyColliders.push_back(&s);
}

void PhysicsWorldImpl::MarkDirty(BodyState& b) {
    if (b.Dirty) return;
    // Until it is rebuilt, the component's fields are the body's truth.
    SaveMotion(b);
    b.Dirty = true;
    dirtyBodies.push_back(&b);
}

void PhysicsWorldImpl::EnableCollider(Collider& c) {
    ColliderState& s = StateOf(c);
    s.Enabled = true;
    AddToSlots(colliders, &s, s.Slot);
    MarkDirty(s);
}

void PhysicsWorldImpl::DisableCollider(Collider& c) {
    ColliderState& s = StateOf(c);
    s.Enabled = false;
    RemoveFromSlots(colliders, s.Slot, &ColliderState::Slot);
    MarkDirty(s);
    EndContacts(s);
}

void PhysicsWorldImpl::DestroyCollider(Collider& c) {
    if (!c.state) return;
    ColliderState& s = *c.state;
    if (s.Enabled) DisableCollider(c);
    Unplace(s);
    Erase(dirtyColliders, &s);
    Erase(moved, &s);
    if (s.IgnoreCount > 0) {
        const uint64_t index = c.GetHandle().Index;
        std::erase_if(ignored, [index](uint64_t key) {
            return (key >> 32) == index || (key & 0xffffffffu) == index;
        });
    }
    c.state = nullptr;
    EraseOwned(colliderStates, &s);
}

BodyState& PhysicsWorldImpl::StateOf(Rigidbody& rb) {
    if (!rb.state) {
        auto state = std::make_unique<BodyState>();
        state->Owner = &rb;
        state->OwnerTransform = &rb.GetTransform();
        state->World = this;
        state->UserPointer.Body = state.get();
        rb.state = state.get();
        bodyStates.push_back(std::move(state));
    }
    return *rb.state;
}

void PhysicsWorldImpl::EnableBody(Rigidbody& rb) {
    BodyState& b = StateOf(rb);
    b.Enabled = true;
    AddToSlots(bodies, &b, b.Slot);
    MarkDirty(b);
    // Colliders below it now move with it rather than with what they moved with before.
    for (Collider* c : rb.GetGameObject().GetComponentsInChildren<Collider>()) {
        if (c->state && c->state->Enabled) MarkDirty(*c->state);
    }
}

void PhysicsWorldImpl::DisableBody(Rigidbody& rb) {
    BodyState& b = StateOf(rb);
    b.Enabled = false;
    RemoveFromSlots(bodies, b.Slot, &BodyState::Slot);
    MarkDirty(b);
    for (ColliderState* s : b.Solids)
        MarkDirty(*s);
    for (ColliderState* s : b.Triggers)
        MarkDirty(*s);
}

void PhysicsWorldImpl::DestroyBody(Rigidbody& rb) {
    if (!rb.state) return;
    BodyState& b = *rb.state;
    if (b.Enabled) DisableBody(rb);
    while (!b.Solids.empty())
        Unplace(*b.Solids.back());
    while (!b.Triggers.empty())
        Unplace(*b.Triggers.back());
    RemoveBodyFromWorld(b);
    Erase(dirtyBodies, &b);
    rb.state = nullptr;
    EraseOwned(bodyStates, &b);
}

void PhysicsWorldImpl::Flush() {
    if (dirtyColliders.empty() && dirtyBodies.empty()) return;
    restructured = true;
    for (BodyState* b : dirtyBodies) {
        if (!b->Enabled) RemoveBodyFromWorld(*b);
    }
    for (size_t i = 0; i < dirtyColliders.size(); ++i) {
        ColliderState& s = *dirtyColliders[i];
        s.Dirty = false;
        Unplace(s);
        if (s.Enabled) Place(s);
    }
    dirtyColliders.clear();
    for (size_t i = 0; i < dirtyBodies.size(); ++i) {
        BodyState& b = *dirtyBodies[i];
        b.Dirty = false;
        if (b.Enabled) RebuildBody(b);
    }
    dirtyBodies.clear();
    retiredShapes.clear();
    retiredCompounds.clear();
}

BodyState* PhysicsWorldImpl::FindBody(const Transform& t) const {
    for (const Transform* at = &t; at; at = at->Parent()) {
        auto* rb = at->GetGameObject().GetComponent<Rigidbody>();
        if (rb && rb->state && rb->state->Enabled) return rb->state;
    }
    return nullptr;
}

void PhysicsWorldImpl::Place(ColliderState& s) {
    const Collider& c = *s.Owner;
    const Transform& t = c.GetTransform();
    s.Stamp = t.ChangeStamp();
    s.Scale = t.LossyScale();
    MarkMoved(s);
    BodyState* body = FindBody(t);
    s.Shape = MakeShape(c, s.Scale, body != nullptr);
    if (!s.Shape) return;  // no extent (such as a zero scale): touches nothing
    const btTransform pose = ColliderPose(c);
    s.Body = body;
    if (body) s.PoseInBody = PoseOf(body->Owner->GetTransform()).inverseTimes(pose);
    if (c.IsTrigger() || !body) {
        AddStandalone(s, pose);
        if (body) body->Triggers.push_back(&s);
    } else {
        s.PlacedAs = Placement::BodySolid;
        body->Solids.push_back(&s);
        MarkDirty(*body);
    }
}

void PhysicsWorldImpl::AddStandalone(ColliderState& s, const btTransform& pose) {
    const bool trigger = s.Owner->IsTrigger();
    if (trigger) {
        s.Object = std::make_unique<btPairCachingGhostObject>();
        s.Object->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE |
                                    (s.Body ? 0 : btCollisionObject::CF_STATIC_OBJECT));
    } else {
        s.Object = std::make_unique<btCollisionObject>();
        s.Object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    }
    s.Object->setCollisionShape(s.Shape->Shape.get());
    s.Object->setWorldTransform(pose);
    s.Object->setUserPointer(&s.UserPointer);
    const int group = trigger ? (s.Body ? BodyTriggerGroup : StaticTriggerGroup) : StaticGroup;
    world->addCollisionObject(s.Object.get(), group, MaskOf(group));
    // Bodies' triggers follow them and keep their bounds fresh; static objects sleep.
    if (!s.Body) s.Object->setActivationState(ISLAND_SLEEPING);
    s.PlacedAs = s.Body ? Placement::BodyTrigger : Placement::Standalone;
    if (trigger) AddToSlots(ghosts, &s, s.GhostSlot);
}

void PhysicsWorldImpl::Unplace(ColliderState& s) {
    if (s.Object) {
        world->removeCollisionObject(s.Object.get());
        s.Object.reset();
    }
    RemoveFromSlots(ghosts, s.GhostSlot, &ColliderState::GhostSlot);
    if (s.Body) {
        Erase(s.Body->Solids, &s);
        Erase(s.Body->Triggers, &s);
        if (s.PlacedAs == Placement::BodySolid) MarkDirty(*s.Body);
    }
    // A body's compound may still point at the shape until the body is rebuilt.
    if (s.Shape) retiredShapes.push_back(std::move(s.Shape));
    s.Body = nullptr;
    s.PlacedAs = Placement::None;
}

void PhysicsWorldImpl::RemoveBodyFromWorld(BodyState& b) {
    if (!b.InWorld) return;
    world->removeRigidBody(b.Body.get());
    b.InWorld = false;
}

void PhysicsWorldImpl::SaveMotion(BodyState& b) {
    if (!b.InWorld) return;
    Rigidbody& rb = *b.Owner;
    rb.sleeping = b.Body->getActivationState() == ISLAND_SLEEPING;
    // What the body was in the world, not what the component has just been switched to.
    if (b.Body->isKinematicObject()) return;
    rb.velocity = FromBt(b.Body->getLinearVelocity());
    rb.angularVelocity = FromBt(b.Body->getAngularVelocity()) * Mathf::Rad2Deg;
}

btCollisionShape* PhysicsWorldImpl::BuildBodyShape(BodyState& b) {
    if (b.Compound) retiredCompounds.push_back(std::move(b.Compound));
    if (b.Solids.size() == 1 && SamePose(b.Solids[0]->PoseInBody, btTransform::getIdentity())) {
        b.Solids[0]->Child = 0;
        return b.Solids[0]->Shape->Shape.get();
    }
    b.Compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.Solids.size()));
    for (size_t i = 0; i < b.Solids.size(); ++i) {
        b.Solids[i]->Child = static_cast<int>(i);
        b.Compound->addChildShape(b.Solids[i]->PoseInBody, b.Solids[i]->Shape->Shape.get());
    }
    return b.Compound.get();
}

void PhysicsWorldImpl::RebuildBody(BodyState& b) {
    RemoveBodyFromWorld(b);
    Rigidbody& rb = *b.Owner;
    btCollisionShape* shape = BuildBodyShape(b);
    if (!b.Body) {
        b.Body = std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(1, nullptr, shape));
        b.Body->setUserPointer(&b.UserPointer);
        b.Body->setSleepingThresholds(0.1f, 0.15f);
    } else {
        b.Body->setCollisionShape(shape);
    }
    const btTransform pose = PoseOf(rb.GetTransform());
    b.Body->setWorldTransform(pose);
    b.Body->setInterpolationWorldTransform(pose);
    b.Stamp = rb.GetTransform().ChangeStamp();
    ApplyMotionSettings(b);
    const int group = rb.isKinematic ? KinematicGroup : DynamicGroup;
    world->addRigidBody(b.Body.get(), group, MaskOf(group));
    b.InWorld = true;
    if (!rb.isKinematic) {
        b.Body->setLinearVelocity(ToBt(rb.velocity) * b.Body->getLinearFactor());
        b.Body->setAngularVelocity(ToBt(rb.angularVelocity * Mathf::Deg2Rad) *
                                   b.Body->getAngularFactor());
        b.Body->applyCentralForce(ToBt(rb.pendingForce));
        b.Body->applyTorque(ToBt(rb.pendingTorque));
    }
    rb.pendingForce = rb.pendingTorque = Vector3::Zero();
    if (rb.sleeping) {
        b.Body->setActivationState(ISLAND_SLEEPING);
    } else {
        b.Body->activate(true);
    }
    UpdateFollowers(b);
}

void PhysicsWorldImpl::ApplyMotionSettings(BodyState& b) {
    const Rigidbody& rb = *b.Owner;
    btRigidBody& body = *b.Body;
    int flags = body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
    if (rb.isKinematic) {
        body.setMassProps(0, btVector3(0, 0, 0));
        flags =
            (flags & ~btCollisionObject::CF_STATIC_OBJECT) | btCollisionObject::CF_KINEMATIC_OBJECT;
    } else {
        const float mass = std::max(rb.mass, 1e-4f);
        btVector3 inertia(0, 0, 0);
        body.getCollisionShape()->calculateLocalInertia(mass, inertia);
        body.setMassProps(mass, inertia);
        flags &= ~btCollisionObject::CF_STATIC_OBJECT;
    }
    body.setCollisionFlags(flags);
    body.updateInertiaTensor();
    const bool gravity = rb.useGravity && !rb.isKinematic;
    body.setFlags(gravity ? 0 : BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(gravity ? world->getGravity() : btVector3(0, 0, 0));
    body.setDamping(BulletDamping(rb.drag, FixedStep()),
                    BulletDamping(rb.angularDrag, FixedStep()));
    auto factor = [&](uint8_t bit) { return (rb.constraints & bit) ? 0.0f : 1.0f; };
    body.setLinearFactor(
        btVector3(factor(FreezePositionX), factor(FreezePositionY), factor(FreezePositionZ)));
    body.setAngularFactor(
        btVector3(factor(FreezeRotationX), factor(FreezeRotationY), factor(FreezeRotationZ)));
    // Frozen axes hold still from now on, whatever the body was doing.
    body.setLinearVelocity(body.getLinearVelocity() * body.getLinearFactor());
    body.setAngularVelocity(body.getAngularVelocity() * body.getAngularFactor());
}

void PhysicsWorldImpl::UpdateFollowers(BodyState& b) {
    if (b.Triggers.empty()) return;
    const btTransform& pose = b.Body->getWorldTransform();
    for (ColliderState* s : b.Triggers)
        s->Object->setWorldTransform(pose * s->PoseInBody);
}

// ---- Keeping Bullet and the transforms in step ----

void PhysicsWorldImpl::SyncFromTransforms() {
    for (BodyState* b : bodies) {
        if (!b->InWorld) continue;
        SyncBody(*b);
        const bool active = b->Body->isActive();
        awakeBodies += active;
        b->PreStepVelocity = active ? b->Body->getLinearVelocity() : btVector3(0, 0, 0);
    }
    for (ColliderState* s : colliders)
        SyncCollider(*s);
    Flush();
}

void PhysicsWorldImpl::SyncBody(BodyState& b) {
    Rigidbody& rb = *b.Owner;
    const Transform& t = *b.OwnerTransform;
    btRigidBody& body = *b.Body;
    const bool moved = t.ChangeStamp() != b.Stamp;
    if (!moved && !b.HasMovePosition && !b.HasMoveRotation) return;
    btTransform pose = moved ? PoseOf(t) : body.getWorldTransform();
    b.Stamp = t.ChangeStamp();
    if (b.HasMovePosition) pose.setOrigin(ToBt(b.MovePosition));
    if (b.HasMoveRotation) pose.setRotation(ToBt(b.MoveRotation));
    b.WriteBack = b.HasMovePosition || b.HasMoveRotation;
    b.HasMovePosition = b.HasMoveRotation = false;
    body.setWorldTransform(pose);
    // A kinematic body keeps its previous pose as the step's start, so it gets the velocity
    // that carries it here and pushes what it meets; a dynamic body is placed.
    if (!rb.isKinematic) body.setInterpolationWorldTransform(pose);
    world->updateSingleAabb(&body);
    body.activate(true);
    UpdateFollowers(b);
}

void PhysicsWorldImpl::SyncCollider(ColliderState& s) {
    const Transform& t = *s.OwnerTransform;
    const uint32_t stamp = t.ChangeStamp();
    if (stamp == s.Stamp) return;
    s.Stamp = stamp;
    if (!Vector3::Approximately(t.LossyScale(), s.Scale, 1e-6f) || FindBody(t) != s.Body) {
        MarkDirty(s);
        return;
    }
    const btTransform pose = ColliderPose(*s.Owner);
    switch (s.PlacedAs) {
        case Placement::Standalone:
            s.Object->setWorldTransform(pose);
            world->updateSingleAabb(s.Object.get());
            MarkMoved(s);
            break;
        case Placement::BodyTrigger:
            s.PoseInBody = s.Body->Body->getWorldTransform().inverseTimes(pose);
            s.Object->setWorldTransform(pose);
            break;
        case Placement::BodySolid: {
            const btTransform local = s.Body->Body->getWorldTransform().inverseTimes(pose);
            if (SamePose(local, s.PoseInBody)) break;
            s.PoseInBody = local;
            if (s.Body->Compound) {
                s.Body->Compound->updateChildTransform(s.Child, local, true);
                s.Body->Body->activate(true);
            } else {
                MarkDirty(*s.Body);
            }
            break;
        }
        case Placement::None:
            break;
    }
}

void PhysicsWorldImpl::WriteBack() {
    for (BodyState* b : bodies) {
        if (!b->InWorld) continue;
        const btRigidBody& body = *b->Body;
        const bool follows = body.isActive() && !body.isKinematicObject();
        if (!follows && !b->WriteBack) continue;
        b->WriteBack = false;
        Transform& t = *b->OwnerTransform;
        const btTransform& pose = b->Body->getWorldTransform();
        t.SetPosition(FromBt(pose.getOrigin()));
        const Quaternion rotation = FromBt(pose.getRotation());
        if (!(rotation == t.Rotation())) t.SetRotation(rotation);
        // Written by physics, not by the game: remember the stamps so this is no teleport.
        b->Stamp = t.ChangeStamp();
        for (ColliderState* s : b->Solids)
            s->Stamp = s->OwnerTransform->ChangeStamp();
        for (ColliderState* s : b->Triggers)
            s->Stamp = s->OwnerTransform->ChangeStamp();
        UpdateFollowers(*b);
    }
}

// ---- Finding what touches ----

PhysicsWorldImpl::Touch PhysicsWorldImpl::MakeTouch(ColliderState* a, ColliderState* b,
                                                    bool trigger,
                                                    const btPersistentManifold* manifold) {
    if (b->Owner->GetHandle().Index < a->Owner->GetHandle().Index) std::swap(a, b);
    return {PairKey(*a->Owner, *b->Owner), a, b, trigger, manifold};
}

ColliderState* PhysicsWorldImpl::ColliderOf(const btCollisionObject* object, int child) const {
    const BulletObjectOwner* owner = ObjectOwnerOf(object);
    if (!owner) return nullptr;
    if (owner->Collider) return owner->Collider;
    const auto& solids = owner->Body->Solids;
    if (solids.empty()) return nullptr;
    if (!owner->Body->Compound) return solids[0];
    return child >= 0 && child < static_cast<int>(solids.size()) ? solids[child] : nullptr;
}

std::span<ColliderState* const> PhysicsWorldImpl::CollidersOf(
    const BulletObjectOwner& owner) const {
    if (owner.Collider) return {&owner.Collider, 1};
    return owner.Body->Solids;
}

void PhysicsWorldImpl::ScanSolids(std::vector<Touch>& out) {
    const int count = dispatcher.getNumManifolds();
    for (int i = 0; i < count; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const int points = m->getNumContacts();
        if (!points || (!Awake(m->getBody0()) && !Awake(m->getBody1()))) continue;
        int found = -1;
        for (int j = 0; j < points && found < 0; ++j) {
            if (m->getContactPoint(j).getDistance() <= TouchDistance) found = j;
        }
        if (found < 0) continue;
        const btManifoldPoint& p = m->getContactPoint(found);
        ColliderState* a = ColliderOf(m->getBody0(), p.m_index0);
        ColliderState* b = ColliderOf(m->getBody1(), p.m_index1);
        if (!a || !b || a == b || IsIgnored(*a->Owner, *b->Owner)) continue;
        out.push_back(MakeTouch(a, b, false, m));
    }
}

bool PhysicsWorldImpl::Awake(const btCollisionObject* object) const {
    if (object->getInternalType() == btCollisionObject::CO_RIGID_BODY) return object->isActive();
    const BulletObjectOwner* owner = ObjectOwnerOf(object);
    if (owner && owner->Collider) {
        const ColliderState& s = *owner->Collider;
        return s.Moved || (s.Body && s.Body->Body->isActive());
    }
    return object->isActive();
}

void PhysicsWorldImpl::ScanTriggers(std::vector<Touch>& out) {
    for (ColliderState* g : ghosts) {
        auto* ghost = static_cast<btPairCachingGhostObject*>(g->Object.get());
        const bool ghostAwake = Awake(ghost);
        const btBroadphasePairArray& pairs =
            ghost->getOverlappingPairCache()->getOverlappingPairArray();
        for (int i = 0; i < pairs.size(); ++i) {
            const btBroadphasePair& pair = pairs[i];
            auto* other = static_cast<const btCollisionObject*>(
                pair.m_pProxy0->m_clientObject == ghost ? pair.m_pProxy1->m_clientObject
                                                        : pair.m_pProxy0->m_clientObject);
            const BulletObjectOwner* owner = ObjectOwnerOf(other);
            if (!owner) continue;
            // Two triggers see each other; test the pair once.
            if (owner->Collider && owner->Collider->GhostSlot >= 0 && owner->Collider < g) continue;
            const BodyState* otherBody = owner->Body ? owner->Body : owner->Collider->Body;
            if (g->Body && otherBody == g->Body) continue;  // parts of one body
            // Nothing asleep moves: such a pair stays as it was (Diff keeps it).
            if (ghostAwake || Awake(other)) TestTrigger(*g, other, out);
        }
    }
}

bool PhysicsWorldImpl::Frozen(const Touch& t) const {
    const btCollisionObject* a = ObjectOf(*t.A);
    const btCollisionObject* b = ObjectOf(*t.B);
    return a && b && !Awake(a) && !Awake(b);
}

namespace {

// Whether two convex shapes overlap, from GJK alone: cores closer than their margins, or
// interpenetrating. Much cheaper than a contact query, which also works out the depth.
bool ConvexOverlap(const btConvexShape* a, const btTransform& ta, const btConvexShape* b,
                   const btTransform& tb) {
    btGjkEpaSolver2::sResults result;
    btVector3 guess = tb.getOrigin() - ta.getOrigin();
    if (guess.length2() < 1e-8f) guess = btVector3(1, 0, 0);
    if (btGjkEpaSolver2::Distance(a, ta, b, tb, guess, result))
        return result.distance < a->getMargin() + b->getMargin();
    return result.status == btGjkEpaSolver2::sResults::Penetrating;
}

}  // namespace

void PhysicsWorldImpl::TestTrigger(ColliderState& g, const btCollisionObject* other,
                                   std::vector<Touch>& out) {
    btVector3 gLo, gHi, oLo, oHi;
    const btCollisionShape* gs = g.Object->getCollisionShape();
    const btCollisionShape* os = other->getCollisionShape();
    const btTransform& gt = g.Object->getWorldTransform();
    const btTransform& ot = other->getWorldTransform();
    gs->getAabb(gt, gLo, gHi);
    os->getAabb(ot, oLo, oHi);
    if (!TestAabbAgainstAabb2(gLo, gHi, oLo, oHi)) return;
    auto add = [&](int child) {
        ColliderState* o = ColliderOf(other, child);
        if (o && !IsIgnored(*g.Owner, *o->Owner)) out.push_back(MakeTouch(&g, o, true, nullptr));
    };
    if (!gs->isConvex()) return AddOverlaps(g, other, out);
    auto* convex = static_cast<const btConvexShape*>(gs);
    if (os->isConvex()) {
        if (ConvexOverlap(convex, gt, static_cast<const btConvexShape*>(os), ot)) add(0);
        return;
    }
    if (!os->isCompound()) return AddOverlaps(g, other, out);
    auto* compound = static_cast<const btCompoundShape*>(os);
    for (int i = 0; i < compound->getNumChildShapes(); ++i) {
        const btCollisionShape* child = compound->getChildShape(i);
        if (child->isConvex() && ConvexOverlap(convex, gt, static_cast<const btConvexShape*>(child),
                                               ot * compound->getChildTransform(i)))
            add(i);
    }
}

// The general case (triangle meshes): Bullet's own contact query.
void PhysicsWorldImpl::AddOverlaps(ColliderState& g, const btCollisionObject* other,
                                   std::vector<Touch>& out) {
    OverlapCollector collector(other);
    dispatcher.InPairTest = true;
    world->contactPairTest(g.Object.get(), const_cast<btCollisionObject*>(other), collector);
    dispatcher.InPairTest = false;
    for (int child : collector.Children) {
        ColliderState* o = ColliderOf(other, child);
        if (o && !IsIgnored(*g.Owner, *o->Owner)) out.push_back(MakeTouch(&g, o, true, nullptr));
    }
}

// ---- Notices ----

void PhysicsWorldImpl::Diff(std::vector<Touch>& now) {
    std::sort(now.begin(), now.end(), [](const Touch& a, const Touch& b) { return a.Key < b.Key; });
    now.erase(std::unique(now.begin(), now.end(),
                          [](const Touch& a, const Touch& b) { return a.Key == b.Key; }),
              now.end());
    merged.clear();
    size_t i = 0, j = 0;
    while (i < touching.size() || j < now.size()) {
        if (j == now.size() || (i < touching.size() && touching[i].Key < now[j].Key)) {
            // Not seen this step: ended, unless both sides sleep and so were not looked at.
            if (Frozen(touching[i])) {
                merged.push_back(touching[i]);
            } else {
                QueueExit(touching[i]);
            }
            ++i;
        } else if (i == touching.size() || now[j].Key < touching[i].Key) {
            const Touch& t = now[j++];
            pending.push_back(
                MakeNotice(t.Trigger ? NoticeKind::TriggerEnter : NoticeKind::CollisionEnter, t));
            merged.push_back(t);
        } else {
            merged.push_back(now[j]);
            ++i;
            ++j;
        }
    }
    touching.swap(merged);
    for (Touch& t : touching)
        t.Manifold = nullptr;
    for (ColliderState* s : moved)
        s->Moved = false;
    moved.clear();
}

void PhysicsWorldImpl::QueueExit(const Touch& t) {
    pending.push_back(
        MakeNotice(t.Trigger ? NoticeKind::TriggerExit : NoticeKind::CollisionExit, t));
}

void PhysicsWorldImpl::EndContacts(ColliderState& s) {
    auto ends = [&](const Touch& t) { return t.A == &s || t.B == &s; };
    for (const Touch& t : touching) {
        if (ends(t)) QueueExit(t);
    }
    std::erase_if(touching, ends);
}

PhysicsWorldImpl::Notice PhysicsWorldImpl::MakeNotice(NoticeKind kind, const Touch& t) const {
    Notice n{kind, t.A->Owner, t.B->Owner, nullptr, nullptr, {}, {}};
    auto velocityOf = [](const BodyState* b) {
        if (!b || !b->InWorld) return btVector3(0, 0, 0);
        return b->Owner->isKinematic ? b->Body->getLinearVelocity() : b->PreStepVelocity;
    };
    if (t.A->Body) n.BodyA = t.A->Body->Owner;
    if (t.B->Body) n.BodyB = t.B->Body->Owner;
    n.RelativeVelocity = FromBt(velocityOf(t.A->Body) - velocityOf(t.B->Body));
    if (!t.Manifold) return n;
    const bool aIsBody0 = t.Manifold->getBody0() == ObjectOf(*t.A);
    for (int i = 0; i < t.Manifold->getNumContacts(); ++i) {
        const btManifoldPoint& p = t.Manifold->getContactPoint(i);
        const btVector3 normal = aIsBody0 ? p.m_normalWorldOnB : -p.m_normalWorldOnB;
        n.Contacts.push_back({FromBt((p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f),
                              FromBt(normal), p.getDistance()});
    }
    return n;
}

btCollisionObject* PhysicsWorldImpl::ObjectOf(const ColliderState& s) const {
    if (s.PlacedAs == Placement::BodySolid) return s.Body->Body.get();
    return s.Object.get();
}

void PhysicsWorldImpl::Deliver() {
    // Handlers may end more contacts (deactivating objects); those notices go out in this pass.
    for (size_t i = 0; i < pending.size(); ++i) {
        Notice n = std::move(pending[i]);
        DeliverSide(n, false);
        DeliverSide(n, true);
    }
    pending.clear();
}

namespace {

template <class F>
void CallOn(GameObject& object, Step step, F&& call) {
    const auto& components = object.Components();
    for (size_t i = 0; i < components.size(); ++i) {
        Component* c = components[i].get();
        if ((c->Steps() & StepBit(step)) && c->IsActiveAndEnabled()) call(*c);
    }
}

Step StepOf(NoticeKind kind) {
    switch (kind) {
        case NoticeKind::TriggerEnter:
            return Step::TriggerEnter;
        case NoticeKind::TriggerExit:
            return Step::TriggerExit;
        case NoticeKind::CollisionEnter:
            return Step::CollisionEnter;
        default:
            return Step::CollisionExit;
    }
}

}  // namespace

void PhysicsWorldImpl::DeliverSide(const Notice& n, bool flipped) {
    Collider* self = (flipped ? n.B : n.A).Get();
    Collider* other = (flipped ? n.A : n.B).Get();
    // A collider whose object is being destroyed is gone as far as the game is concerned.
    if (!self || !other || other->GetGameObject().IsDestroyPending()) return;
    Collision collision;
    const bool isCollision =
        n.Kind == NoticeKind::CollisionEnter || n.Kind == NoticeKind::CollisionExit;
    if (isCollision) {
        collision = {self, other, (flipped ? n.BodyA : n.BodyB).Get(), n.Contacts,
                     flipped ? -n.RelativeVelocity : n.RelativeVelocity};
        if (flipped) {
            for (ContactPoint& p : collision.Contacts)
                p.Normal = -p.Normal;
        }
    }
    const crumb::Step step = StepOf(n.Kind);
    auto call = [&](Component& c) {
        switch (n.Kind) {
            case NoticeKind::TriggerEnter:
                return c.OnTriggerEnter(*other);
            case NoticeKind::TriggerExit:
                return c.OnTriggerExit(*other);
            case NoticeKind::CollisionEnter:
                return c.OnCollisionEnter(collision);
            case NoticeKind::CollisionExit:
                return c.OnCollisionExit(collision);
        }
    };
    GameObject& own = self->GetGameObject();
    CallOn(own, step, call);
    Rigidbody* body = (flipped ? n.BodyB : n.BodyA).Get();
    if (body && &body->GetGameObject() != &own && n.A.Get() && n.B.Get())
        CallOn(body->GetGameObject(), step, call);
}

// ---- The step ----

void PhysicsWorldImpl::Step() {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    awakeBodies = 0;
    restructured = false;
    Flush();
    SyncFromTransforms();
    // A world where everything sleeps and nothing was moved or changed cannot change in this
    // step: no transform to follow, no contact to begin or end.
    const bool quiet = awakeBodies == 0 && moved.empty() && !restructured;
    const auto simulationStart = Clock::now();
    world->stepSimulation(FixedStep(), 0, FixedStep());
    const auto simulationEnd = Clock::now();
    if (!quiet) {
        WriteBack();
        scratch.clear();
        ScanSolids(scratch);
        ScanTriggers(scratch);
        Diff(scratch);
    }
    Deliver();
    const auto end = Clock::now();
    Stats.StepSeconds = std::chrono::duration<double>(end - start).count();
    Stats.SimulationSeconds =
        std::chrono::duration<double>(simulationEnd - simulationStart).count();
}

// ---- Pairs the game switched off ----

bool PhysicsWorldImpl::IsIgnored(const Collider& a, const Collider& b) const {
    if (ignored.empty() || !a.state || !b.state || !a.state->IgnoreCount || !b.state->IgnoreCount)
        return false;
    return ignored.count(PairKey(a, b)) > 0;
}

bool PhysicsWorldImpl::AllPairsIgnored(const btCollisionObject* a,
                                       const btCollisionObject* b) const {
    if (ignored.empty()) return false;
    const BulletObjectOwner* ownerA = ObjectOwnerOf(a);
    const BulletObjectOwner* ownerB = ObjectOwnerOf(b);
    if (!ownerA || !ownerB) return false;
    const auto ca = CollidersOf(*ownerA), cb = CollidersOf(*ownerB);
    if (ca.empty() || cb.empty()) return false;
    for (ColliderState* x : ca) {
        for (ColliderState* y : cb) {
            if (!IsIgnored(*x->Owner, *y->Owner)) return false;
        }
    }
    return true;
}

void PhysicsWorldImpl::IgnoreCollision(Collider& a, Collider& b, bool ignore) {
    if (&a == &b) return;
    ColliderState& sa = StateOf(a);
    ColliderState& sb = StateOf(b);
    const uint64_t key = PairKey(a, b);
    if (ignore) {
        if (!ignored.insert(key).second) return;
        ++sa.IgnoreCount;
        ++sb.IgnoreCount;
        auto it = std::find_if(touching.begin(), touching.end(),
                               [&](const Touch& t) { return t.Key == key; });
        if (it != touching.end()) {
            QueueExit(*it);
            touching.erase(it);
        }
    } else {
        if (!ignored.erase(key)) return;
        --sa.IgnoreCount;
        --sb.IgnoreCount;
    }
    // Drop the pair's cached contacts so that it is looked at afresh.
    btCollisionObject* oa = ObjectOf(sa);
    btCollisionObject* ob = ObjectOf(sb);
    if (!oa || !ob || !oa->getBroadphaseHandle() || !ob->getBroadphaseHandle()) return;
    btOverlappingPairCache* cache = broadphase.getOverlappingPairCache();
    if (btBroadphasePair* pair =
            cache->findPair(oa->getBroadphaseHandle(), ob->getBroadphaseHandle()))
        cache->cleanOverlappingPair(*pair, &dispatcher);
    oa->activate(true);
    ob->activate(true);
}

// ---- Rays ----

void PhysicsWorldImpl::CastRay(Vector3 origin, Vector3 direction, float maxDistance,
                               RayCollector& collector, float& length) {
    Flush();
    const Vector3 d = direction.Normalized();
    length = std::min(maxDistance, FarDistance);
    if (d == Vector3::Zero() || !(length > 0)) return;
    world->rayTest(ToBt(origin), ToBt(origin + d * length), collector);
}

RaycastHit PhysicsWorldImpl::ToHit(const RayRecord& r, const btVector3& from, const btVector3& to,
                                   float length) const {
    RaycastHit hit;
    ColliderState* s = ColliderOf(r.Object, r.Child);
    hit.HitCollider = s ? s->Owner : nullptr;
    hit.Point = FromBt(from.lerp(to, r.Fraction));
    hit.Normal = FromBt(r.Normal.length2() > 0 ? r.Normal.normalized() : r.Normal);
    hit.Distance = r.Fraction * length;
    return hit;
}

bool PhysicsWorldImpl::Raycast(Vector3 origin, Vector3 direction, float maxDistance,
                               RaycastHit& hit, RaycastOptions options) {
    RayCollector collector(false, options.IncludeTriggers ? AllGroups : SolidGroups);
    float length = 0;
    CastRay(origin, direction, maxDistance, collector, length);
    if (collector.Hits.empty()) return false;
    const btVector3 from = ToBt(origin), to = ToBt(origin + direction.Normalized() * length);
    RaycastHit found = ToHit(collector.Hits[0], from, to, length);
    if (!found.HitCollider) return false;
    hit = found;
    return true;
}

std::vector<RaycastHit> PhysicsWorldImpl::RaycastAll(Vector3 origin, Vector3 direction,
                                                     float maxDistance, RaycastOptions options) {
    RayCollector collector(true, options.IncludeTriggers ? AllGroups : SolidGroups);
    float length = 0;
    CastRay(origin, direction, maxDistance, collector, length);
    const btVector3 from = ToBt(origin), to = ToBt(origin + direction.Normalized() * length);
    std::vector<RaycastHit> hits;
    for (const RayRecord& r : collector.Hits) {
        RaycastHit hit = ToHit(r, from, to, length);
        if (!hit.HitCollider) continue;
        // A mesh reports every triangle it crosses: keep its nearest.
        auto same = std::find_if(hits.begin(), hits.end(), [&](const RaycastHit& h) {
            return h.HitCollider == hit.HitCollider;
        });
        if (same == hits.end()) {
            hits.push_back(hit);
        } else if (hit.Distance < same->Distance) {
            *same = hit;
        }
    }
    std::sort(hits.begin(), hits.end(),
              [](const RaycastHit& a, const RaycastHit& b) { return a.Distance < b.Distance; });
    return hits;
}

void PhysicsWorldImpl::SetGravity(Vector3 gravity) {
    world->setGravity(ToBt(gravity));
    for (BodyState* b : bodies) {
        if (!b->InWorld || !b->Owner->useGravity || b->Owner->isKinematic) continue;
        b->Body->setGravity(ToBt(gravity));
        b->Body->activate(true);
    }
}

// ---- PhysicsWorld ----

PhysicsWorld::PhysicsWorld(Scene& scene) : impl(std::make_unique<PhysicsWorldImpl>(scene)) {
    liveWorlds.push_back(this);
    scene.AddFrameHook(FramePhase::PhysicsStep, [this] { Step(); });
}

PhysicsWorld::~PhysicsWorld() {
    Erase(liveWorlds, this);
    if (steppingWorld == this) steppingWorld = nullptr;
}

PhysicsWorld* PhysicsWorld::Current() {
    if (steppingWorld) return steppingWorld;
    return liveWorlds.empty() ? nullptr : liveWorlds.back();
}

void PhysicsWorld::Step() {
    PhysicsWorld* outer = steppingWorld;
    steppingWorld = this;
    impl->Step();
    steppingWorld = outer;
}

const PhysicsWorld::StepStats& PhysicsWorld::LastStepStats() const {
    return impl->Stats;
}
Vector3 PhysicsWorld::Gravity() const {
    return impl->Gravity();
}
void PhysicsWorld::SetGravity(Vector3 gravity) {
    impl->SetGravity(gravity);
}
bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, float maxDistance, RaycastHit& hit,
                           RaycastOptions options) {
    return impl->Raycast(origin, direction, maxDistance, hit, options);
}
std::vector<RaycastHit> PhysicsWorld::RaycastAll(Vector3 origin, Vector3 direction,
                                                 float maxDistance, RaycastOptions options) {
    return impl->RaycastAll(origin, direction, maxDistance, options);
}
void PhysicsWorld::IgnoreCollision(Collider& a, Collider& b, bool ignore) {
    impl->IgnoreCollision(a, b, ignore);
}
bool PhysicsWorld::IsIgnoringCollision(const Collider& a, const Collider& b) const {
    return impl->IsIgnored(a, b);
}

namespace Physics {
bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, RaycastHit& hit,
             RaycastOptions options) {
    PhysicsWorld* world = PhysicsWorld::Current();
    return world && world->Raycast(origin, direction, maxDistance, hit, options);
}
std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                                   RaycastOptions options) {
    PhysicsWorld* world = PhysicsWorld::Current();
    return world ? world->RaycastAll(origin, direction, maxDistance, options)
                 : std::vector<RaycastHit>{};
}
void IgnoreCollision(Collider& a, Collider& b, bool ignore) {
    a.GetScene().Service<PhysicsWorld>().IgnoreCollision(a, b, ignore);
}
Vector3 Gravity() {
    PhysicsWorld* world = PhysicsWorld::Current();
    return world ? world->Gravity() : Vector3(0, -9.81f, 0);
}
}  // namespace Physics

// ---- Components ----

namespace {

PhysicsWorldImpl& WorldOf(Component& c) {
    return c.GetScene().Service<PhysicsWorld>().Impl();
}

}  // namespace

void Collider::OnEnable() {
    WorldOf(*this).EnableCollider(*this);
}

void Collider::OnDisable() {
    if (state) state->World->DisableCollider(*this);
}

void Collider::OnDestroy() {
    if (state) state->World->DestroyCollider(*this);
}

void Collider::ShapeChanged() {
    if (state && state->Enabled) state->World->MarkDirty(*state);
}

Rigidbody* Collider::AttachedRigidbody() const {
    if (!state) return nullptr;
    if (state->Dirty) state->World->Flush();
    return state->Body ? state->Body->Owner : nullptr;
}

void Rigidbody::OnEnable() {
    WorldOf(*this).EnableBody(*this);
}

void Rigidbody::OnDisable() {
    if (state) state->World->DisableBody(*this);
}

void Rigidbody::OnDestroy() {
    if (state) state->World->DestroyBody(*this);
}

namespace {

// The Bullet body while it is in the world and not waiting to be rebuilt.
btRigidBody* Live(BodyState* state) {
    return state && state->InWorld && !state->Dirty ? state->Body.get() : nullptr;
}

}  // namespace

void Rigidbody::SetMass(float value) {
    mass = std::max(value, 1e-4f);
    if (Live(state)) state->World->ApplyMotionSettings(*state);
}

void Rigidbody::SetDrag(float value) {
    drag = std::max(value, 0.0f);
    if (Live(state)) state->World->ApplyMotionSettings(*state);
}

void Rigidbody::SetAngularDrag(float value) {
    angularDrag = std::max(value, 0.0f);
    if (Live(state)) state->World->ApplyMotionSettings(*state);
}

void Rigidbody::SetUseGravity(bool value) {
    if (useGravity == value) return;
    useGravity = value;
    if (btRigidBody* body = Live(state)) {
        state->World->ApplyMotionSettings(*state);
        body->activate(true);
    }
}

void Rigidbody::SetIsKinematic(bool value) {
    if (isKinematic == value) return;
    // Kinematic and dynamic bodies sit in different filter groups: re-enter the world.
    if (state && state->Enabled) state->World->MarkDirty(*state);
    isKinematic = value;
    if (value) velocity = angularVelocity = Vector3::Zero();
}

void Rigidbody::SetConstraints(uint8_t value) {
    constraints = value;
    if (Live(state)) state->World->ApplyMotionSettings(*state);
}

Vector3 Rigidbody::Velocity() const {
    btRigidBody* body = Live(state);
    return body ? FromBt(body->getLinearVelocity()) : velocity;
}

void Rigidbody::SetVelocity(Vector3 value) {
    if (btRigidBody* body = Live(state); body && !isKinematic) {
        body->setLinearVelocity(ToBt(value) * body->getLinearFactor());
        if (value.SqrMagnitude() > 0) body->activate(true);
    } else if (!isKinematic) {
        velocity = value;
    }
}

Vector3 Rigidbody::AngularVelocity() const {
    btRigidBody* body = Live(state);
    return body ? FromBt(body->getAngularVelocity()) * Mathf::Rad2Deg : angularVelocity;
}

void Rigidbody::SetAngularVelocity(Vector3 degreesPerSecond) {
    if (btRigidBody* body = Live(state); body && !isKinematic) {
        body->setAngularVelocity(ToBt(degreesPerSecond * Mathf::Deg2Rad) *
                                 body->getAngularFactor());
        if (degreesPerSecond.SqrMagnitude() > 0) body->activate(true);
    } else if (!isKinematic) {
        angularVelocity = degreesPerSecond;
    }
}

void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
    if (isKinematic) return;
    btRigidBody* body = Live(state);
    switch (mode) {
        case ForceMode::Acceleration:
            force *= mass;
            [[fallthrough]];
        case ForceMode::Force:
            if (body)
                body->applyCentralForce(ToBt(force));
            else
                pendingForce += force;
            break;
        case ForceMode::Impulse:
            force = force / mass;
            [[fallthrough]];
        case ForceMode::VelocityChange:
            if (body)
                body->setLinearVelocity(body->getLinearVelocity() +
                                        ToBt(force) * body->getLinearFactor());
            else
                velocity += force;
            break;
    }
    if (body) body->activate(true);
}

void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) {
    if (isKinematic) return;
    btRigidBody* body = Live(state);
    if (!body) {
        if (mode == ForceMode::Force || mode == ForceMode::Acceleration)
            pendingTorque += torque;
        else
            angularVelocity += torque * Mathf::Rad2Deg / (mode == ForceMode::Impulse ? mass : 1.0f);
        return;
    }
    switch (mode) {
        case ForceMode::Force:
            body->applyTorque(ToBt(torque));
            break;
        case ForceMode::Acceleration:
            body->applyTorque(body->getInvInertiaTensorWorld().inverse() * ToBt(torque));
            break;
        case ForceMode::Impulse:
            body->applyTorqueImpulse(ToBt(torque));
            break;
        case ForceMode::VelocityChange:
            body->setAngularVelocity(body->getAngularVelocity() +
                                     ToBt(torque) * body->getAngularFactor());
            break;
    }
    body->activate(true);
}

void Rigidbody::Sleep() {
    sleeping = true;
    if (btRigidBody* body = Live(state)) {
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
        body->forceActivationState(ISLAND_SLEEPING);
    }
}

void Rigidbody::WakeUp() {
    sleeping = false;
    if (btRigidBody* body = Live(state)) body->activate(true);
}

bool Rigidbody::IsSleeping() const {
    btRigidBody* body = Live(state);
    return body ? body->getActivationState() == ISLAND_SLEEPING : sleeping;
}

Vector3 Rigidbody::Position() const {
    btRigidBody* body = Live(state);
    return body ? FromBt(body->getWorldTransform().getOrigin()) : GetTransform().Position();
}

Quaternion Rigidbody::Rotation() const {
    btRigidBody* body = Live(state);
    return body ? FromBt(body->getWorldTransform().getRotation()) : GetTransform().Rotation();
}

void Rigidbody::MovePosition(Vector3 position) {
    if (!Live(state)) return GetTransform().SetPosition(position);
    state->MovePosition = position;
    state->HasMovePosition = true;
}

void Rigidbody::MoveRotation(Quaternion rotation) {
    if (!Live(state)) return GetTransform().SetRotation(rotation);
    state->MoveRotation = rotation.Normalized();
    state->HasMoveRotation = true;
}

}  // namespace crumb
