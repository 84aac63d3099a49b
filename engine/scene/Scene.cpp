#include "engine/scene/Scene.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <iterator>
#include <stdexcept>

namespace crumb {

Scene::Scene(uint64_t seed) : random(seed), scheduler(time) {}

Scene::~Scene() {
    // Every object gets its OnDestroy while the services it may talk to still exist.
    while (!roots.empty())
        DestroyNow(roots.back()->GetGameObject());
    owned.clear();
    for (auto it = serviceOrder.rbegin(); it != serviceOrder.rend(); ++it)
        services[*it].reset();
}

size_t detail::NextServiceTypeNumber() {
    static std::atomic<size_t> next{0};
    return next++;
}

void Scene::AddFrameHook(FramePhase phase, std::function<void()> hook) {
    hooks[static_cast<size_t>(phase)].push_back(std::move(hook));
}

void Scene::RunHooks(FramePhase phase) {
    auto& list = hooks[static_cast<size_t>(phase)];
    for (size_t i = 0; i < list.size(); ++i) {
        if (!probe) {
            list[i]();
            continue;
        }
        probe->BeginPart(FramePart::Hook, phase, i);
        list[i]();
        probe->EndPart(FramePart::Hook, phase, i);
    }
}

void Scene::ReturnToPool::operator()(GameObject* object) const {
    object->~GameObject();
    Pool->Free(object);
}

GameObject& Scene::CreateObject(std::string name, Transform* parent) {
    void* memory = objectMemory.Allocate();
    std::unique_ptr<GameObject, ReturnToPool> object;
    try {
        object = {new (memory) GameObject(*this, std::move(name)), {&objectMemory}};
    } catch (...) {
        objectMemory.Free(memory);
        throw;
    }
    GameObject& ref = *object;
    ref.ownedIndex = owned.size();
    owned.push_back(std::move(object));
    ++objectCount;
    if (parent) {
        ref.transform.Attach(parent);
        ref.activeInHierarchy = parent->GetGameObject().ActiveInHierarchy();
    } else {
        roots.push_back(&ref.transform);
    }
    // The step lists stay as they are: an object without components is on none of them.
    ++hierarchyVersion;
    return ref;
}

GameObject& Scene::Instantiate(const Template& source, Transform* parent) {
    BeginBatch();
    GameObject* built = nullptr;
    try {
        built = &source.Build(*this, parent);
    } catch (...) {
        EndBatch();
        throw;
    }
    EndBatch();
    return *built;
}

void Scene::BeginBatch() {
    ++batchDepth;
}

void Scene::EndBatch() {
    if (batchDepth == 0) throw std::logic_error("EndBatch without BeginBatch");
    if (--batchDepth > 0) return;
    PooledVector<Component*> creates;
    creates.swap(batchCreates);
    RunCreates(creates);
}

void Scene::RunCreates(PooledVector<Component*>& components) {
    // Creation order is scene order (loaders build parents before children, siblings in
    // order); the execution order of the types comes first.
    SortByOrder(components);
    for (Component* c : components)
        RunCreate(*c);
}

void Scene::RunCreate(Component& c) {
    if (c.created || !c.gameObject->ActiveInHierarchy()) return;
    c.created = true;
    c.OnCreate();
    if (c.enabled && c.gameObject->ActiveInHierarchy() && !c.enableNotified) {
        c.enableNotified = true;
        c.OnEnable();
    }
    pendingStarts.emplace_back(&c);
}

void Scene::OnComponentAdded(Component& component) {
    ++hierarchyVersion;
    if (component.Steps() != 0 && !stepListsDirty) {
        if (newSteppers.size() < MaxNewSteppers)
            newSteppers.push_back(&component);
        else
            stepListsDirty = true;
    }
    if (batchDepth > 0) {
        batchCreates.push_back(&component);
    } else {
        RunCreate(component);
    }
}

void Scene::OnActivated(GameObject& object) {
    for (auto& c : object.components) {
        if (!c->created) {
            if (batchDepth > 0) {
                if (std::find(batchCreates.begin(), batchCreates.end(), c.get()) ==
                    batchCreates.end()) {
                    batchCreates.push_back(c.get());
                }
            } else {
                RunCreate(*c);
            }
        } else if (c->enabled && !c->enableNotified) {
            c->enableNotified = true;
            c->OnEnable();
            if (!c->started) pendingStarts.emplace_back(c.get());
        }
    }
}

void Scene::Start() {
    while (batchDepth > 0)
        EndBatch();
    RunPendingStarts();
}

void Scene::RunPendingStarts() {
    if (pendingStarts.empty()) return;
    // The lists keep their capacity from frame to frame: pooled objects wait here inactive for
    // the whole run, and looking at them must not allocate every frame.
    startsDue.swap(pendingStarts);
    startsNow.clear();
    for (auto& ref : startsDue) {
        Component* c = ref.Get();
        if (!c || c->started) continue;
        // One that is not active and enabled waits off the list, so the frames do not look at
        // it again and again (a pool's hundreds of waiting pickups): activating or enabling it
        // puts it back.
        if (c->IsActiveAndEnabled()) startsNow.push_back(c);
    }
    startsDue.clear();
    if (startsNow.empty()) return;
    SortByOrder(startsNow);
    // An OnStart may start a nested batch whose starts run here too; keep this pass's own list.
    PooledVector<Component*> starting;
    starting.swap(startsNow);
    for (Component* c : starting) {
        // An earlier OnStart may have deactivated or destroyed this one.
        if (c->started || !c->IsActiveAndEnabled()) continue;
        c->started = true;
        if (c->Steps() != 0) OnRunnableChanged(*c);
        c->OnStart();
    }
    starting.clear();
    if (startsNow.capacity() < starting.capacity()) startsNow.swap(starting);
}

// Stable by execution order without std::stable_sort, whose buffer is a heap allocation every
// time. A scene has a handful of distinct orders (the types that set one), so the components are
// counted into one bucket per order and laid out bucket by bucket, in scene order within each;
// with too many distinct orders the scene order rides along as a second sort key instead.
void Scene::SortByOrder(std::span<Component*> components) {
    auto byOrder = [](Component* a, Component* b) { return a->Order() < b->Order(); };
    if (std::is_sorted(components.begin(), components.end(), byOrder)) return;
    sortScratch.clear();
    std::array<int, MaxOrderBuckets> orders;
    size_t distinct = 0;
    bool tooMany = false;
    for (size_t i = 0; i < components.size(); ++i) {
        const int order = components[i]->Order();
        sortScratch.push_back({order, i, components[i]});
        const auto known = orders.begin() + static_cast<std::ptrdiff_t>(distinct);
        if (tooMany || std::find(orders.begin(), known, order) != known) continue;
        if (distinct == MaxOrderBuckets)
            tooMany = true;
        else
            orders[distinct++] = order;
    }
    if (tooMany) {
        std::sort(sortScratch.begin(), sortScratch.end(), [](const OrderKey& a, const OrderKey& b) {
            return a.Order != b.Order ? a.Order < b.Order : a.SceneIndex < b.SceneIndex;
        });
        for (size_t i = 0; i < components.size(); ++i)
            components[i] = sortScratch[i].Target;
        return;
    }
    const auto end = orders.begin() + static_cast<std::ptrdiff_t>(distinct);
    std::sort(orders.begin(), end);
    std::array<size_t, MaxOrderBuckets + 1> start{};
    for (OrderKey& key : sortScratch) {
        key.Bucket =
            static_cast<size_t>(std::lower_bound(orders.begin(), end, key.Order) - orders.begin());
        ++start[key.Bucket + 1];
    }
    for (size_t b = 1; b <= distinct; ++b)
        start[b] += start[b - 1];
    for (const OrderKey& key : sortScratch)
        components[start[key.Bucket]++] = key.Target;
}

// Only components that take a step are listed: most (colliders, images, labels) take none.
void Scene::RebuildStepLists() {
    WalkGuard guard(*this);
    stepping.clear();
    for (Transform* root : roots) {
        root->GetGameObject().Walk(true, [&](const GameObject& object) {
            for (auto& c : object.components)
                if (c->Steps() != 0) stepping.push_back(c.get());
            return false;
        });
    }
    SortByOrder(stepping);
    for (auto& list : stepLists)
        list.clear();
    for (Component* c : stepping) {
        for (uint32_t bits = c->Steps(); bits != 0; bits &= bits - 1)
            stepLists[static_cast<size_t>(std::countr_zero(bits))].push_back(c);
    }
    stepListsDirty = false;
    goneSteppers.clear();
    newSteppers.clear();
    OnRunnableChanged();
}

// Where a rebuild would put it: after the components of lower or equal order that come before
// it in scene order. Being the newest on its object, it comes after the others there.
void Scene::InsertStepper(Component& added) {
    const int order = added.Order();
    for (uint32_t bits = added.Steps(); bits != 0; bits &= bits - 1) {
        auto& list = stepLists[static_cast<size_t>(std::countr_zero(bits))];
        const auto begin = std::lower_bound(list.begin(), list.end(), order,
                                            [](Component* c, int o) { return c->Order() < o; });
        const auto end = std::upper_bound(begin, list.end(), order,
                                          [](int o, Component* c) { return o < c->Order(); });
        const auto at = std::partition_point(
            begin, end, [&](Component* listed) { return WalksBefore(*listed, added); });
        list.insert(at, &added);
    }
}

// Whether a walk of the scene (roots in order, each object before its children) reaches
// `listed` before `added`, the newest component of its object.
bool Scene::WalksBefore(const Component& listed, const Component& added) {
    if (listed.gameObject == added.gameObject) return true;
    auto chain = [](const Transform* t, PooledVector<const Transform*>& out) {
        out.clear();
        for (; t; t = t->Parent())
            out.push_back(t);
        std::reverse(out.begin(), out.end());
    };
    chain(&listed.GetTransform(), walkScratchA);
    chain(&added.GetTransform(), walkScratchB);
    const size_t common = std::min(walkScratchA.size(), walkScratchB.size());
    size_t i = 0;
    while (i < common && walkScratchA[i] == walkScratchB[i])
        ++i;
    // One is the other's ancestor: the ancestor comes first.
    if (i == walkScratchA.size()) return true;
    if (i == walkScratchB.size()) return false;
    const auto& siblings = i == 0 ? roots : walkScratchA[i - 1]->Children();
    for (const Transform* t : siblings) {
        if (t == walkScratchA[i]) return true;
        if (t == walkScratchB[i]) return false;
    }
    return false;
}

const PooledVector<uint32_t>& Scene::Runnable(Step step) {
    const size_t s = static_cast<size_t>(step);
    PooledVector<uint32_t>& run = runnable[s];
    if (runnableAt[s] == runnableVersion) return run;
    const auto& list = stepLists[s];
    run.clear();
    for (size_t i = 0; i < list.size(); ++i) {
        const Component* c = list[i];
        if (c->started && c->enabled && c->objectLive) run.push_back(static_cast<uint32_t>(i));
    }
    runnableAt[s] = runnableVersion;
    return run;
}

void Scene::OnRunnableChanged(Component& component) {
    const uint64_t before = runnableVersion++;
    // A list about to change is made again anyway. A walk that is under way goes on over every
    // listed component once the version moved, and reads its list of places no more.
    if (stepListsDirty || !goneSteppers.empty() || !newSteppers.empty()) return;
    if (runnableEdits == MaxRunnableEdits) return;
    ++runnableEdits;
    const uint32_t steps = component.Steps();
    for (size_t s = 0; s < runnableAt.size(); ++s) {
        // A list that does not hold the component is as it was.
        if (runnableAt[s] != before) continue;
        if ((steps >> s & 1) == 0 || KeepRunnable(s, component)) runnableAt[s] = runnableVersion;
    }
}

// Takes the component into the step's list of places that run, or out of it, as a remake of
// the list would find it now.
bool Scene::KeepRunnable(size_t step, Component& component) {
    const auto& list = stepLists[step];
    const auto listed = std::find(list.begin(), list.end(), &component);
    if (listed == list.end()) return false;
    const auto place = static_cast<uint32_t>(listed - list.begin());
    PooledVector<uint32_t>& run = runnable[step];
    const auto at = std::lower_bound(run.begin(), run.end(), place);
    const bool running = at != run.end() && *at == place;
    const bool runs = component.started && component.enabled && component.objectLive;
    if (runs && !running) run.insert(at, place);
    if (!runs && running) run.erase(at);
    return true;
}

void Scene::RunStep(Step step, void (Component::*method)()) {
    ForEachInStep(step, [method](Component& c) { (c.*method)(); });
}

void Scene::RunFrame(float deltaTime) {
    time.deltaTime = deltaTime;
    time.now += deltaTime;
    ++time.frameCount;
    runnableEdits = 0;

    RunHooks(FramePhase::Input);

    time.fixedAccumulator += deltaTime;
    const double fixed = time.fixedDeltaTime;
    int steps = 0;
    // A hair of tolerance keeps 1/60 s frames from losing a step to rounding.
    while (time.fixedAccumulator + 1e-9 >= fixed && steps < time.maxFixedSteps) {
        time.inFixedStep = true;
        RunStep(Step::FixedUpdate, &Component::OnFixedUpdate);
        RunHooks(FramePhase::FixedAnimators);
        RunHooks(FramePhase::PhysicsStep);
        time.inFixedStep = false;
        time.fixedAccumulator -= fixed;
        ++steps;
    }
    if (time.fixedAccumulator >= fixed) time.fixedAccumulator = 0.0;  // capped: drop the rest

    RunPart(FramePart::Starts, [this] { RunPendingStarts(); });
    RunStep(Step::Update, &Component::OnUpdate);
    RunPart(FramePart::Invokes, [this] { scheduler.RunDueInvokes(); });
    RunPart(FramePart::Sequences, [this] { scheduler.ResumeSequences(); });
    RunHooks(FramePhase::Animators);
    RunHooks(FramePhase::Tweens);
    RunStep(Step::LateUpdate, &Component::OnLateUpdate);
    RunPart(FramePart::Destroys, [this] { FlushDestroys(); });
    RunHooks(FramePhase::Render);
}

void Scene::Quit() {
    if (quit) return;
    quit = true;
    RunStep(Step::Quit, &Component::OnQuit);
}

void Scene::Pause(bool paused) {
    ForEachInStep(Step::Pause, [paused](Component& c) { c.OnPause(paused); });
}

void Scene::Destroy(GameObject& object) {
    if (object.destroyPending) return;
    object.Walk(true, [](const GameObject& o) {
        const_cast<GameObject&>(o).MarkDestroyPending();
        return false;
    });
    destroyQueue.emplace_back(&object);
}

void Scene::Destroy(Component& component) {
    componentDestroyQueue.emplace_back(&component);
}

void Scene::FlushDestroys() {
    // OnDestroy may destroy more; keep going until the queues are empty.
    while (!destroyQueue.empty() || !componentDestroyQueue.empty()) {
        // Swapped with lists that keep their capacity, so steady destroying allocates nothing.
        componentsDestroying.swap(componentDestroyQueue);
        for (auto& ref : componentsDestroying) {
            Component* c = ref.Get();
            if (!c) continue;
            GameObject& object = *c->gameObject;
            if (c->enableNotified) c->OnDisable();
            if (c->created) c->OnDestroy();
            scheduler.CancelAll(c->GetHandle());
            OnComponentGone(*c);
            auto& list = object.components;
            list.erase(
                std::find_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; }));
        }
        componentsDestroying.clear();
        objectsDestroying.swap(destroyQueue);
        for (auto& ref : objectsDestroying) {
            if (GameObject* object = ref.Get()) DestroyNow(*object);
        }
        objectsDestroying.clear();
    }
}

void Scene::DestroyNow(GameObject& object) {
    WalkGuard walk(*this);
    // Children first, so that no destroyed child is left pointing at a freed parent.
    while (!object.transform.children.empty()) {
        DestroyNow(object.transform.children.back()->GetGameObject());
    }
    for (auto& c : object.components) {
        // A component that was never created (its object never active) has nothing to undo.
        if (c->enableNotified) c->OnDisable();
        if (c->created) c->OnDestroy();
        scheduler.CancelAll(c->GetHandle());
        OnComponentGone(*c);
    }
    if (object.transform.parent) {
        object.transform.Detach();
    } else {
        RemoveRoot(object.transform);
    }
    const size_t index = object.ownedIndex;
    std::swap(owned[index], owned.back());
    owned[index]->ownedIndex = index;
    owned.pop_back();  // frees the object, its transform and its components
    --objectCount;
    ++hierarchyVersion;
}

// A component going leaves the others in their order: it is taken off the step lists before
// their next walk, with no walk of the hierarchy (a new component or a move rebuilds them).
void Scene::OnComponentGone(Component& component) {
    ++hierarchyVersion;
    if (component.Steps() == 0) return;
    // One that never reached the lists leaves only the queue; its address may come back.
    const auto queued = std::find(newSteppers.begin(), newSteppers.end(), &component);
    if (queued != newSteppers.end())
        newSteppers.erase(queued);
    else
        goneSteppers.push_back(&component);
}

void Scene::UpdateStepLists() {
    if (stepListsDirty) {
        RebuildStepLists();
        return;
    }
    if (!goneSteppers.empty()) {
        std::sort(goneSteppers.begin(), goneSteppers.end());
        auto gone = [this](Component* c) {
            return std::binary_search(goneSteppers.begin(), goneSteppers.end(), c);
        };
        for (auto& list : stepLists)
            std::erase_if(list, gone);
        goneSteppers.clear();
    }
    // After the gone ones: a new component may sit at the address of one that went.
    for (Component* c : newSteppers)
        InsertStepper(*c);
    newSteppers.clear();
    OnRunnableChanged();
}

void Scene::TakeFollowedChanges(PooledVector<TransformPose*>& out) {
    out.clear();
    out.swap(followedChanges);
    // A pose whose transform is gone is freed: only its owner's handle may be read.
    std::erase_if(out, [](const TransformPose* pose) { return pose->Owner().IsNull(); });
    for (TransformPose* pose : out) {
        pose->noted = false;
        if (pose->hasParent) pose->Seen();
    }
}

void Scene::RemoveRoot(Transform& root) {
    // From the back: teardown and most destroys remove recent roots, so this stays cheap.
    auto it = std::find(roots.rbegin(), roots.rend(), &root);
    if (it != roots.rend()) roots.erase(std::next(it).base());
}

GameObject* Scene::Find(std::string_view path) const {
    size_t slash = path.find('/');
    std::string_view rootName = path.substr(0, slash);
    for (Transform* root : roots) {
        if (root->GetGameObject().Name() != rootName) continue;
        if (slash == std::string_view::npos) return &root->GetGameObject();
        if (Transform* found = root->Find(path.substr(slash + 1))) return &found->GetGameObject();
    }
    return nullptr;
}

}  // namespace crumb
