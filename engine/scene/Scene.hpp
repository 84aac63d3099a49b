#pragma once
// The scene owns every game object, runs the frame and hosts the engine's services.

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/scene/BlockPool.hpp"
#include "engine/scene/Component.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scheduler.hpp"
#include "engine/scene/Transform.hpp"
#include "engine/time/Random.hpp"
#include "engine/time/Time.hpp"

namespace crumb {

// Something that builds a subtree of objects on request: a template file, or code in tests.
class Template {
public:
    virtual ~Template() = default;
    // Builds the objects under `parent` (a root when null) and returns the subtree's root.
    // Runs inside a batch, so creation steps wait until the whole subtree exists.
    virtual GameObject& Build(Scene& scene, Transform* parent) const = 0;
    virtual const std::string& Path() const = 0;
};

// A module of the engine that lives as long as the scene (physics world, tweens, input...).
class SceneService {
public:
    virtual ~SceneService() = default;
};

// Points of the frame where services do their work, in frame order.
enum class FramePhase {
    Input,           // platform events become input state
    FixedAnimators,  // each physics step, after OnFixedUpdate
    PhysicsStep,     // each physics step: the world steps, then notices are delivered
    Animators,       // after delayed calls and sequences
    Tweens,
    Render,  // after deferred destroys
    Count
};

// The parts of a frame outside the components' step calls that a FrameProbe is told of.
enum class FramePart {
    Hook,       // a service's frame hook, by phase and order of addition
    Starts,     // the pending OnStarts
    Invokes,    // the delayed calls that are due
    Sequences,  // the sequences whose wait is over
    Destroys,   // the destroys deferred to the end of the frame
};

// Told where the frame's time goes, by a tool that breaks a frame down (a benchmark): each
// component's step call and each other part of the frame, as they begin and end. A scene
// without one pays a test of a pointer per step walk and per part.
class FrameProbe {
public:
    virtual ~FrameProbe() = default;
    virtual void BeginCall(Step step, const Component& component) = 0;
    virtual void EndCall(Step step, const Component& component) = 0;
    // `phase` and `index` tell the hooks apart (Count and 0 for the other parts).
    virtual void BeginPart(FramePart part, FramePhase phase, size_t index) = 0;
    virtual void EndPart(FramePart part, FramePhase phase, size_t index) = 0;
};

class Scene {
public:
    explicit Scene(uint64_t seed = 0x5eed);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Time& GetTime() { return time; }
    const Time& GetTime() const { return time; }
    Random& GetRandom() { return random; }
    Scheduler& GetScheduler() { return scheduler; }

    // The scene's one instance of a service, made on first use as T(Scene&).
    template <class T>
    T& Service();
    template <class T>
    T* FindService() const;
    void AddFrameHook(FramePhase phase, std::function<void()> hook);
    // Null takes it away; the probe must outlive the frames it watches.
    void SetFrameProbe(FrameProbe* value) { probe = value; }
    // Grows whenever an object or a component is made or destroyed or an object moves in the
    // hierarchy (not when one is activated, enabled or marked for destruction): whoever keeps
    // pointers found by a walk of the hierarchy can tell that they all still hold. It is 0 only
    // before the first object is made, so 0 can stand for "never looked".
    uint64_t HierarchyVersion() const { return hierarchyVersion; }
    // For a lookup kept between frames: whether the hierarchy changed since the version in
    // `seen`, which then takes the present one.
    bool HierarchyChangedSince(uint64_t& seen) const {
        if (seen == hierarchyVersion) return false;
        seen = hierarchyVersion;
        return true;
    }
    // The followed poses (TransformPose::SetFollowed) changed since the last take, into `out`
    // (cleared first): each once, and none whose transform has since gone.
    void TakeFollowedChanges(PooledVector<TransformPose*>& out);
    // Room for `poses` followed poses changing between two takes.
    void ReserveFollowedChanges(size_t poses) { followedChanges.reserve(poses); }

    // Objects.
    GameObject& CreateObject(std::string name, Transform* parent = nullptr);
    // Builds a copy of the template under `parent` and runs the creation steps of the new
    // objects before it returns; their other steps begin with the next step of the frame.
    GameObject& Instantiate(const Template& source, Transform* parent = nullptr);
    // Destroyed at the end of the frame; until then it stays where it is.
    void Destroy(GameObject& object);
    void Destroy(Component& component);
    const PooledVector<Transform*>& Roots() const { return roots; }
    GameObject* Find(std::string_view path) const;
    template <class T>
    T* FindObjectOfType() const;
    template <class T>
    std::vector<T*> FindObjectsOfType() const;

    // Creation steps of objects made between BeginBatch and EndBatch wait for EndBatch, so
    // fields and references can be set first; EndBatch runs them by execution order.
    void BeginBatch();
    void EndBatch();
    // Finishes a scene load: every pending OnStart runs, after every OnCreate.
    void Start();

    // One whole frame of `deltaTime` seconds.
    void RunFrame(float deltaTime);
    // Broadcasts to every component that overrides the step.
    void Quit();
    void Pause(bool paused);
    bool HasQuit() const { return quit; }

    // Walks components that override `step`, in execution order then scene order, skipping
    // those not active, enabled and started.
    template <class F>
    void ForEachInStep(Step step, F&& call);
    // Grows whenever a listed component may have started, been enabled or disabled, or had its
    // object activated, deactivated or marked for destruction: the walks' lists of components
    // that run are then made again.
    void OnRunnableChanged() { ++runnableVersion; }
    // The same for one component that takes a step. Between walks, the lists that were up to
    // date take or drop just that one instead of being made again from every listed component.
    void OnRunnableChanged(Component& component);
    // True while a walk of the hierarchy is in progress; re-parenting then fails.
    bool IsWalkingHierarchy() const { return walking > 0; }
    size_t ObjectCount() const { return objectCount; }

private:
    friend class GameObject;
    friend class TransformPose;
    friend class Transform;
    friend class Component;

public:
    // Marks a walk of the hierarchy that runs component code (activation, destruction).
    struct WalkGuard {
        Scene& S;
        explicit WalkGuard(Scene& s) : S(s) { ++S.walking; }
        ~WalkGuard() { --S.walking; }
    };

private:
    void AddRoot(Transform& root) { roots.push_back(&root); }
    void RemoveRoot(Transform& root);
    PooledVector<Transform*>& MutableRoots() { return roots; }
    void OnHierarchyChanged() {
        stepListsDirty = true;
        ++hierarchyVersion;
    }
    void OnComponentAdded(Component& component);
    void OnActivated(GameObject& object);
    void RunCreate(Component& component);
    void RunCreates(PooledVector<Component*>& components);
    void RunPendingStarts();
    void SortByOrder(std::span<Component*> components);
    void OnComponentGone(Component& component);
    void UpdateStepLists();
    void RebuildStepLists();
    void InsertStepper(Component& component);
    bool WalksBefore(const Component& listed, const Component& added);
    void RunStep(Step step, void (Component::*method)());
    const PooledVector<uint32_t>& Runnable(Step step);
    bool KeepRunnable(size_t step, Component& component);
    void RunHooks(FramePhase phase);
    template <class F>
    void RunPart(FramePart part, F&& run);
    template <class F>
    void ProbedWalk(Step step, const PooledVector<Component*>& list, F& call);
    void FlushDestroys();
    void DestroyNow(GameObject& object);
    void SortBySceneOrder(std::vector<Component*>& components);

    Time time;
    Random random;
    Scheduler scheduler;
    struct ReturnToPool {
        BlockPool* Pool;
        void operator()(GameObject* object) const;
    };
    BlockPool objectMemory{sizeof(GameObject), alignof(GameObject)};
    BlockPool poseMemory{sizeof(TransformPose), alignof(TransformPose), sizeof(Handle)};
    PooledVector<std::unique_ptr<GameObject, ReturnToPool>> owned;
    PooledVector<Transform*> roots;
    PooledVector<TransformPose*> followedChanges;
    size_t objectCount = 0;

    int batchDepth = 0;
    PooledVector<Component*> batchCreates;
    PooledVector<Ref<Component>> pendingStarts;
    struct OrderKey {
        int Order;
        size_t SceneIndex;
        Component* Target;
        size_t Bucket = 0;  // the order's place among the distinct orders
    };
    static constexpr size_t MaxOrderBuckets = 32;
    PooledVector<OrderKey> sortScratch;      // scratch of SortByOrder
    PooledVector<Ref<Component>> startsDue;  // scratch of RunPendingStarts
    PooledVector<Component*> startsNow;      // scratch of RunPendingStarts
    PooledVector<Ref<GameObject>> destroyQueue;
    PooledVector<Ref<Component>> componentDestroyQueue;
    PooledVector<Ref<GameObject>> objectsDestroying;    // scratch of FlushDestroys
    PooledVector<Ref<Component>> componentsDestroying;  // scratch of FlushDestroys

    bool stepListsDirty = true;
    uint64_t hierarchyVersion = 0;
    // Pooled, as the lists behind them: they grow when copies of templates come in play.
    std::array<PooledVector<Component*>, static_cast<size_t>(Step::Count)> stepLists;
    PooledVector<Component*> stepping;  // scratch of RebuildStepLists
    // Of each step list, the places of the components that were started, enabled and live when
    // it was made, at runnableVersion runnableAt: most listed ones wait in pools, inactive, and
    // a walk that looked at each of them would spend its time on cache misses.
    std::array<PooledVector<uint32_t>, static_cast<size_t>(Step::Count)> runnable;
    std::array<uint64_t, static_cast<size_t>(Step::Count)> runnableAt{};
    uint64_t runnableVersion = 1;
    // Switches taken into the lists one at a time this frame: past this many, a list is made
    // again at its next walk, which costs less than so many searches (a whole pool handed out).
    static constexpr size_t MaxRunnableEdits = 64;
    size_t runnableEdits = 0;
    // Destroyed since the step lists were made; only compared by address, never reached.
    PooledVector<Component*> goneSteppers;
    // Made since the step lists were made, in the order they were added: each goes into its
    // place in the lists without a walk of the whole hierarchy (a field's plant grows back),
    // unless so many come at once (a scene load) that a rebuild is cheaper.
    PooledVector<Component*> newSteppers;
    static constexpr size_t MaxNewSteppers = 64;
    PooledVector<const Transform*> walkScratchA, walkScratchB;  // scratch of WalksBefore
    int walking = 0;
    int iterating = 0;
    bool quit = false;
    FrameProbe* probe = nullptr;

    std::array<std::vector<std::function<void()>>, static_cast<size_t>(FramePhase::Count)> hooks;
    // By service type number: gameplay looks services up on every tween it starts.
    std::vector<std::unique_ptr<SceneService>> services;
    std::vector<size_t> serviceOrder;  // destroyed in reverse order of creation
};

namespace detail {
size_t NextServiceTypeNumber();
// A small number of its own for each service type, the same in every scene.
template <class T>
size_t ServiceTypeNumber() {
    static const size_t number = NextServiceTypeNumber();
    return number;
}
}  // namespace detail

template <class T>
T& Scene::Service() {
    if (T* found = FindService<T>()) return *found;
    const size_t number = detail::ServiceTypeNumber<T>();
    if (services.size() <= number) services.resize(number + 1);
    services[number] = std::make_unique<T>(*this);
    serviceOrder.push_back(number);
    return static_cast<T&>(*services[number]);
}

template <class T>
T* Scene::FindService() const {
    const size_t number = detail::ServiceTypeNumber<T>();
    return number < services.size() ? static_cast<T*>(services[number].get()) : nullptr;
}

template <class T>
T* Scene::FindObjectOfType() const {
    for (Transform* root : roots) {
        if (T* found = root->GetGameObject().GetComponentInChildren<T>()) return found;
    }
    return nullptr;
}

template <class T>
std::vector<T*> Scene::FindObjectsOfType() const {
    std::vector<T*> found;
    for (Transform* root : roots) {
        auto more = root->GetGameObject().GetComponentsInChildren<T>();
        found.insert(found.end(), more.begin(), more.end());
    }
    return found;
}

template <class F>
void Scene::ForEachInStep(Step step, F&& call) {
    if ((stepListsDirty || !goneSteppers.empty() || !newSteppers.empty()) && iterating == 0)
        UpdateStepLists();
    ++iterating;
    // Components added during the walk wait for the next one; destroyed ones stay valid until
    // the end of the frame.
    const auto& list = stepLists[static_cast<size_t>(step)];
    if (probe) [[unlikely]] {
        ProbedWalk(step, list, call);
        --iterating;
        return;
    }
    const PooledVector<uint32_t>& run = Runnable(step);
    const uint64_t version = runnableVersion;
    constexpr size_t Ahead = 8;  // components lie scattered over the heap; ask for them early
    for (size_t j = 0, n = run.size(); j < n; ++j) {
        if (j + Ahead < n) __builtin_prefetch(list[run[j + Ahead]]);
        const size_t i = run[j];
        Component* c = list[i];
        if (!(c->started && c->enabled && c->objectLive)) continue;
        call(*c);
        if (runnableVersion == version) continue;
        // The call started, enabled or woke a component (or put one to sleep): the rest of the
        // walk looks at every listed one, as it is now.
        for (size_t k = i + 1; k < list.size(); ++k) {
            Component* later = list[k];
            if (later->started && later->enabled && later->objectLive) call(*later);
        }
        break;
    }
    --iterating;
}

template <class F>
void Scene::ProbedWalk(Step step, const PooledVector<Component*>& list, F& call) {
    for (size_t i = 0, n = list.size(); i < n; ++i) {
        Component* c = list[i];
        if (!(c->started && c->enabled && c->objectLive)) continue;
        probe->BeginCall(step, *c);
        call(*c);
        probe->EndCall(step, *c);
    }
}

template <class F>
void Scene::RunPart(FramePart part, F&& run) {
    if (!probe) return run();
    probe->BeginPart(part, FramePhase::Count, 0);
    run();
    probe->EndPart(part, FramePhase::Count, 0);
}

// Component helpers that need the scene's full definition.
template <class T>
T* Component::GetComponent() const {
    return gameObject->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return gameObject->GetComponentInChildren<T>(includeInactive);
}

}  // namespace crumb
