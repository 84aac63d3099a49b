// Paying while standing: frames of the farm at 60 a second while a body of the player rests on
// a block that takes the player's goods, physics at its fixed step.
//
// - Land: a plot priced 1,000 takes one coin of the player's 1,000 every 0.001 s (about 17 a
//   frame): the inventory, the coin panel and the plot's price label change with each coin.
// - Construction: a site takes one log every 0.01 s, and each log flies from the wood panel to
//   the site (a pool hand-out and a tween each), the site's counter following as they land.
//
// Each run first pays for one second (warm-up: lists and pools reach their size), then times
// whole frames. Before the price runs out the benchmark gives the player its goods back and the
// block its price, so that every timed frame is a paying frame and the opening never starts.
// `/0` is the same farm with the body resting beside the block: the frame without payments.
// The counters give the goods paid and the heap allocations per timed frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <string_view>
#include <type_traits>

#include "bench/support/BenchFarm.hpp"
#include "game/expansion/Constraction.hpp"
#include "game/expansion/Land.hpp"
#include "game/items/Inventory.hpp"
#include "game/player/PlayerController.hpp"
#include "game/production/BuildPoint.hpp"
#include "game/production/SellPoint.hpp"
#include "tests/support/CountingNew.hpp"
#include "tests/support/FarmJson.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using crumb::test::PanelJson;
using crumb::test::PoolJson;

constexpr float FrameTime = 1.0f / 60;
constexpr int WarmUpFrames = 60;
constexpr int Held = 1000;

// A pickup that falls and flies to its panel, and a paid good's plain visual.
std::string PickupJson(const std::string& item) {
    return R"({"objects": [{"name": ")" + item + R"(", "components": [
        {"type": "Rigidbody"}, {"type": "SphereCollider", "fields": {"Radius": 0.1}},
        {"type": "Item", "fields": {"itemName": ")" +
           item + R"(", "Kinematic": false}}]}]})";
}
const char* const PaidJson = R"({"objects": [{"name": "Paid", "children": [{"name": "Model"}]}]})";

struct Pool {
    const char* Tag;  // also its template's name below "Pickups/"
    int Size;
};
// The pools of the game's main scene, effects aside, and the stall's coins and paid bread.
constexpr Pool Pools[] = {{"Chocolate", 16}, {"Wood", 24},    {"Wheat", 40},
                          {"CoinPay", 16},   {"WoodPay", 16}, {"ChocolatePay", 8},
                          {"WheatPay", 8},   {"Coin", 16},    {"BreadPay", 8}};

// The HUD's panels and the pools of the game's main scene.
std::string PaymentFarm(const std::string& extra) {
    std::string panels;
    for (const char* name :
         {"CoinPanel", "WoodPanel", "ChocolatePanel", "WheatPanel", "BreadPanel", "LandPanel"})
        panels += (panels.empty() ? "" : ", ") + PanelJson(name);
    std::string pools;
    for (const Pool& pool : Pools)
        pools += (pools.empty() ? "" : ", ") +
                 PoolJson(pool.Tag, std::string("Pickups/") + pool.Tag, pool.Size);
    return crumb::test::FarmJson(panels, pools, extra);
}

// A dynamic body of the player falling to the ground at `x`, onto a block if there is one.
std::string PusherJson(int x) {
    return R"({"name": "Pusher", "tag": "Player", "transform": {"position": [)" +
           std::to_string(x) + R"(, 1.5, 0]}, "components": [
        {"type": "Rigidbody"}, {"type": "SphereCollider", "fields": {"Radius": 0.3}}]})";
}

std::string PlotJson() {
    return R"({"name": "Map", "components": [{"type": "GroundController"}], "children": [
      {"name": "Plot", "transform": {"position": [10, 0.5, 0]}, "components": [
        {"type": "BoxCollider", "fields": {"Size": [2, 1, 2]}},
        {"type": "Land", "fields": {"amount": 1000}}],
       "children": [
        {"name": "HUD", "components": [{"type": "Canvas"}], "children": [
          {"name": "Price", "components": [{"type": "Popup"}, {"type": "TextLabel"}]}]},
        {"name": "Ground", "active": false, "transform": {"scale": [0, 0, 0]}},
        {"name": "Props", "active": false}]}]})";
}

const char* const SiteJson = R"({"objects": [{"name": "Constraction", "components": [
    {"type": "BoxCollider", "fields": {"Size": [2, 1, 2]}}, {"type": "Constraction"}],
  "children": [{"name": "Count", "components": [{"type": "TextLabel"}]}]}]})";

std::string SlotJson() {
    return R"({"name": "Map", "components": [{"type": "GroundController"}], "children": [
      {"name": "Slot", "transform": {"position": [10, 0.5, 0]}, "components": [
        {"type": "BuildPoint", "fields": {"type": "CONSTRACTION", "prefab": "Builds/House", "amount": 1000}}]}]})";
}

// Sets a field the scene set-up gives a component, as the scene loader does.
template <class C>
void SetField(C& component, std::string_view name, int value) {
    auto set = [&](std::string_view field, auto& slot) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(slot)>, int>)
            if (field == name) slot = value;
    };
    component.Reflect(set);
}

class PaymentRun {
public:
    enum class Place { Land, Construction, Stall };

    PaymentRun(Place place, bool paying) : place(place) {
        for (const Pool& pool : Pools) {
            const std::string tag = pool.Tag;
            farm.WriteTemplate("Pickups/" + tag, tag.ends_with("Pay") ? PaidJson : PickupJson(tag));
        }
        farm.WriteTemplate("Builds/Constraction", SiteJson);
        farm.WriteTemplate("Builds/House", R"({"objects": [{"name": "House"}]})");
        scene = &farm.Load(PaymentFarm(PlaceJson() + ", " + PusherJson(paying ? PayingAt() : -10)));
        inventory = PlayerController::Instance()->Inventory();
        scene->RunFrame(FrameTime);  // first steps, then the goods
        Refill();
        for (int i = 0; i < WarmUpFrames; ++i)
            Frame();
    }

    // One frame; its wall-clock seconds.
    double Frame() {
        if (Left() < 40) Refill();
        const size_t allocationsBefore = crumb::test::HeapAllocations();
        const int heldBefore = HeldGoods();
        const Clock::time_point start = Clock::now();
        scene->RunFrame(FrameTime);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        allocations += crumb::test::HeapAllocations() - allocationsBefore;
        paid += heldBefore - HeldGoods();
        return seconds;
    }

    // From now on, what frames pay and allocate.
    void ResetCounts() {
        allocations = 0;
        paid = 0;
    }
    size_t Allocations() const { return allocations; }
    int Paid() const { return paid; }

private:
    std::string PlaceJson() const {
        switch (place) {
            case Place::Land:
                return PlotJson();
            case Place::Construction:
                return SlotJson();
            case Place::Stall:
                return crumb::test::StallJson(R"({"Name": "Bread", "Coin": 10})");
        }
        return "";
    }
    // On the block, or on the stall's selling spot.
    int PayingAt() const { return place == Place::Stall ? 14 : 10; }
    // What the player pays with.
    const char* Good() const {
        switch (place) {
            case Place::Land:
                return "Coin";
            case Place::Construction:
                return "Wood";
            case Place::Stall:
                return "Bread";
        }
        return "";
    }
    int HeldGoods() const { return inventory->FindItem(Good()).Amount; }
    // What is left to pay, or to sell.
    int Left() const {
        switch (place) {
            case Place::Land:
                return scene->Find("Map/Plot")->GetComponent<Land>()->Amount();
            case Place::Construction:
                return Site() ? Site()->Amount() : 0;
            case Place::Stall:
                return HeldGoods();
        }
        return 0;
    }
    Constraction* Site() const {
        crumb::GameObject* site = scene->Find("Map/Slot/Constraction");
        return site ? site->GetComponent<Constraction>() : nullptr;
    }
    void Refill() {
        inventory->FindItem(Good()).Amount = Held;
        if (place == Place::Land)
            SetField(*scene->Find("Map/Plot")->GetComponent<Land>(), "amount", Held);
        else if (Constraction* site = Site())
            site->amount = Held;
    }

    Place place;
    crumb::bench::BenchFarm farm;
    crumb::Scene* scene = nullptr;
    Inventory* inventory = nullptr;
    size_t allocations = 0;
    int paid = 0;
};

void RunPayments(benchmark::State& state, PaymentRun::Place place, float interval) {
    const bool paying = state.range(0) != 0;
    PaymentRun run(place, paying);
    run.ResetCounts();
    int frames = 0;
    for (auto _ : state) {
        state.SetIterationTime(run.Frame());
        ++frames;
    }
    const double rate = static_cast<double>(run.Paid()) / frames / (FrameTime / interval);
    if (paying && (rate < 0.98 || rate > 1.02))
        state.SkipWithError("the block took its goods at other than its rate");
    state.counters["paid/frame"] = static_cast<double>(run.Paid()) / frames;
    state.counters["allocs/frame"] = static_cast<double>(run.Allocations()) / frames;
}

void BM_LandPaymentFrame(benchmark::State& state) {
    RunPayments(state, PaymentRun::Place::Land, Land::PayInterval);
}
void BM_ConstructionPaymentFrame(benchmark::State& state) {
    RunPayments(state, PaymentRun::Place::Construction, Constraction::PayInterval);
}
void BM_SellingFrame(benchmark::State& state) {
    RunPayments(state, PaymentRun::Place::Stall, SellPoint::SellInterval);
}
// Five minutes of game time a run: the game clock is a float, and over hours its steps grow
// coarse enough to change how many 0.001 s intervals a frame holds.
constexpr int Frames = 5 * 60 * 60;
BENCHMARK(BM_LandPaymentFrame)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(Frames)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConstructionPaymentFrame)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(Frames)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SellingFrame)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(Frames)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
