// The frame's own bookkeeping allocates nothing in steady play: components that wait to start on
// inactive objects (every pooled object does, for the whole run), and objects destroyed one a
// frame. It counts through tests/support/CountingNew.cpp, so it stands alone.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/scene/GameObject.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/SmallBlocks.hpp"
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

TEST(FrameAllocationTest, SmallBlocksHandOutWhatWasGivenBackForItsSizeOnly) {
    void* a = SmallBlocks::Allocate(40);
    void* b = SmallBlocks::Allocate(48);  // the same 16-byte step as 40
    SmallBlocks::Free(a, 40);
    SmallBlocks::Free(b, 48);
    void* other = SmallBlocks::Allocate(100);  // may take a new chunk
    const size_t before = test::HeapAllocations();
    EXPECT_NE(other, a);
    EXPECT_NE(other, b);
    EXPECT_EQ(SmallBlocks::Allocate(33), b);  // the last given back of its size comes first
    EXPECT_EQ(SmallBlocks::Allocate(48), a);
    // Blocks of a size are handed out apart, never overlapping.
    EXPECT_GE(std::abs(static_cast<char*>(a) - static_cast<char*>(b)), 48);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(other) % SmallBlocks::Step, 0u);
    SmallBlocks::Free(a, 48);
    SmallBlocks::Free(b, 33);
    SmallBlocks::Free(other, 100);
    EXPECT_EQ(test::HeapAllocations() - before, 0u);

    // Larger blocks come one by one from the heap and are kept too; the largest kept size, not
    // beyond.
    for (size_t size : {SmallBlocks::Largest + 1, SmallBlocks::LargestKept}) {
        SCOPED_TRACE(size);
        void* large = SmallBlocks::Allocate(size);
        SmallBlocks::Free(large, size);
        const size_t start = test::HeapAllocations();
        void* again = SmallBlocks::Allocate(size);
        EXPECT_EQ(again, large);
        EXPECT_EQ(test::HeapAllocations() - start, 0u);
        SmallBlocks::Free(again, size);
    }
    const size_t start = test::HeapAllocations();
    for (int i = 0; i < 2; ++i)
        SmallBlocks::Free(SmallBlocks::Allocate(SmallBlocks::LargestKept + 1),
                          SmallBlocks::LargestKept + 1);
    EXPECT_EQ(test::HeapAllocations() - start, 2u);
}

// What a copy of a template leaves when destroyed serves the next copy: the objects' component
// and child lists, the components, the names they register methods under, their delayed calls,
// their timed sequences and the handlers they add to an event.
TEST(FrameAllocationTest, ObjectsMadeAndDestroyedAgainAllocateNothingOnceWarm) {
    static Event<> bell;
    struct Caller : Component {
        void OnCreate() override {
            RegisterMethod("RingTheBellAfterAWhile", &Caller::Ring);
            Invoke("RingTheBellAfterAWhile", 0.02f);  // due within the cycle
            StartSequence(Wait());
            bell += Event<>::Handler::Bind(this, &Caller::Ring);
        }
        void Ring() {}
        Sequence Wait() {
            co_await NextFrame();
            co_await WaitSeconds(10);  // still waiting when the object goes
        }
    };
    Scene scene;
    auto cycle = [&] {
        GameObject& root = scene.CreateObject("Root");
        for (int k = 0; k < 6; ++k) {
            GameObject& child = scene.CreateObject("Child", &root.GetTransform());
            child.AddComponent<Starter>();
            child.AddComponent<Caller>();
        }
        test::RunFrames(scene, 1);
        scene.Destroy(root);
        test::RunFrames(scene, 1);
        bell.Raise();  // drops the handlers of the destroyed
    };
    EXPECT_EQ(test::AllocationsOnceWarm(cycle, 3, 20), 0u);
}

// The first lookup of a component type (the first oven built, long into play) learns the answers
// for that type in a table of recycled memory, sized for every type numbered so far.
TEST(FrameAllocationTest, TheFirstLookupOfATypeTakesItsTableFromRecycledMemory) {
    struct NeverAskedAbout : Component {};
    Scene scene;
    GameObject& object = scene.CreateObject("Object");
    object.AddComponent<Starter>();
    // The table's size in use, as every size near it is in a game by the end of start-up.
    const size_t tableSize = detail::ComponentTypesNumbered();
    SmallBlocks::Free(SmallBlocks::Allocate(tableSize), tableSize);
    SmallBlocks::GrowAhead();
    const size_t blocks = SmallBlocks::BlocksInUse();
    const size_t before = test::HeapAllocations();
    EXPECT_EQ(object.GetComponent<NeverAskedAbout>(), nullptr);
    EXPECT_EQ(test::HeapAllocations() - before, 0u);
    EXPECT_EQ(SmallBlocks::BlocksInUse(), blocks + 1);
    EXPECT_EQ(object.GetComponent<NeverAskedAbout>(), nullptr);  // the answer, as learnt
    EXPECT_EQ(SmallBlocks::BlocksInUse(), blocks + 1);
}

// Play that goes a little past the start's high-water marks, or grows a list to the next size,
// takes memory made ahead rather than new chunks. Sizes no other test here uses: 496 bytes (32
// to a chunk) and 2 KiB.
TEST(FrameAllocationTest, GrowingAheadCoversPlayAPastTheHighWaterMark) {
    constexpr size_t Small = 496;
    constexpr size_t Large = 2 * 1024;
    std::vector<void*> small, large;
    small.reserve(96);
    large.reserve(8);
    // A whole chunk in use: the next block of the size would take a new one.
    for (int i = 0; i < 32; ++i)
        small.push_back(SmallBlocks::Allocate(Small));
    for (int i = 0; i < 4; ++i)
        large.push_back(SmallBlocks::Allocate(Large));
    SmallBlocks::GrowAhead(50);
    const size_t before = test::HeapAllocations();
    for (int i = 0; i < 16; ++i)
        small.push_back(SmallBlocks::Allocate(Small));
    for (int i = 0; i < 2; ++i)
        large.push_back(SmallBlocks::Allocate(Large));
    void* doubled = SmallBlocks::Allocate(2 * Small);  // a list of Small outgrowing its block
    void* doubledLarge = SmallBlocks::Allocate(2 * Large);
    EXPECT_EQ(test::HeapAllocations() - before, 0u);
    // Past what was made ahead (at least two chunks' worth of each size), the lists grow again
    // as before.
    for (int i = 0; i < 3 * 16 * 1024 / static_cast<int>(Small); ++i)
        small.push_back(SmallBlocks::Allocate(Small));
    EXPECT_GT(test::HeapAllocations() - before, 0u);
    for (void* block : small)
        SmallBlocks::Free(block, Small);
    for (void* block : large)
        SmallBlocks::Free(block, Large);
    SmallBlocks::Free(doubled, 2 * Small);
    SmallBlocks::Free(doubledLarge, 2 * Large);
}

// Two kinds of records of one block size set aside apart (a body's and a shape's, say) both find
// their blocks, and growing ahead keeps its margin beyond them. A size no other test here uses:
// 1,008 bytes, 16 to a chunk.
TEST(FrameAllocationTest, ReservesOfOneSizeAddUpAndGrowingAheadComesOnTop) {
    constexpr size_t Size = 1000;
    constexpr size_t PerChunk = 16;
    std::vector<void*> blocks;
    blocks.reserve(200);
    SmallBlocks::Reserve(Size, 5 * PerChunk);
    SmallBlocks::Reserve(Size, 5 * PerChunk);
    SmallBlocks::GrowAhead();
    const size_t before = test::HeapAllocations();
    // Both reserves, and the two chunks' worth growing ahead keeps for any size in use.
    for (size_t i = 0; i < 12 * PerChunk; ++i)
        blocks.push_back(SmallBlocks::Allocate(Size));
    EXPECT_EQ(test::HeapAllocations() - before, 0u);
    for (void* block : blocks)
        SmallBlocks::Free(block, Size);
}

}  // namespace
}  // namespace crumb
