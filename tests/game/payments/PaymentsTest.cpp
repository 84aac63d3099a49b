// Paying by repeating calls faster than the frame: the rate holds at any frame rate, and no
// good is lost on the way however small the pool it travels through.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/physics/Collider.hpp"
#include "game/expansion/Constraction.hpp"
#include "game/production/BuildPoint.hpp"
#include "tests/game/production/ProductionTestSupport.hpp"

namespace {

using production_test::PoolJson;
using production_test::ProductionTest;

constexpr float FrameRates[] = {30, 60, 144};

class PaymentsTest : public ProductionTest {
protected:
    // A run on a fresh data folder: the last case's built slot is not loaded as built.
    void LoadFresh(const std::string& json) {
        scene.reset();
        production_test::fs::remove_all(folder / "data");
        production_test::fs::create_directories(folder / "data");
        Load(json);
    }
    float Now() const { return scene->GetTime().Now(); }
    void Frame(float fps) { crumb::test::RunFrames(*scene, 1, 1.0f / fps); }
};

TEST_F(PaymentsTest, ASiteOf150LogsTakesOneAndAHalfSecondsAtAnyFrameRate) {
    WriteTemplate("Builds/Constraction", R"({"objects": [{"name": "Constraction", "components": [
        {"type": "BoxCollider", "fields": {"Size": [2, 1, 2]}}, {"type": "Constraction"}],
      "children": [{"name": "Count", "components": [{"type": "TextLabel"}]}]}]})");
    WriteTemplate("Builds/House", R"({"objects": [{"name": "House"}]})");
    const std::string slot = R"({"name": "Map", "components": [{"type": "GroundController"}],
      "children": [{"name": "Slot", "transform": {"position": [10, 0.5, 0]}, "components": [
        {"type": "BuildPoint", "fields": {"type": "CONSTRACTION", "prefab": "Builds/House",
                                          "amount": 150}}]}]})";
    for (const float fps : FrameRates) {
        SCOPED_TRACE(fps);
        LoadFresh(Farm(slot));
        Give("Wood", 200);
        Constraction& site = Get<Constraction>("Map/Slot/Constraction");
        crumb::Collision touch;
        touch.ThisCollider = site.GetGameObject().GetComponent<crumb::BoxCollider>();
        touch.Other = Object("Player").GetComponent<crumb::CapsuleCollider>();
        site.OnCollisionEnter(touch);

        // A log at the touch and one every 0.01 s after it; the 150th leaves at 1.49 s.
        const float touched = Now();
        float elapsed = 0;
        while (Held("Wood") > 50 && elapsed < 3) {
            Frame(fps);
            elapsed = Now() - touched;
            const int due = std::min(150, static_cast<int>(std::floor(elapsed / 0.01f)) + 1);
            ASSERT_NEAR(200 - Held("Wood"), due, 1) << "at " << elapsed << " s";
        }
        EXPECT_GE(elapsed, 1.49f - 1e-4f);
        EXPECT_LE(elapsed, 1.49f + 1 / fps + 1e-4f);
        Run(1.0f);
        EXPECT_EQ(Held("Wood"), 50) << "the paid site takes no more";
    }
}

TEST_F(PaymentsTest, EveryCoinOfSelling100LoavesThroughAPoolOf16IsCounted) {
    const std::string stall = production_test::StallJson(R"({"Name": "Bread", "Coin": 10})");
    for (const float fps : FrameRates) {
        SCOPED_TRACE(fps);
        LoadFresh(Farm(stall, StandardPools(16) + ", " + PoolJson("BreadPay", "Pickups/Paid", 8)));
        Give("Bread", 100);
        Object("Player").GetTransform().SetPosition({13, 0, 0});  // on the selling spot
        for (float t = 0; t < 1.5f; t += 1 / fps)
            Frame(fps);
        EXPECT_EQ(Held("Bread"), 0);
        EXPECT_LT(Held("Coin"), 1000) << "coins are still falling and flying";
        for (float t = 0; t < 4; t += 1 / fps)
            Frame(fps);
        EXPECT_EQ(Held("Coin"), 1000);
    }
}

}  // namespace
