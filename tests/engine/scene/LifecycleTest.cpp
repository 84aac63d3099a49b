#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/Scene.hpp"

namespace crumb {
namespace {

std::vector<std::string> journal;

class Recorder : public Component {
public:
    explicit Recorder(std::string label = "") : label(std::move(label)) {}
    void OnCreate() override { journal.push_back("create " + Label()); }
    void OnStart() override { journal.push_back("start " + Label()); }
    void OnUpdate() override { journal.push_back("update " + Label()); }
    void OnLateUpdate() override { journal.push_back("late " + Label()); }
    void OnFixedUpdate() override { journal.push_back("fixed " + Label()); }
    void OnDestroy() override { journal.push_back("destroy " + Label()); }
    void OnQuit() override { journal.push_back("quit " + Label()); }

    std::string Label() const { return label.empty() ? Name() : label; }

private:
    std::string label;
};

class EarlyRecorder : public Recorder {
public:
    static constexpr int ExecutionOrder = -100;
    using Recorder::Recorder;
};

class Passive : public Component {};

class LifecycleTest : public testing::Test {
protected:
    void SetUp() override { journal.clear(); }
    std::vector<std::string> Take() { return std::exchange(journal, {}); }
    // The journal without the fixed steps, which come every other frame of 0.01 s.
    std::vector<std::string> Steps() {
        std::vector<std::string> lines = Take();
        std::erase_if(lines, [](const std::string& line) { return line.starts_with("fixed"); });
        return lines;
    }
    Scene scene;
};

TEST_F(LifecycleTest, EveryCreateRunsBeforeAnyStartAndExecutionOrderComesFirst) {
    scene.BeginBatch();
    GameObject& a = scene.CreateObject("a");
    a.AddComponent<Recorder>();
    GameObject& b = scene.CreateObject("b", &a.GetTransform());
    b.AddComponent<Recorder>();
    b.AddComponent<EarlyRecorder>("early b");
    scene.EndBatch();
    EXPECT_EQ(Take(), (std::vector<std::string>{"create early b", "create a", "create b"}));
    scene.Start();
    EXPECT_EQ(Take(), (std::vector<std::string>{"start early b", "start a", "start b"}));
    scene.RunFrame(0.01f);  // shorter than a physics step: no fixed update
    EXPECT_EQ(Take(), (std::vector<std::string>{"update early b", "update a", "update b",
                                                "late early b", "late a", "late b"}));
}

// One type per execution order: more distinct orders than the sort keeps
// buckets for takes its other way.
template <int Rank>
class Ordered : public Recorder {
public:
    static constexpr int ExecutionOrder = Rank;
    using Recorder::Recorder;
};

template <int... Orders>
void AddOrdered(GameObject& object, std::integer_sequence<int, Orders...>) {
    // Latest order first, so that the scene order is the reverse of the execution order.
    (object.AddComponent<Ordered<-Orders>>(std::to_string(-Orders)), ...);
}

TEST_F(LifecycleTest, UpdatesFollowTheExecutionOrderHoweverManyOrdersThereAre) {
    for (size_t types : {3u, 40u}) {
        SCOPED_TRACE(types);
        Scene many;
        GameObject& first = many.CreateObject("first");
        GameObject& second = many.CreateObject("second");
        for (GameObject* object : {&first, &second}) {
            if (types == 3)
                AddOrdered(*object, std::make_integer_sequence<int, 3>());
            else
                AddOrdered(*object, std::make_integer_sequence<int, 40>());
        }
        many.Start();
        Take();
        many.RunFrame(0.01f);
        std::vector<std::string> expected;
        for (int order = 1 - static_cast<int>(types); order <= 0; ++order)
            for (int copy = 0; copy < 2; ++copy)
                expected.push_back("update " + std::to_string(order));
        std::vector<std::string> updates = Take();
        std::erase_if(updates, [](const std::string& line) { return !line.starts_with("update"); });
        EXPECT_EQ(updates, expected);
    }
}

TEST_F(LifecycleTest, StepsOnlyReachTypesThatOverrideThem) {
    for (int i = 0; i < 3; ++i)
        scene.CreateObject("p").AddComponent<Passive>();
    scene.CreateObject("r").AddComponent<Recorder>();
    EXPECT_EQ(ComponentTypeInfo::Of<Passive>().Steps, 0u);
    EXPECT_NE(ComponentTypeInfo::Of<Recorder>().Steps & StepBit(Step::Update), 0u);
    EXPECT_NE(ComponentTypeInfo::Of<EarlyRecorder>().Steps & StepBit(Step::Update), 0u);
    EXPECT_EQ(ComponentTypeInfo::Of<Recorder>().Steps & StepBit(Step::Pause), 0u);
    EXPECT_EQ(ComponentTypeInfo::Of<EarlyRecorder>().ExecutionOrder, -100);
}

class Spawner : public Component {
public:
    void OnUpdate() override {
        if (spawned) return;
        spawned = true;
        GetScene().CreateObject("child").AddComponent<Recorder>();
        journal.push_back("spawned");
    }
    bool spawned = false;
};

TEST_F(LifecycleTest, ObjectMadeDuringAFrameIsCreatedAtOnceAndStartsBeforeItsFirstUpdate) {
    scene.CreateObject("spawner").AddComponent<Spawner>();
    scene.Start();
    scene.RunFrame(0.01f);
    EXPECT_EQ(Take(), (std::vector<std::string>{"create child", "spawned"}));
    scene.RunFrame(0.01f);
    EXPECT_EQ(Take(), (std::vector<std::string>{"start child", "update child", "late child"}));
}

TEST_F(LifecycleTest, FixedStepsFollowElapsedTimeAndAreCapped) {
    scene.CreateObject("r").AddComponent<Recorder>();
    scene.Start();
    Take();
    int fixed = 0;
    for (int frame = 0; frame < 60; ++frame) {
        scene.RunFrame(1.0f / 60.0f);
        for (auto& line : Take())
            fixed += line.starts_with("fixed") ? 1 : 0;
    }
    EXPECT_EQ(fixed, 50);  // one second of 0.02 s steps
    scene.RunFrame(5.0f);
    int burst = 0;
    for (auto& line : Take())
        burst += line.starts_with("fixed") ? 1 : 0;
    EXPECT_EQ(burst, scene.GetTime().MaxFixedStepsPerFrame());
}

TEST_F(LifecycleTest, DestroyIsDeferredToTheEndOfTheFrame) {
    GameObject& parent = scene.CreateObject("parent");
    parent.AddComponent<Recorder>();
    GameObject& child = scene.CreateObject("child", &parent.GetTransform());
    child.AddComponent<Recorder>();
    scene.Start();
    Take();
    Ref<GameObject> parentRef(parent), childRef(child);
    scene.Destroy(parent);
    EXPECT_TRUE(parentRef);
    EXPECT_EQ(child.GetTransform().Parent(), &parent.GetTransform());
    scene.RunFrame(0.01f);
    // No steps for objects waiting to be destroyed; OnDestroy at the end of the frame.
    EXPECT_EQ(Take(), (std::vector<std::string>{"destroy child", "destroy parent"}));
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(childRef);
    EXPECT_EQ(scene.ObjectCount(), 0u);
}

TEST_F(LifecycleTest, DestroyedComponentsLeaveTheOthersInOrder) {
    std::vector<GameObject*> objects;
    for (const char* name : {"a", "b", "c", "d"}) {
        objects.push_back(&scene.CreateObject(name));
        objects.back()->AddComponent<Recorder>();
    }
    objects[3]->AddComponent<EarlyRecorder>("early d");
    scene.Start();
    scene.RunFrame(0.01f);
    Take();
    scene.Destroy(*objects[1]);
    scene.Destroy(*objects[3]->GetComponent<EarlyRecorder>());
    scene.RunFrame(0.01f);
    Take();
    scene.RunFrame(0.01f);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"update a", "update c", "update d", "late a",
                                                 "late c", "late d"}));
    // A new one after a destroy still finds its place.
    objects[0]->AddComponent<EarlyRecorder>("early a");
    scene.Destroy(*objects[2]);
    scene.RunFrame(0.01f);
    Take();
    scene.RunFrame(0.01f);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"update early a", "update a", "update d",
                                                 "late early a", "late a", "late d"}));
}

TEST_F(LifecycleTest, InactiveObjectsAreCreatedAtFirstActivationAndSkipSteps) {
    GameObject& parent = scene.CreateObject("parent");
    parent.SetActive(false);
    GameObject& child = scene.CreateObject("child", &parent.GetTransform());
    child.AddComponent<Recorder>();
    EXPECT_FALSE(child.ActiveInHierarchy());
    scene.Start();
    scene.RunFrame(0.01f);
    EXPECT_TRUE(Take().empty());
    parent.SetActive(true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"create child"}));
    scene.RunFrame(0.01f);
    EXPECT_EQ(Take(), (std::vector<std::string>{"start child", "update child", "late child"}));
    child.SetActive(false);
    scene.RunFrame(0.01f);
    EXPECT_TRUE(Take().empty());
}

// A pooled object is made active, put away before its first frame and handed out much later; a
// component switched off before its first frame is switched on later. Each starts once, at the
// first frame it is active and enabled.
TEST_F(LifecycleTest, AComponentPutAwayBeforeItsFirstFrameStartsWhenItIsBackAndOnlyOnce) {
    GameObject& pooled = scene.CreateObject("pooled");
    pooled.AddComponent<Recorder>();
    GameObject& holder = scene.CreateObject("holder");
    auto& off = holder.AddComponent<Recorder>("off");
    pooled.SetActive(false);
    off.SetEnabled(false);
    scene.Start();
    for (int frame = 0; frame < 5; ++frame)
        scene.RunFrame(0.01f);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"create pooled", "create off"}));
    pooled.SetActive(true);
    pooled.SetActive(false);
    pooled.SetActive(true);  // toggled twice in one frame
    off.SetEnabled(true);
    scene.RunFrame(0.01f);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"start pooled", "start off", "update pooled",
                                                 "update off", "late pooled", "late off"}));
    pooled.SetActive(false);
    pooled.SetActive(true);
    scene.RunFrame(0.01f);
    EXPECT_EQ(Steps(),
              (std::vector<std::string>{"update pooled", "update off", "late pooled", "late off"}));
}

// Runs `Act` in its update, before the Recorders of the default order.
class EarlySwitch : public Component {
public:
    static constexpr int ExecutionOrder = -100;
    std::function<void()> Act;
    void OnUpdate() override {
        if (Act) Act();
    }
};

// The walks keep a list of the components that run; what a component switches on or off in the
// middle of a walk counts for the rest of that same walk, as for the frames after it.
TEST_F(LifecycleTest, WhatAnUpdateSwitchesOnOrOffCountsForTheRestOfTheSameWalk) {
    auto& early = scene.CreateObject("switch").AddComponent<EarlySwitch>();
    auto& enabled = scene.CreateObject("enabled").AddComponent<Recorder>();
    GameObject& woken = scene.CreateObject("woken");
    woken.AddComponent<Recorder>();
    auto& disabled = scene.CreateObject("disabled").AddComponent<Recorder>();
    GameObject& slept = scene.CreateObject("slept");
    slept.AddComponent<Recorder>();
    scene.Start();
    scene.RunFrame(0.01f);
    Take();
    enabled.SetEnabled(false);
    woken.SetActive(false);
    scene.RunFrame(0.01f);
    scene.RunFrame(0.01f);  // the lists of what runs are made without the two
    EXPECT_EQ(Steps(), (std::vector<std::string>{"update disabled", "update slept", "late disabled",
                                                 "late slept", "update disabled", "update slept",
                                                 "late disabled", "late slept"}));

    early.Act = [&] {
        enabled.SetEnabled(true);
        woken.SetActive(true);
        disabled.SetEnabled(false);
        slept.SetActive(false);
    };
    scene.RunFrame(0.01f);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"update enabled", "update woken", "late enabled",
                                                 "late woken"}));
    early.Act = nullptr;
    scene.RunFrame(0.01f);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"update enabled", "update woken", "late enabled",
                                                 "late woken"}));

    // Each change on its own, between frames, after the lists were made without it.
    enabled.SetEnabled(false);
    woken.SetActive(false);
    scene.RunFrame(0.01f);
    Take();
    enabled.SetEnabled(true);
    scene.RunFrame(0.01f);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"update enabled", "late enabled"}));
    woken.SetActive(true);
    scene.RunFrame(0.01f);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"update enabled", "update woken", "late enabled",
                                                 "late woken"}));
}

// Between walks the lists of what runs take and drop one switched component at a time. Over
// random switches of components and of objects with children (one or several between frames,
// some from inside a walk, at times more in a frame than are taken one at a time), every walk
// calls exactly the components that are enabled on active objects, in scene order.
TEST_F(LifecycleTest, TheListsOfWhatRunsFollowAnySwitches) {
    auto& early = scene.CreateObject("switch").AddComponent<EarlySwitch>();
    std::vector<GameObject*> objects;
    std::vector<Recorder*> recorders;
    for (int i = 0; i < 6; ++i) {
        GameObject& root = scene.CreateObject("r" + std::to_string(i));
        GameObject& child = scene.CreateObject("c" + std::to_string(i), &root.GetTransform());
        for (GameObject* object : {&root, &child}) {
            objects.push_back(object);
            recorders.push_back(&object->AddComponent<Recorder>(object->Name() + "a"));
            if (i % 2 == 0)
                recorders.push_back(&object->AddComponent<Recorder>(object->Name() + "b"));
        }
    }
    scene.Start();
    scene.RunFrame(0.01f);
    Take();
    std::mt19937 random(11);
    auto pick = [&random](size_t count) { return static_cast<size_t>(random() % count); };
    auto switchOne = [&] {
        if (random() % 3 == 0) {
            GameObject& object = *objects[pick(objects.size())];
            object.SetActive(!object.ActiveSelf());
        } else {
            Recorder& recorder = *recorders[pick(recorders.size())];
            recorder.SetEnabled(!recorder.Enabled());
        }
    };
    for (int frame = 0; frame < 400; ++frame) {
        const size_t between = frame % 50 == 49 ? 100 : pick(4);
        for (size_t i = 0; i < between; ++i)
            switchOne();
        early.Act = pick(5) == 0 ? std::function<void()>(switchOne) : nullptr;
        scene.RunFrame(0.01f);
        std::vector<std::string> expected;
        for (const char* step : {"update ", "late "}) {
            for (const Recorder* recorder : recorders) {
                if (recorder->Enabled() && recorder->GetGameObject().ActiveInHierarchy())
                    expected.push_back(step + recorder->Label());
            }
        }
        ASSERT_EQ(Steps(), expected) << "frame " << frame;
    }
}

// Runs only in the late update.
class LateOnly : public Component {
public:
    void OnLateUpdate() override { journal.push_back("late only " + Name()); }
};

// A switch of a component that takes no step makes no list again; an object whose first
// component is passive still takes its stepping ones in and out with it, and each walk sees its
// own components come and go.
TEST_F(LifecycleTest, OnlySwitchesOfSteppingComponentsRemakeTheWalksLists) {
    GameObject& mixed = scene.CreateObject("mixed");
    auto& passive = mixed.AddComponent<Passive>();
    auto& stepping = mixed.AddComponent<Recorder>();
    auto& late = mixed.AddComponent<LateOnly>();
    GameObject& quiet = scene.CreateObject("quiet");
    quiet.AddComponent<Passive>();
    scene.Start();
    scene.RunFrame(0.01f);
    Take();
    const std::vector<std::string> all{"update mixed", "late mixed", "late only mixed"};
    const std::vector<std::string> none{};
    struct Case {
        const char* What;
        std::function<void()> Act;
        std::vector<std::string> Expected;
    };
    const Case cases[] = {
        {"passive off", [&] { passive.SetEnabled(false); }, all},
        {"passive-only object away", [&] { quiet.SetActive(false); }, all},
        {"object away", [&] { mixed.SetActive(false); }, none},
        {"passive on while away", [&] { passive.SetEnabled(true); }, none},
        {"object back", [&] { mixed.SetActive(true); }, all},
        {"late only off", [&] { late.SetEnabled(false); }, {"update mixed", "late mixed"}},
        {"stepping off", [&] { stepping.SetEnabled(false); }, none},
        {"late only on", [&] { late.SetEnabled(true); }, {"late only mixed"}},
        {"passive-only object back", [&] { quiet.SetActive(true); }, {"late only mixed"}},
        {"stepping on", [&] { stepping.SetEnabled(true); }, all},
        {"passive-only object destroyed", [&] { scene.Destroy(quiet); }, all},
        {"object destroyed", [&] { scene.Destroy(mixed); }, {"destroy mixed"}},
    };
    for (const Case& c : cases) {
        c.Act();
        scene.RunFrame(0.01f);
        EXPECT_EQ(Steps(), c.Expected) << c.What;
    }
}

// Components made after the step lists take the place a rebuild of the lists would give them:
// execution order first, then scene order (parents before children, siblings in order).
TEST_F(LifecycleTest, ComponentsMadeInPlayStepInSceneOrderWhereverTheyAreMade) {
    GameObject& a = scene.CreateObject("a");
    a.AddComponent<Recorder>();
    GameObject& a1 = scene.CreateObject("a1", &a.GetTransform());
    a1.AddComponent<Recorder>();
    GameObject& a2 = scene.CreateObject("a2", &a.GetTransform());
    a2.AddComponent<Recorder>();
    GameObject& b = scene.CreateObject("b");
    b.AddComponent<Recorder>();
    scene.Start();
    scene.RunFrame(0.01f);
    Take();

    scene.CreateObject("c").AddComponent<Recorder>();
    scene.CreateObject("a1x", &a1.GetTransform()).AddComponent<Recorder>();
    GameObject& a3 = scene.CreateObject("a3", &a.GetTransform());
    a3.AddComponent<Recorder>();
    a3.AddComponent<EarlyRecorder>("early a3");
    a2.AddComponent<Recorder>("a2 again");
    scene.CreateObject("a0", &a.GetTransform()).AddComponent<Recorder>();
    scene.RunFrame(0.01f);
    auto updates = [this] {
        std::vector<std::string> lines = Steps();
        std::erase_if(lines, [](const std::string& l) { return !l.starts_with("update"); });
        return lines;
    };
    const std::vector<std::string> expected{
        "update early a3", "update a",  "update a1", "update a1x", "update a2",
        "update a2 again", "update a3", "update a0", "update b",   "update c"};
    EXPECT_EQ(updates(), expected);

    // A move rebuilds the lists from a walk: the same order.
    b.GetTransform().SetSiblingIndex(b.GetTransform().GetSiblingIndex());
    scene.RunFrame(0.01f);
    EXPECT_EQ(updates(), expected);
}

TEST_F(LifecycleTest, QuitReachesEveryStartedComponentOnce) {
    scene.CreateObject("a").AddComponent<Recorder>();
    scene.CreateObject("b").AddComponent<Recorder>();
    scene.Start();
    Take();
    scene.Quit();
    scene.Quit();
    EXPECT_EQ(Take(), (std::vector<std::string>{"quit a", "quit b"}));
}

class Mover : public Component {
public:
    void OnCreate() override { Target->SetParent(NewParent); }
    Transform* Target = nullptr;
    Transform* NewParent = nullptr;
};

TEST_F(LifecycleTest, ReparentingDuringAHierarchyWalkFailsAndSaysToDefer) {
    GameObject& holder = scene.CreateObject("holder");
    GameObject& a = scene.CreateObject("a");
    GameObject& b = scene.CreateObject("b");
    holder.SetActive(false);
    Mover& mover = scene.CreateObject("mover", &holder.GetTransform()).AddComponent<Mover>();
    mover.Target = &a.GetTransform();
    mover.NewParent = &b.GetTransform();
    // Activation walks the subtree and runs OnCreate inside the walk.
    try {
        holder.SetActive(true);
        FAIL() << "re-parenting inside the walk should fail";
    } catch (const std::logic_error& error) {
        EXPECT_NE(std::string(error.what()).find("defer"), std::string::npos) << error.what();
    }
    EXPECT_EQ(a.GetTransform().Parent(), nullptr);
    // Outside a walk the same move works, and a cycle is refused.
    a.GetTransform().SetParent(&b.GetTransform());
    EXPECT_EQ(a.GetTransform().Parent(), &b.GetTransform());
    EXPECT_THROW(b.GetTransform().SetParent(&a.GetTransform()), std::logic_error);
}

// Pointers found by a walk of the hierarchy stay good while the version stands still, so it
// must move with every change that can free or move one, and with nothing that happens in
// every frame of play (pooled objects coming and going, colliders switched on and off).
TEST_F(LifecycleTest, TheHierarchyVersionMovesWithItsMakeUpAndNotWithActivity) {
    GameObject& a = scene.CreateObject("a");
    GameObject& b = scene.CreateObject("b");
    Passive& passive = b.AddComponent<Passive>();
    scene.Start();
    auto moves = [&](auto change) {
        const uint64_t before = scene.HierarchyVersion();
        change();
        scene.RunFrame(0.01f);
        return scene.HierarchyVersion() != before;
    };
    EXPECT_FALSE(moves([&] { b.SetActive(false); }));
    EXPECT_FALSE(moves([&] { b.SetActive(true); }));
    EXPECT_FALSE(moves([&] { passive.SetEnabled(false); }));
    EXPECT_FALSE(moves([] {}));
    EXPECT_TRUE(moves([&] { scene.CreateObject("c", &a.GetTransform()); }));
    EXPECT_TRUE(moves([&] { a.AddComponent<Passive>(); }));
    EXPECT_TRUE(moves([&] { b.GetTransform().SetParent(&a.GetTransform()); }));
    EXPECT_TRUE(moves([&] { b.GetTransform().SetSiblingIndex(0); }));
    EXPECT_TRUE(moves([&] { scene.Destroy(passive); }));
    EXPECT_TRUE(moves([&] { scene.Destroy(b); }));
}

}  // namespace
}  // namespace crumb
