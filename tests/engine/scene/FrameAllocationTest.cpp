// The frame's own bookkeeping allocates nothing in steady play: components that wait to start on
// inactive objects (every pooled object does, for the whole run), and objects destroyed one a
// frame. It counts through tests/support/CountingNew.cpp, so it stands alone.

#include <gtest/gtest.h>

#include <vector>

#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"
#include "tests/support/CountingNew.hpp"
#include "tests/support/FrameLoops.hpp"

namespace crumb {
namespace {

class Starter : public Component {
public:
    void OnStart() override { ++Starts; }
    void OnUpdate() override {}
    int Starts = 0;
};

TEST(FrameAllocationTest, WaitingStartsAndDestroysAllocateNothingOnceWarm) {
    Scene scene;
    std::vector<GameObject*> waiting;
    for (int i = 0; i < 50; ++i) {
        GameObject& object = scene.CreateObject("waiting");
        object.AddComponent<Starter>();
        object.SetActive(false);
        waiting.push_back(&object);
    }
    // Warm up: the lists behind destroying grow to what 40 destroys need, as the first minutes
    // of play would make them.
    for (int i = 0; i < 40; ++i)
        scene.Destroy(scene.CreateObject("warm-up"));
    test::RunFrames(scene, 1);
    std::vector<GameObject*> doomed;
    for (int i = 0; i < 20; ++i) {
        doomed.push_back(&scene.CreateObject("doomed"));
        doomed.back()->AddComponent<Starter>();
    }
    scene.Start();
    scene.Destroy(*doomed[0]);
    scene.Destroy(*doomed[1]);
    test::RunFrames(scene, 3);

    const size_t before = test::HeapAllocations();
    for (int i = 2; i < 20; ++i) {
        scene.Destroy(*doomed[i]);
        test::RunFrames(scene, 1);
    }
    EXPECT_EQ(test::HeapAllocations() - before, 0u);

    // The waiting ones still start as soon as they are active.
    waiting[7]->SetActive(true);
    test::RunFrames(scene, 1);
    EXPECT_EQ(waiting[7]->GetComponent<Starter>()->Starts, 1);
    EXPECT_EQ(waiting[8]->GetComponent<Starter>()->Starts, 0);
}

}  // namespace
}  // namespace crumb
