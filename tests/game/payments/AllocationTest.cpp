// Paying at a thousand coins a second, and selling with coins thrown out of a pool, allocate
// nothing once they have run for a second: the counts, panels, labels, pool hand-outs and
// flights reuse what the first second made. It counts through tests/support/CountingNew.cpp,
// so it stands alone.

#include <gtest/gtest.h>

#include <string>

#include "engine/physics/Collider.hpp"
#include "game/expansion/Land.hpp"
#include "tests/game/production/ProductionTestSupport.hpp"
#include "tests/support/CountingNew.hpp"

namespace {

using production_test::ProductionTest;

class AllocationTest : public ProductionTest {
protected:
    // Heap allocations of `frames` frames.
    size_t AllocationsOf(int frames) {
        const size_t before = crumb::test::HeapAllocations();
        Frames(frames);
        return crumb::test::HeapAllocations() - before;
    }
};

TEST_F(AllocationTest, PayingForALandPlotAllocatesNothingAfterTheFirstSecond) {
    Load(Farm(R"({"name": "Plot", "transform": {"position": [10, 0.5, 0]}, "components": [
        {"type": "BoxCollider", "fields": {"Size": [2, 1, 2]}},
        {"type": "Land", "fields": {"amount": 10000}}],
      "children": [
        {"name": "HUD", "components": [{"type": "Canvas"}], "children": [
          {"name": "Price", "components": [{"type": "Popup"}, {"type": "TextLabel"}]}]},
        {"name": "Ground", "active": false}, {"name": "Props", "active": false}]})"));
    Give("Coin", 10000);
    crumb::Collision touch;
    touch.ThisCollider = Object("Plot").GetComponent<crumb::BoxCollider>();
    touch.Other = Object("Player").GetComponent<crumb::CapsuleCollider>();
    Get<Land>("Plot").OnCollisionEnter(touch);
    Frames(60);
    EXPECT_EQ(AllocationsOf(240), 0u);
    EXPECT_NEAR(Held("Coin"), 10000 - 5000, 1) << "a coin every 0.001 s for 5 s";
}

TEST_F(AllocationTest, SellingAllocatesNothingAfterTheFirstSecond) {
    Load(Farm(production_test::StallJson(R"({"Name": "Bread", "Coin": 10})"),
              StandardPools(16) + ", " + production_test::PoolJson("BreadPay", "Pickups/Paid", 8)));
    Give("Bread", 500);
    Put({13, 0, 0});  // on the selling spot
    Frames(60);
    EXPECT_EQ(AllocationsOf(240), 0u);
    EXPECT_GT(Held("Coin"), 0);
}

}  // namespace
