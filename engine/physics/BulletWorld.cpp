// The physics world of a scene over Bullet's: its step, its gravity, and the PhysicsWorld and
// Physics entry points the game calls.
#include <algorithm>
#include <bit>
#include <chrono>
#include <new>

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <BulletCollision/CollisionDispatch/btSphereSphereCollisionAlgorithm.h>
#include <LinearMath/btPoolAllocator.h>

#include "engine/physics/BulletInternal.hpp"
#include "engine/physics/Collider.hpp"
#include "engine/physics/Rigidbody.hpp"
#include "engine/scene/GameObject.hpp"

namespace crumb {

using namespace detail;

namespace {

std::vector<PhysicsWorld*> liveWorlds;
PhysicsWorld* steppingWorld = nullptr;

// Bullet frees by address alone: the size and alignment stand in the block's first bytes.
size_t HeaderFor(size_t alignment) {
    return std::max(SmallBlocks::Step, alignment);
}

void* AllocateForBullet(size_t size, int alignment) {
    const auto align = static_cast<size_t>(alignment);
    const size_t header = HeaderFor(align);
    void* block = align <= SmallBlocks::Step
                      ? SmallBlocks::Allocate(header + size)
                      : ::operator new(header + size, std::align_val_t(align));
    auto* sizes = reinterpret_cast<size_t*>(static_cast<char*>(block) + header);
    sizes[-1] = size;
    sizes[-2] = align;
    return sizes;
}

void FreeForBullet(void* memory) {
    if (!memory) return;
    const auto* sizes = static_cast<const size_t*>(memory);
    const size_t size = sizes[-1];
    const size_t align = sizes[-2];
    const size_t header = HeaderFor(align);
    void* block = static_cast<char*>(memory) - header;
    if (align <= SmallBlocks::Step) {
        SmallBlocks::Free(block, header + size);
    } else {
        ::operator delete(block, std::align_val_t(align));  // unsized: clang leaves sized out
    }
}

}  // namespace

ReservedSolver::ReservedSolver() {
    constexpr int Bodies = 128;
    constexpr int Contacts = 512;
    m_tmpSolverBodyPool.reserve(Bodies);
    m_tmpSolverContactConstraintPool.reserve(Contacts);
    m_tmpSolverContactFrictionConstraintPool.reserve(Contacts);
    m_orderTmpConstraintPool.reserve(Contacts);
    m_orderFrictionConstraintPool.reserve(Contacts);
}

// Both kinds of row a contact point takes, and the order lists beside them. The rows are filled
// and emptied again: reserving alone leaves fresh pages untouched until the busy step.
void ReservedSolver::MakeRoom(int contacts) {
    for (auto* rows :
         {&m_tmpSolverContactConstraintPool, &m_tmpSolverContactFrictionConstraintPool}) {
        if (rows->capacity() >= contacts) continue;
        rows->resize(contacts);
        rows->resizeNoInitialize(0);
    }
    for (auto* order : {&m_orderTmpConstraintPool, &m_orderFrictionConstraintPool}) {
        if (order->capacity() >= contacts) continue;
        order->resize(contacts, 0);
        order->resizeNoInitialize(0);
    }
}

detail::BulletMemory::BulletMemory() {
    static const bool installed = [] {
        btAlignedAllocSetCustomAligned(&AllocateForBullet, &FreeForBullet);
        return true;
    }();
    (void)installed;
}

PhysicsWorldImpl::PhysicsWorldImpl(Scene& s) : scene(s), config(), dispatcher(&config, *this) {
    broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback);
    world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, &solver, &config);
    world->setGravity(btVector3(0, -9.81f, 0));
    // Sleeping and static objects keep their bounds; moved ones are updated where they move.
    world->setForceUpdateAllAabbs(false);
    rayRecords.reserve(64);  // a ray through a whole row of trees and crops
}

PhysicsWorldImpl::~PhysicsWorldImpl() {
    for (auto& s : colliderStates) {
        if (ObjectPlaced(*s)) world->removeCollisionObject(s->Object.get());
        s->Owner->state = nullptr;
    }
    for (auto& b : bodyStates) {
        if (b->InWorld) world->removeRigidBody(b->Body.get());
        b->Owner->state = nullptr;
    }
    world.reset();
}

PhysicsWorldImpl& PhysicsWorldImpl::Of(Scene& scene) {
    return *scene.Service<PhysicsWorld>().impl;
}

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
    std::erase(liveWorlds, this);
    if (steppingWorld == this) steppingWorld = nullptr;
}

PhysicsWorld* PhysicsWorld::Current() {
    if (steppingWorld) return steppingWorld;
    return liveWorlds.empty() ? nullptr : liveWorlds.back();
}

// Bodies and standalone objects of colliders are made when they first enter the world, which for
// pooled objects is their first hand-out, long into play: their blocks are set aside now.
void PhysicsWorldImpl::GrowAhead() {
    size_t bodiesToCome = 0;
    size_t objectsToCome = 0;
    for (Transform* root : scene.Roots()) {
        for (const Rigidbody* body : root->GetGameObject().GetComponentsInChildren<Rigidbody>(true))
            bodiesToCome += body->state && body->state->Body ? 0 : 1;
        for (const Collider* collider :
             root->GetGameObject().GetComponentsInChildren<Collider>(true))
            objectsToCome += collider->state && collider->state->Object ? 0 : 1;
    }
    constexpr size_t BulletAlignment = 16;  // of Bullet's aligned allocator
    const size_t header = HeaderFor(BulletAlignment);
    SmallBlocks::Reserve(header + sizeof(btRigidBody), bodiesToCome);
    SmallBlocks::Reserve(header + sizeof(btCollisionObject), objectsToCome);
    // The union-find is sized to the objects in the world at every step, one by one as they
    // come: it gets room for twice them all now, which later steps keep.
    const int objects =
        world->getNumCollisionObjects() + static_cast<int>(bodiesToCome + objectsToCome);
    world->getSimulationIslandManager()->getUnionFind().allocate(2 * objects);
    world->getCollisionObjectArray().reserve(2 * objects);
    // A step's contacts and notices: selling throws out coins by the dozen, each touching and
    // noticed, many doublings past what the start had. Room for one per collider.
    // Past its pools, Bullet makes each contact manifold and pair algorithm on its own: a pile
    // of thrown coins, overlapping pair by pair, can use as many again as the pools hold.
    SmallBlocks::Reserve(header + sizeof(btPersistentManifold),
                         static_cast<size_t>(config.getPersistentManifoldPool()->getMaxCount()));
    SmallBlocks::Reserve(header + sizeof(btSphereSphereCollisionAlgorithm),
                         static_cast<size_t>(config.getCollisionAlgorithmPool()->getMaxCount()));
    const size_t room = colliders.size() + objectsToCome;
    for (TouchList* list : {&touching, &scratch, &merged})
        list->reserve(room);
    pending.reserve(room);
}

void PhysicsWorld::GrowAhead() {
    impl->GrowAhead();
}

namespace {

// Fills the list to `count` and takes the new entries off again, leaving what it held.
template <class List>
void WriteThrough(List& list, size_t count) {
    if (list.capacity() >= count) return;
    const size_t size = list.size();
    list.resize(count);
    list.resize(size);
}

}  // namespace

// Each pair of the heap touches once (round pickups meet at one point), and so does each body
// with the ground; the rest of the world's colliders each touch something on top. Rounded up to
// a power of two, where the lists' own doubling would go.
void PhysicsWorldImpl::MakeRoomForHeap(size_t bodies) {
    const size_t touches = std::bit_ceil(bodies * (bodies + 1) / 2 + colliders.size());
    solver.MakeRoom(static_cast<int>(touches));
    dispatcher.MakeRoom(static_cast<int>(touches));
    for (TouchList* list : {&touching, &scratch, &merged})
        WriteThrough(*list, touches);
    WriteThrough(pending, touches);
}

void PhysicsWorld::MakeRoomForHeap(size_t bodies) {
    impl->MakeRoomForHeap(bodies);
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
    std::vector<RaycastHit> hits;
    impl->RaycastAll(origin, direction, maxDistance, hits, options);
    return hits;
}
void PhysicsWorld::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                              std::vector<RaycastHit>& hits, RaycastOptions options) {
    impl->RaycastAll(origin, direction, maxDistance, hits, options);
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

}  // namespace crumb
