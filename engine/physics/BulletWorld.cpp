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
    Reserve(128, 512);
}

void ReservedSolver::Reserve(int bodies, int contacts) {
    m_tmpSolverBodyPool.reserve(bodies);
    m_tmpSolverContactConstraintPool.reserve(contacts);
    m_tmpSolverContactFrictionConstraintPool.reserve(contacts);
    m_orderTmpConstraintPool.reserve(contacts);
    m_orderFrictionConstraintPool.reserve(contacts);
}

// Bullet's own growth: the list keeps a power of two as its capacity, and the hash tables are as
// long as it, each pair chained under the hash of its proxies' ids masked by the capacity. Room
// made ahead changes neither the pairs nor their order, which the step walks.
void ReservedPairCache::Reserve(int pairs) {
    btBroadphasePairArray& list = getOverlappingPairArray();
    int capacity = std::max(list.capacity(), 1);
    if (capacity >= pairs) return;
    while (capacity < pairs)
        capacity *= 2;
    list.reserve(capacity);
    m_hashTable.resize(capacity);
    m_next.resize(capacity);
    for (int i = 0; i < capacity; ++i) {
        m_hashTable[i] = BT_NULL_PAIR;
        m_next[i] = BT_NULL_PAIR;
    }
    for (int i = 0; i < list.size(); ++i) {
        const auto id0 = static_cast<unsigned>(list[i].m_pProxy0->getUid());
        const auto id1 = static_cast<unsigned>(list[i].m_pProxy1->getUid());
        // Thomas Wang's hash, as the cache's own.
        unsigned key = id0 | (id1 << 16);
        key += ~(key << 15);
        key ^= (key >> 10);
        key += (key << 3);
        key ^= (key >> 6);
        key += ~(key << 11);
        key ^= (key >> 16);
        const int hash = static_cast<int>(key & static_cast<unsigned>(capacity - 1));
        m_next[i] = m_hashTable[hash];
        m_hashTable[hash] = i;
    }
}

// Both kinds of row a contact point takes, and the order lists beside them.
void ReservedSolver::MakeRoom(int contacts) {
    WriteThrough(m_tmpSolverContactConstraintPool, contacts);
    WriteThrough(m_tmpSolverContactFrictionConstraintPool, contacts);
    WriteThrough(m_orderTmpConstraintPool, contacts);
    WriteThrough(m_orderFrictionConstraintPool, contacts);
}

detail::BulletMemory::BulletMemory() {
    static const bool installed = [] {
        btAlignedAllocSetCustomAligned(&AllocateForBullet, &FreeForBullet);
        return true;
    }();
    (void)installed;
}

// Bullet's own walk, which updates the motion states of the awake bodies (ours have none), with
// the awake bodies written down on the way. Nothing wakes or puts to sleep a body between this,
// at the end of the step, and the write-back after it.
void SteppingWorld::synchronizeMotionStates() {
    if (m_synchronizeAllMotionStates) btDiscreteDynamicsWorld::synchronizeMotionStates();
    AwakeBodies.clear();
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (!body->isActive()) continue;
        if (!m_synchronizeAllMotionStates) synchronizeSingleMotionState(body);
        AwakeBodies.push_back(ObjectOwnerOf(body)->Body);
    }
}

// Bullet's own looks at every object of the world, as a body added as static and then made
// kinematic is not among the moving ones. Ours never are static (RebuildBody adds each with a
// mass or as kinematic), so every body of the world is among them, and the static colliders,
// three quarters of the world, are passed over. Each body saves its own state: the order of the
// visits does not matter.
void SteppingWorld::saveKinematicState(btScalar timeStep) {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject())
            body->saveKinematicState(timeStep);
    }
}

// Bullet's own updates the bounds of every awake object, in the order of the world's objects,
// which decides the order in which new pairs come in: the same objects are updated in the same
// order, found among the bodies and the few others that can be awake.
void SteppingWorld::updateAabbs() {
    if (m_forceUpdateAllAabbs) return btDiscreteDynamicsWorld::updateAabbs();
    awakeInOrder.clear();
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        if (m_nonStaticRigidBodies[i]->isActive())
            awakeInOrder.push_back(m_nonStaticRigidBodies[i]);
    }
    for (btCollisionObject* object : mayBeAwake) {
        if (object->isActive()) awakeInOrder.push_back(object);
    }
    std::sort(awakeInOrder.begin(), awakeInOrder.end(),
              [](const btCollisionObject* a, const btCollisionObject* b) {
                  return a->getWorldArrayIndex() < b->getWorldArrayIndex();
              });
    for (btCollisionObject* object : awakeInOrder)
        updateSingleAabb(object);
}

void SteppingWorld::addCollisionObject(btCollisionObject* object, int group, int mask) {
    btDiscreteDynamicsWorld::addCollisionObject(object, group, mask);
    if (!btRigidBody::upcast(object) && !object->isStaticObject()) mayBeAwake.push_back(object);
}

void SteppingWorld::removeCollisionObject(btCollisionObject* object) {
    btDiscreteDynamicsWorld::removeCollisionObject(object);
    std::erase(mayBeAwake, object);
}

PhysicsWorldImpl::PhysicsWorldImpl(Scene& s) : scene(s), config(), dispatcher(&config, *this) {
    broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback);
    world = std::make_unique<SteppingWorld>(&dispatcher, &broadphase, &solver, &config);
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
    // Four clock reads a step, made only for whoever asked for the figures.
    const auto now = [this] { return timed ? Clock::now() : Clock::time_point(); };
    const auto start = now();
    awakeBodies = 0;
    restructured = false;
    Flush();
    SyncFromTransforms();
    // A world where everything sleeps and nothing was moved or changed cannot change in this
    // step: no transform to follow, no contact to begin or end.
    const bool quiet = awakeBodies == 0 && moved.empty() && !restructured;
    const auto simulationStart = now();
    world->stepSimulation(FixedStep(), 0, FixedStep());
    const auto simulationEnd = now();
    if (!quiet) {
        WriteBack();
        scratch.clear();
        ScanSolids(scratch);
        ScanTriggers(scratch);
        Diff(scratch);
    }
    Deliver();
    if (!timed) return;
    const auto end = now();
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

namespace {

constexpr size_t BulletAlignment = 16;  // of Bullet's aligned allocator

// At the busiest step of a whole autoplay (a sale's coins landing in a pile) the world held 439
// objects, 7,310 broadphase pairs, 7,141 contact manifolds, 4,656 touching pairs and 4,487
// contact points, of 486 colliders in the scene. Room for 20 pairs a collider of the scene covers
// that with a third to spare; a pair has at most one manifold and one touch, and mostly no more
// than one point.
constexpr size_t PairsPerCollider = 20;

// A Bullet list that doubles past its room asks for each larger block in turn: one of every
// size up to room for `count` elements waits, for each of `lists` lists growing together.
void ReserveDoublings(size_t elementBytes, size_t count, size_t lists) {
    const size_t header = HeaderFor(BulletAlignment);
    for (size_t capacity = 1; capacity < 2 * count; capacity *= 2)
        SmallBlocks::Reserve(header + capacity * elementBytes, lists);
}

}  // namespace

// Bodies, standalone objects and shapes of colliders are made when they first enter the world,
// which for pooled objects is their first hand-out and for a plot's its opening, long into play:
// every collider and body of the scene not in the world yet has its blocks set aside now. Copies
// of templates made in play (the crops of a field planted in an opened plot) bring colliders the
// scene does not hold yet: each collider of the scene gets the blocks of one such copy too (over
// a whole autoplay the crops' trigger ghosts reach 220 to 260, where the world held 25 at the
// end of start-up). The lists that grow with what touches get room for all of them.
void PhysicsWorldImpl::GrowAhead() {
    const size_t header = HeaderFor(BulletAlignment);
    size_t bodiesToCome = 0;
    size_t objectsToCome = 0;
    size_t triggersToCome = 0;
    size_t sceneColliders = 0;
    for (Transform* root : scene.Roots()) {
        for (const Rigidbody* body :
             root->GetGameObject().GetComponentsInChildren<Rigidbody>(true)) {
            if (body->state && body->state->Body) continue;
            ++bodiesToCome;
            if (!body->state) SmallBlocks::Reserve(sizeof(BodyState), 1);
        }
        for (const Collider* collider :
             root->GetGameObject().GetComponentsInChildren<Collider>(true)) {
            ++sceneColliders;
            const bool made = collider->state && collider->state->Shape;
            SmallBlocks::Reserve(sizeof(ColliderState), collider->state ? 1 : 2);
            SmallBlocks::Reserve(sizeof(ShapeHolder), made ? 1 : 2);
            SmallBlocks::Reserve(header + ShapeBytes(*collider), made ? 1 : 2);
            if (collider->state && collider->state->Object) continue;
            ++objectsToCome;
            triggersToCome += collider->IsTrigger() ? 1 : 0;
        }
    }
    SmallBlocks::Reserve(header + sizeof(btRigidBody), bodiesToCome);
    SmallBlocks::Reserve(header + sizeof(btCompoundShape), bodiesToCome);
    SmallBlocks::Reserve(header + sizeof(btCollisionObject), objectsToCome);
    // A copy's collider may be a trigger (the crops are): its object is a ghost with a pair cache.
    SmallBlocks::Reserve(header + sizeof(btPairCachingGhostObject),
                         triggersToCome + sceneColliders);
    SmallBlocks::Reserve(header + sizeof(btHashedOverlappingPairCache),
                         triggersToCome + sceneColliders);
    // In the broadphase each object has a proxy, a leaf of the tree and the branch above it.
    const size_t objectsAdded = bodiesToCome + objectsToCome + sceneColliders;
    SmallBlocks::Reserve(header + sizeof(btDbvtProxy), objectsAdded);
    SmallBlocks::Reserve(header + sizeof(btDbvtNode), 2 * objectsAdded);
    // The union-find is sized to the objects in the world at every step, one by one as they
    // come: it gets room for twice them all now, which later steps keep.
    const int objects = world->getNumCollisionObjects() + static_cast<int>(objectsAdded);
    world->getSimulationIslandManager()->getUnionFind().allocate(2 * objects);
    world->getCollisionObjectArray().reserve(2 * objects);

    // What touches: pairs, their manifolds and algorithms past Bullet's own pools, the solver's
    // contacts, the island manager's lists of a step's bodies and manifolds, and our contacts
    // and notices.
    const size_t pairs = PairsPerCollider * sceneColliders;
    pairCache.Reserve(static_cast<int>(pairs));
    const auto pastPool = [pairs](const btPoolAllocator* pool) {
        return pairs - std::min(pairs, static_cast<size_t>(pool->getMaxCount()));
    };
    SmallBlocks::Reserve(header + sizeof(btPersistentManifold),
                         pastPool(config.getPersistentManifoldPool()));
    SmallBlocks::Reserve(header + sizeof(btSphereSphereCollisionAlgorithm),
                         pastPool(config.getCollisionAlgorithmPool()));
    const size_t bodyCount = bodies.size() + bodiesToCome;
    solver.Reserve(static_cast<int>(bodyCount + 1), static_cast<int>(pairs));
    ReserveDoublings(sizeof(btCollisionObject*), bodyCount, 1);
    ReserveDoublings(sizeof(btPersistentManifold*), pairs, 1);
    for (TouchList* list : {&touching, &scratch, &merged})
        list->reserve(pairs);
    pending.reserve(pairs);
    triggerPartners.reserve(pairs);

    // The transforms followed: every body's and collider's, those of copies to come too, any
    // number of which may change between two steps (a pooled pile thrown at once).
    const size_t colliderCount = 2 * sceneColliders;
    const size_t poses = bodyCount + colliderCount;
    followers.reserve(poses);
    changedPoses.reserve(poses);
    scene.ReserveFollowedChanges(poses);
    movingBodies.reserve(bodyCount);
    world->AwakeBodies.reserve(2 * bodyCount);  // with those moved by MovePosition again
    world->Reserve(objects);
    awakeObjects.reserve(bodyCount + colliderCount);
    bodiesToSync.reserve(bodyCount);
    collidersToSync.reserve(colliderCount);
}

void PhysicsWorld::GrowAhead() {
    impl->GrowAhead();
}

// Each pair of the heap touches once (round pickups meet at one point), and so does each body
// with the ground; the rest of the world's colliders each touch something on top. Rounded up to
// a power of two, where the lists' own doubling would go.
void PhysicsWorldImpl::MakeRoomForHeap(size_t bodies) {
    const size_t touches = std::bit_ceil(bodies * (bodies + 1) / 2 + colliders.size());
    solver.MakeRoom(static_cast<int>(touches));
    dispatcher.MakeRoom(static_cast<int>(touches));
    // Its hash tables follow the list's room: that grows with them first.
    pairCache.Reserve(static_cast<int>(touches));
    WriteThrough(pairCache.getOverlappingPairArray(), touches);
    for (TouchList* list : {&touching, &scratch, &merged})
        WriteThrough(*list, touches);
    WriteThrough(pending, touches);
}

void PhysicsWorld::MakeRoomForHeap(size_t bodies) {
    impl->MakeRoomForHeap(bodies);
}

void PhysicsWorld::TakeInChanges() {
    impl->Flush();
}

void PhysicsWorld::Step() {
    PhysicsWorld* outer = steppingWorld;
    steppingWorld = this;
    impl->Step();
    steppingWorld = outer;
}

void PhysicsWorld::TimeSteps(bool on) {
    impl->TimeSteps(on);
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
