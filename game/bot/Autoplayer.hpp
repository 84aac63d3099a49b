#pragma once
// The autoplay bot: plays the farm to the end as a player would, from a new save or any saved
// state. It reads the scene to decide (plots, sites, slots, ovens, stalls, trees, fields, what
// the player holds) and acts only through input: it steers the on-screen joystick and presses
// buttons a player could press at that moment. A planner picks the next goal a few times a
// second (gather what the next purchase needs, sell, buy a plot, pay a site, cook, upgrade),
// a navigator walks there around obstacles, and every milestone is narrated with its game time.
//
// Done means: every plot open, every slot built, no oven left to upgrade, and bread of every
// recipe sold. Without progress for `stuckLimit` seconds of game time it gives up as stuck.
// Given a time to play until, the bot that is done goes on as a player with a finished farm
// does, round after round: it gathers, bakes every recipe and sells the bread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Math.hpp"
#include "engine/scene/Object.hpp"
#include "engine/scene/SmallBlocks.hpp"
#include "game/bot/NavGrid.hpp"
#include "game/bot/Navigator.hpp"

namespace crumb {
class Button;
class Component;
class Input;
class Scene;
class Transform;
}  // namespace crumb

class BuildPoint;
class Constraction;
class CookItem;
class FarmlandController;
class Inventory;
class Land;
class Oven;
class PlayerController;
class SellPoint;
class ShakeTree;
class Tree;
class UpgradeItem;

class Autoplayer {
public:
    static constexpr float PlanInterval = 0.25f;
    static constexpr double DefaultStuckLimit = 120.0;
    static constexpr float CellSize = 0.5f;
    static constexpr float Clearance = 0.5f;  // the player's radius and a little room

    struct Milestone {
        crumb::PooledString Name;
        double Time = 0;
    };

    // Hooks into the scene's input until destroyed; the scene must be loaded and outlive it.
    explicit Autoplayer(crumb::Scene& scene, double stuckLimit = DefaultStuckLimit);
    ~Autoplayer();
    Autoplayer(const Autoplayer&) = delete;
    Autoplayer& operator=(const Autoplayer&) = delete;

    // Quits the scene at the end of the frame in which the bot finishes or gets stuck.
    void SetQuitWhenDone(bool value) { quitWhenDone = value; }
    // Once finished, plays on until this game time (a run of fixed length, a soak), as long as
    // there is a recipe to bake and a stall to sell at; stuck still ends it.
    void SetPlayOnUntil(double time) { playOnUntil = time; }

    // The goals are met (it may play on).
    bool Finished() const { return finished; }
    bool Stuck() const { return stuck; }
    bool PlayingOn() const { return playingOn; }
    bool Done() const { return stuck || (finished && !playingOn); }
    // Rounds played on to their end, each with bread of every recipe baked and sold again.
    int RoundsPlayedOn() const { return round > 0 ? round - 1 : 0; }
    const crumb::PooledVector<Milestone>& Milestones() const { return milestones; }
    // Buttons the bot has pressed so far.
    int ButtonsPressed() const { return presses; }
    // What the bot is about, for the narration and for tests ("sell", "buy Meadow", ...).
    std::string CurrentGoal() const;

private:
    enum class Task { None, Shake, Chop, Cut, Sell, PayLand, PaySite, Cook, Upgrade };
    enum class Phase { Walk, Work };
    struct Goal {
        Task Kind = Task::None;
        crumb::Ref<crumb::Component> Target;
        crumb::Ref<CookItem> Recipe;
        crumb::Vector2 Point;
        float Radius = 0.5f;
    };
    struct Cooldown {
        crumb::Handle Target;
        double Until = 0;
    };
    struct BreadRecord {
        crumb::PooledString Name;
        int Held = 0;
        bool Sold = false;
        int SoldInRound = 0;
    };
    struct SlotRecord {
        crumb::Ref<BuildPoint> Slot;
        int Kind = 0;
    };

    void Frame();
    void EndOfFrame();
    void Plan();
    void Survey();
    // A component of a type the survey sorts, found by the last walk of the hierarchy.
    struct Sighting {
        enum class Kind { None, Land, Site, Slot, Recipe, Upgrade, Stall, ShakeTree, Tree, Field };
        crumb::Component* Target = nullptr;
        Kind Type = Kind::None;
        bool IsOven = false;
    };
    void SurveyBelow(const crumb::Transform& at);
    Sighting KindOf(const crumb::Component& c);
    static Sighting::Kind Classify(const crumb::Component& c);
    static bool InSight(const Sighting& seen);
    void Sort(const Sighting& seen);
    void CheckProgress();
    void NoteMilestones();
    bool GoalsMet() const;
    void Finish(bool asStuck);
    void StartPlayingOn();
    void NoteRound();
    // A bread still to be sold: once before the end, then once in every round played on.
    bool Wanted(const BreadRecord& bread) const;

    void ChooseGoal();
    bool ChooseSpending();
    bool ChooseCooking();
    bool ChooseSelling();
    bool ChooseGathering();
    bool GatherGood(const std::string& good);
    bool GatherCoins();
    bool GatherWood();
    void Start(Task kind, crumb::Component& target, crumb::Vector2 point, float radius);
    void Abandon();
    void Complete();
    bool CoolingDown(const crumb::Component& target) const;
    bool Route();

    crumb::Vector2 Act();
    crumb::Vector2 Work();
    crumb::Vector2 WorkShake(ShakeTree& tree);
    crumb::Vector2 WorkChop(Tree& tree);
    crumb::Vector2 WorkCut(FarmlandController& field);
    crumb::Vector2 WorkSell(SellPoint& stall);
    crumb::Vector2 WorkPay(crumb::Component& target, bool paid, const char* good);
    crumb::Vector2 WorkCook(Oven& oven);
    crumb::Vector2 WorkUpgrade(Oven& oven);
    // Opens the oven's menu; true once it is open.
    bool OpenMenu(Oven& oven);
    void CloseStrayMenus();
    crumb::Vector2 Towards(crumb::Vector2 point, float strength) const;
    bool Press(crumb::Button* button);
    bool OnScreen(const crumb::Button& button) const;

    int Held(std::string_view good) const;
    int SellableValue() const;
    int Price(const SellPoint& stall, std::string_view good) const;
    // The cheapest purchase on offer in coins (a plot whose price shows, an oven upgrade); 0 for
    // none.
    int CoinsWanted() const;
    bool GatherFor(const CookItem& recipe);
    bool CanCook(const CookItem& recipe) const;
    BreadRecord* Bread(std::string_view name);
    crumb::Vector2 PlayerPoint() const;
    double Now() const;
    void Say(std::string_view text) const;

    crumb::Scene& scene;
    crumb::Input& input;
    int sourceId = 0;
    std::shared_ptr<Autoplayer*> self;
    double stuckLimit;
    bool quitWhenDone = false;
    bool finished = false;
    bool stuck = false;
    double playOnUntil = 0;
    bool playingOn = false;
    int round = 0;  // of playing on, from 1

    NavGrid grid;
    Navigator navigator;
    Goal goal;
    Phase phase = Phase::Walk;
    double phaseStart = 0;
    double nextPlan = 0;
    int replans = 0;
    // Work state of the running goal.
    bool started = false;
    double lastPress = -1;
    int presses = 0;
    double swingTime = 0;
    float swing = 1;
    std::vector<crumb::Vector2> rows;
    size_t nextRow = 0;
    int passes = 0;
    int owed = 0;  // of the site being paid, when the goal began
    int woodAtStart = 0;
    double leaveTime = -1;  // the work is over and the player steps away from the spot

    // What the last survey found; raw pointers live until the end of the plan tick.
    PlayerController* player = nullptr;
    Inventory* inventory = nullptr;
    std::vector<Land*> lands;
    std::vector<Constraction*> sites;
    std::vector<BuildPoint*> slots;
    std::vector<Oven*> ovens;
    std::vector<CookItem*> recipes;
    std::vector<UpgradeItem*> upgrades;
    std::vector<SellPoint*> stalls;
    std::vector<ShakeTree*> shakeTrees;
    std::vector<Tree*> trees;
    std::vector<FarmlandController*> fields;
    // What the last walk of the hierarchy found, and the hierarchy's version it was taken at.
    std::vector<Sighting> sightings;
    std::vector<std::optional<Sighting>> kinds;  // by component type number
    std::optional<uint64_t> surveyedVersion;

    std::vector<Cooldown> cooldowns;
    // What the milestones are noted from, and the notes: from the scene's small blocks, as
    // plots opened in play bring slots, recipes and milestones of their own.
    crumb::PooledVector<BreadRecord> breads;
    crumb::PooledVector<SlotRecord> slotKinds;
    crumb::PooledVector<crumb::Handle> openLands;
    crumb::PooledVector<Milestone> milestones;
    bool startSeen = false;
    uint64_t fingerprint = 0;
    double lastProgress = 0;
};
