#include "game/bot/Autoplayer.hpp"

#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "engine/camera/Camera.hpp"
#include "engine/input/Input.hpp"
#include "engine/physics/Collider.hpp"
#include "engine/scene/Log.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/Canvas.hpp"
#include "game/expansion/Constraction.hpp"
#include "game/expansion/Land.hpp"
#include "game/gathering/FarmlandController.hpp"
#include "game/gathering/Plant.hpp"
#include "game/gathering/ShakeTree.hpp"
#include "game/gathering/Tree.hpp"
#include "game/items/InteractionPoint.hpp"
#include "game/items/Inventory.hpp"
#include "game/player/PlayerController.hpp"
#include "game/production/BuildPoint.hpp"
#include "game/production/CookItem.hpp"
#include "game/production/Oven.hpp"
#include "game/production/SellPoint.hpp"
#include "game/production/UpgradeItem.hpp"

namespace {

// How long a goal may take before the bot gives it up and plans anew.
constexpr double WorkTimeout = 30.0;
// A target given up is left alone this long.
constexpr double CooldownTime = 10.0;
constexpr double SwingTime = 0.3;   // from rim to rim, as a thumb swings the stick
constexpr double PressRetry = 0.5;  // between two presses of a button that did nothing
constexpr double PickupTime = 2.5;  // for the last pickups of a work to land in the HUD
constexpr int MaxReplans = 6;
constexpr float RowSpacing = 1.5f;  // a field's plant rows

// Finds the field named `Name` of type T in a component's reflection.
template <class T>
struct FieldFinder {
    std::string_view Name;
    const T* Found = nullptr;
    template <class F>
    void operator()(std::string_view field, F& value) {
        if constexpr (std::is_same_v<F, T>) {
            if (!Found && field == Name) Found = &value;
        }
    }
};

// A field of `component`'s set-up, read through its reflection: the bot reads what a player
// would see (a recipe's ingredients on its entry, the prices at a stall) without the component
// having to publish it. Null when there is no field of that name and type.
template <class T, class C>
const T* Reflected(const C& component, std::string_view name) {
    FieldFinder<T> finder{name};
    const_cast<C&>(component).Reflect(finder);
    return finder.Found;
}

crumb::Vector2 Flat(crumb::Vector3 p) {
    return {p.x, p.z};
}

float Distance(crumb::Vector2 a, crumb::Vector2 b) {
    return (a - b).Magnitude();
}

// Where a zone is entered: the centre of the trigger volume of the owner's interaction point,
// or of the owner's own collider when it has none.
crumb::Vector2 ZoneCentre(const crumb::Component& owner) {
    const crumb::GameObject* zone = &owner.GetGameObject();
    if (auto* point = zone->GetComponentInChildren<InteractionPoint>())
        zone = &point->GetGameObject();
    auto* volume = zone->GetComponent<crumb::Collider>();
    if (!volume) return Flat(zone->GetTransform().Position());
    return Flat(volume->GetTransform().TransformPoint(volume->Center()));
}

template <class T>
T* Nearest(const std::vector<T*>& candidates, crumb::Vector2 from, const auto& usable) {
    T* best = nullptr;
    float bestDistance = INFINITY;
    for (T* c : candidates) {
        if (!usable(*c)) continue;
        float d = Distance(from, Flat(c->GetTransform().Position()));
        if (d < bestDistance) {
            bestDistance = d;
            best = c;
        }
    }
    return best;
}

// The oven whose menu holds an entry.
Oven* OvenOf(const crumb::Component& entry) {
    for (crumb::Transform* t = entry.GetTransform().Parent(); t; t = t->Parent())
        if (auto* oven = t->GetGameObject().GetComponent<Oven>()) return oven;
    return nullptr;
}

// The grid spans what the fences and walls enclose, with room to spare.
NavGrid GridOver(const crumb::Scene& scene) {
    crumb::Vector2 min{INFINITY, INFINITY}, max{-INFINITY, -INFINITY};
    for (crumb::Transform* root : scene.Roots())
        root->GetGameObject().ForEachComponentInChildren<crumb::Collider>([&](crumb::Collider& c) {
            if (c.IsTrigger() || c.AttachedRigidbody()) return;
            crumb::Vector2 p = Flat(c.GetTransform().TransformPoint(c.Center()));
            min = {std::min(min.x, p.x), std::min(min.y, p.y)};
            max = {std::max(max.x, p.x), std::max(max.y, p.y)};
        });
    if (min.x > max.x) min = max = {};
    constexpr float Margin = 4.0f, Largest = 200.0f;
    min = {std::max(min.x - Margin, -Largest), std::max(min.y - Margin, -Largest)};
    max = {std::min(max.x + Margin, Largest), std::min(max.y + Margin, Largest)};
    return NavGrid(min, max, Autoplayer::CellSize);
}

}  // namespace

Autoplayer::Autoplayer(crumb::Scene& scene, double stuckLimit)
    : scene(scene),
      input(scene.Service<crumb::Input>()),
      self(std::make_shared<Autoplayer*>(this)),
      stuckLimit(stuckLimit),
      grid(GridOver(scene)),
      navigator(grid) {
    lands.reserve(64);
    sites.reserve(64);
    slots.reserve(64);
    ovens.reserve(64);
    recipes.reserve(256);
    upgrades.reserve(64);
    stalls.reserve(16);
    shakeTrees.reserve(64);
    trees.reserve(256);
    fields.reserve(64);
    cooldowns.reserve(64);
    sightings.reserve(1024);
    kinds.reserve(512);
    rows.reserve(64);
    sourceId = input.AddSource([this] { Frame(); });
    // The hook cannot be taken back: it holds the bot by a pointer that the bot clears as it goes.
    std::weak_ptr<Autoplayer*> weak = self;
    scene.AddFrameHook(crumb::FramePhase::Render, [weak] {
        if (auto bot = weak.lock(); bot && *bot) (*bot)->EndOfFrame();
    });
    lastProgress = Now();
}

Autoplayer::~Autoplayer() {
    *self = nullptr;
    input.RemoveSource(sourceId);
    input.ClearJoystickOverride();
}

double Autoplayer::Now() const {
    return scene.GetTime().NowPrecise();
}

void Autoplayer::Say(std::string_view text) const {
    if (crumb::NarrationEnabled()) crumb::Narrate("autoplay: " + std::string(text));
}

crumb::Vector2 Autoplayer::PlayerPoint() const {
    return player ? Flat(player->GetTransform().Position()) : crumb::Vector2{};
}

void Autoplayer::Frame() {
    if (Done()) return;
    if (Now() >= nextPlan) {
        nextPlan = Now() + PlanInterval;
        Plan();
        if (Done()) {
            input.SetJoystickOverride({});
            return;
        }
    }
    player = PlayerController::Instance();
    if (!player) return;
    input.SetJoystickOverride(Act());
}

void Autoplayer::EndOfFrame() {
    if (Done() && quitWhenDone && !scene.HasQuit()) scene.Quit();
}

// ---- the survey and the milestones ----------------------------------------------------------

// What stands on the map, sorted by type: everything active and enabled, and the menu entries of
// standing ovens (a menu is hidden until the player walks up to its oven). The hierarchy is
// walked only when its make-up changed (objects or components made, destroyed or moved), which
// is seldom; in between, what that walk found is looked over again as it is now (active,
// enabled, not being destroyed), a few hundred components instead of thousands of objects.
void Autoplayer::Survey() {
    player = PlayerController::Instance();
    inventory = player ? player->Inventory() : nullptr;
    if (surveyedVersion != scene.HierarchyVersion()) {
        surveyedVersion = scene.HierarchyVersion();
        sightings.clear();
        for (crumb::Transform* root : scene.Roots())
            SurveyBelow(*root);
    }
    auto clear = [](auto&... lists) { (lists.clear(), ...); };
    clear(lands, sites, slots, ovens, recipes, upgrades, stalls, shakeTrees, trees, fields);
    for (const Sighting& seen : sightings)
        if (InSight(seen)) Sort(seen);
    for (CookItem* recipe : recipes)
        if (!recipe->BreadName().empty() && !Bread(recipe->BreadName()))
            breads.push_back(
                {crumb::PooledString(recipe->BreadName()), Held(recipe->BreadName()), false});
}

void Autoplayer::SurveyBelow(const crumb::Transform& at) {
    for (const auto& owned : at.GetGameObject().Components()) {
        crumb::Component& c = *owned;
        const Sighting sighting = KindOf(c);
        if (sighting.IsOven || sighting.Type != Sighting::Kind::None)
            sightings.push_back({&c, sighting.Type, sighting.IsOven});
    }
    for (const crumb::Transform* child : at.Children())
        SurveyBelow(*child);
}

// Learnt once per component type and kept by the type's number: the walk meets thousands of
// components, nearly all of types the bot does not look for.
Autoplayer::Sighting Autoplayer::KindOf(const crumb::Component& c) {
    const uint32_t type = c.TypeIndex();
    if (type < kinds.size() && kinds[type]) return *kinds[type];
    Sighting kind{nullptr, Classify(c), crumb::detail::IsA<Oven>(c)};
    if (type == 0) return kind;  // a type without a number is asked every time
    if (type >= kinds.size()) kinds.resize(type + 1);
    kinds[type] = kind;
    return kind;
}

Autoplayer::Sighting::Kind Autoplayer::Classify(const crumb::Component& c) {
    using K = Sighting::Kind;
    if (crumb::detail::IsA<Land>(c)) return K::Land;
    if (crumb::detail::IsA<Constraction>(c)) return K::Site;
    if (crumb::detail::IsA<BuildPoint>(c)) return K::Slot;
    if (crumb::detail::IsA<CookItem>(c)) return K::Recipe;
    if (crumb::detail::IsA<UpgradeItem>(c)) return K::Upgrade;
    if (crumb::detail::IsA<SellPoint>(c)) return K::Stall;
    if (crumb::detail::IsA<ShakeTree>(c)) return K::ShakeTree;
    if (crumb::detail::IsA<Tree>(c)) return K::Tree;
    if (crumb::detail::IsA<FarmlandController>(c)) return K::Field;
    return K::None;
}

// Active and enabled, or a menu entry inside a standing oven; never one being destroyed.
bool Autoplayer::InSight(const Sighting& seen) {
    const crumb::Component& c = *seen.Target;
    const crumb::GameObject& object = c.GetGameObject();
    if (object.IsDestroyPending() || !c.Enabled()) return false;
    if (object.ActiveInHierarchy()) return true;
    if (seen.Type != Sighting::Kind::Recipe && seen.Type != Sighting::Kind::Upgrade) return false;
    for (const crumb::Transform* up = object.GetTransform().Parent(); up; up = up->Parent()) {
        const crumb::GameObject& above = up->GetGameObject();
        if (!above.ActiveInHierarchy()) continue;
        for (const auto& owned : above.Components())
            if (owned->Enabled() && crumb::detail::IsA<Oven>(*owned)) return true;
    }
    return false;
}

void Autoplayer::Sort(const Sighting& seen) {
    crumb::Component& c = *seen.Target;
    const bool active = c.GetGameObject().ActiveInHierarchy();
    if (seen.IsOven && active) ovens.push_back(static_cast<Oven*>(&c));
    auto into = [&c](auto& list) {
        list.push_back(static_cast<typename std::decay_t<decltype(list)>::value_type>(&c));
    };
    using K = Sighting::Kind;
    switch (seen.Type) {
        case K::Land:
            return into(lands);
        case K::Site:
            return into(sites);
        case K::Slot:
            return into(slots);
        case K::Recipe:
            return into(recipes);
        case K::Upgrade:
            return into(upgrades);
        case K::Stall:
            return into(stalls);
        case K::ShakeTree:
            return into(shakeTrees);
        case K::Tree:
            return into(trees);
        case K::Field:
            return into(fields);
        case K::None:
            return;
    }
}

void Autoplayer::Plan() {
    Survey();
    if (inventory) NoteMilestones();
    // Without a player nothing can move on: that too ends as stuck.
    CheckProgress();
    if (playingOn && Now() >= playOnUntil) {
        playingOn = false;
        const int rounds = RoundsPlayedOn();
        Say("played on to the end of the run: " + std::to_string(rounds) +
            (rounds == 1 ? " round" : " rounds"));
    }
    if (Done() || !inventory) return;
    if (!finished && GoalsMet()) {
        Finish(false);
        StartPlayingOn();
        if (Done()) return;
    }
    if (goal.Kind == Task::None) ChooseGoal();
}

// Anything a player would call progress changes this sum: what the player holds, what plots
// and sites still ask, what the slots hold and how far the ovens are.
void Autoplayer::CheckProgress() {
    uint64_t sum = 1469598103934665603ull;
    auto mix = [&](uint64_t value) { sum = (sum ^ value) * 1099511628211ull; };
    if (inventory)
        for (const auto& item : inventory->Data().Items())
            if (item) mix(static_cast<uint64_t>(item->Amount));
    for (Land* land : lands)
        mix(static_cast<uint64_t>(land->Amount()) * 2 + land->Data().IsOpen);
    for (Constraction* site : sites)
        mix(static_cast<uint64_t>(site->Amount()));
    for (BuildPoint* slot : slots)
        mix(static_cast<uint64_t>(slot->Data().Type));
    for (Oven* oven : ovens)
        mix(static_cast<uint64_t>(oven->Progress() * 100.0f));
    if (sum != fingerprint) {
        fingerprint = sum;
        lastProgress = Now();
    } else if (Now() - lastProgress >= stuckLimit) {
        Finish(true);
    }
}

void Autoplayer::NoteMilestones() {
    auto note = [&](const auto&... parts) {
        crumb::PooledString name;
        (name.append(std::string_view(parts)), ...);
        Say(name);
        milestones.push_back({std::move(name), Now()});
    };
    // What the save starts with is no milestone.
    const bool first = !startSeen;
    startSeen = true;
    for (Land* land : lands) {
        if (!land->Data().IsOpen) continue;
        crumb::Handle h = land->GetHandle();
        if (std::find(openLands.begin(), openLands.end(), h) != openLands.end()) continue;
        openLands.push_back(h);
        if (!first) note("opened ", land->GetGameObject().Name());
    }
    for (BuildPoint* slot : slots) {
        const int kind = static_cast<int>(slot->Data().Type);
        auto known = std::find_if(slotKinds.begin(), slotKinds.end(),
                                  [&](const SlotRecord& r) { return r.Slot == slot; });
        if (known == slotKinds.end()) {
            slotKinds.push_back({slot, kind});
            continue;
        }
        if (known->Kind == kind) continue;
        const bool built = known->Kind == static_cast<int>(BuildPoint::BuildType::CONSTRACTION);
        known->Kind = kind;
        note(built ? "built " : "upgraded to ", BuildPoint::KindName(slot->Data().Type), " on ",
             slot->GetGameObject().Name());
    }
    for (BreadRecord& bread : breads) {
        const int held = Held(bread.Name);
        if (held < bread.Held && goal.Kind == Task::Sell) {
            if (!bread.Sold) note("sold ", bread.Name);
            bread.Sold = true;
            bread.SoldInRound = round;
        }
        bread.Held = held;
    }
    if (playingOn) NoteRound();
}

bool Autoplayer::Wanted(const BreadRecord& bread) const {
    return playingOn ? bread.SoldInRound < round : !bread.Sold;
}

void Autoplayer::NoteRound() {
    if (std::any_of(breads.begin(), breads.end(), [&](const BreadRecord& b) { return Wanted(b); }))
        return;
    char line[64];
    std::snprintf(line, sizeof line, "round %d played on: every bread baked and sold again", round);
    Say(line);
    ++round;
}

// A finished farm still has its trees, fields, ovens and stall: a player goes on gathering,
// baking and selling, which keeps every system of the game at work for a long run.
void Autoplayer::StartPlayingOn() {
    if (Now() >= playOnUntil || breads.empty() || stalls.empty()) return;
    playingOn = true;
    round = 1;
    Complete();
    char line[128];
    std::snprintf(line, sizeof line,
                  "playing on until %.0f s of game time: gathering, baking every recipe and "
                  "selling, round after round",
                  playOnUntil);
    Say(line);
}

bool Autoplayer::GoalsMet() const {
    for (Land* land : lands)
        if (!land->Data().IsOpen) return false;
    if (!sites.empty() || !upgrades.empty()) return false;
    for (const BreadRecord& bread : breads)
        if (!bread.Sold) return false;
    return true;
}

void Autoplayer::Finish(bool asStuck) {
    (asStuck ? stuck : finished) = true;
    navigator.Stop();
    input.SetJoystickOverride({});
    if (!crumb::NarrationEnabled()) return;  // the summary is built only for someone listening
    char line[96];
    std::string summary;
    for (const Milestone& m : milestones) {
        std::snprintf(line, sizeof line, "%s%s at %.1f s", summary.empty() ? "" : ", ",
                      m.Name.c_str(), m.Time);
        summary += line;
    }
    if (summary.empty()) summary = "no milestones";
    std::snprintf(line, sizeof line, " after %.1f s of game time: ", Now());
    if (asStuck) {
        std::snprintf(line, sizeof line, "stuck, no progress for %.0f s (goal: ", stuckLimit);
        Say(line + CurrentGoal() + "); " + summary);
    } else {
        Say(std::string("finished") + line + summary);
    }
}

// ---- choosing a goal -------------------------------------------------------------------------

std::string Autoplayer::CurrentGoal() const {
    crumb::Component* target = goal.Target.Get();
    std::string name = target ? target->GetGameObject().Name() : "";
    switch (goal.Kind) {
        case Task::None:
            return "none";
        case Task::Shake:
            return "shake " + name;
        case Task::Chop:
            return "chop " + name;
        case Task::Cut:
            return "cut " + name;
        case Task::Sell:
            return "sell at " + name;
        case Task::PayLand:
            return "buy " + name;
        case Task::PaySite:
            return "build " + name;
        case Task::Upgrade:
            return "upgrade " + name;
        case Task::Cook:
            return "cook " + (goal.Recipe ? goal.Recipe->BreadName() : name);
    }
    return "none";
}

void Autoplayer::ChooseGoal() {
    CloseStrayMenus();
    if (ChooseSpending() || ChooseCooking() || ChooseSelling() || ChooseGathering()) return;
}

void Autoplayer::Start(Task kind, crumb::Component& target, crumb::Vector2 point, float radius) {
    goal = {kind, crumb::Ref<crumb::Component>(&target), nullptr, point, radius};
    phase = Phase::Walk;
    phaseStart = Now();
    replans = 0;
    started = false;
    lastPress = -1;
    passes = 0;
    rows.clear();
    nextRow = 0;
    leaveTime = -1;
    if (!Route()) {
        char from[48];
        std::snprintf(from, sizeof from, " from (%.1f, %.1f)", PlayerPoint().x, PlayerPoint().y);
        Say("no way to " + CurrentGoal() + from);
        Abandon();
    }
}

// A target that is a block (a plot, a site, a tree) is walked up to on the side nearest to
// the player, just outside the block's grown edge; the work then pushes into it.
bool Autoplayer::Route() {
    grid.Clear();
    grid.BlockColliders(scene, Clearance);
    crumb::Vector2 to = goal.Point, min, max;
    const crumb::Component* target = goal.Target.Get();
    const bool block =
        goal.Kind == Task::PayLand || goal.Kind == Task::PaySite || goal.Kind == Task::Chop;
    if (block && target && NavGrid::Footprint(target->GetGameObject(), min, max)) {
        const float margin = Clearance + CellSize;
        const crumb::Vector2 here = PlayerPoint();
        const crumb::Vector2 side{std::clamp(here.x, min.x - margin, max.x + margin),
                                  std::clamp(here.y, min.y - margin, max.y + margin)};
        if (Distance(side, goal.Point) > goal.Radius) to = side;
    }
    return navigator.Go(PlayerPoint(), to, goal.Radius, Now());
}

void Autoplayer::Complete() {
    goal = {};
    navigator.Stop();
    nextPlan = 0;  // the next goal at once
}

void Autoplayer::Abandon() {
    if (crumb::Component* target = goal.Target.Get())
        cooldowns.push_back({target->GetHandle(), Now() + CooldownTime});
    Complete();
}

bool Autoplayer::CoolingDown(const crumb::Component& target) const {
    const double now = Now();
    return std::any_of(cooldowns.begin(), cooldowns.end(), [&](const Cooldown& c) {
        return c.Target == target.GetHandle() && c.Until > now;
    });
}

bool Autoplayer::ChooseSpending() {
    std::erase_if(cooldowns, [now = Now()](const Cooldown& c) { return c.Until <= now; });
    const crumb::Vector2 here = PlayerPoint();
    const int coins = Held("Coin"), wood = Held("Wood");
    if (Land* land = Nearest(lands, here, [&](Land& l) {
            return !l.Data().IsOpen && l.LabelShown() && coins >= l.Amount() && !CoolingDown(l);
        })) {
        Start(Task::PayLand, *land, Flat(land->GetTransform().Position()), 0.5f);
        return true;
    }
    if (Constraction* site = Nearest(
            sites, here, [&](Constraction& s) { return wood >= s.Amount() && !CoolingDown(s); })) {
        Start(Task::PaySite, *site, Flat(site->GetTransform().Position()), 0.5f);
        owed = site->Amount();
        woodAtStart = wood;
        return true;
    }
    for (UpgradeItem* upgrade : upgrades) {
        Oven* oven = OvenOf(*upgrade);
        if (!oven || oven->Cooking() || oven->Upgrading() || coins < upgrade->Coin() ||
            CoolingDown(*oven))
            continue;
        Start(Task::Upgrade, *oven, ZoneCentre(*oven), 0.4f);
        return true;
    }
    return false;
}

int Autoplayer::CoinsWanted() const {
    int need = 0;
    auto want = [&](int price) { need = need ? std::min(need, price) : price; };
    for (Land* land : lands)
        if (!land->Data().IsOpen && land->LabelShown()) want(land->Amount());
    for (UpgradeItem* upgrade : upgrades)
        want(upgrade->Coin());
    return need;
}

bool Autoplayer::CanCook(const CookItem& recipe) const {
    for (const char* field : {"item1", "item2"}) {
        const auto* item = Reflected<CookItem::ItemEvent>(recipe, field);
        if (item && !item->name.empty() && Held(item->name) < item->amount) return false;
    }
    return true;
}

// A recipe whose bread has not been sold yet comes first, then the one that sells best.
bool Autoplayer::ChooseCooking() {
    Oven* bestOven = nullptr;
    CookItem* best = nullptr;
    int bestValue = -1;
    for (Oven* oven : ovens) {
        if (oven->Cooking() || oven->Upgrading() || CoolingDown(*oven)) continue;
        for (CookItem* recipe : recipes) {
            if (!recipe->GetTransform().IsChildOf(oven->GetTransform()) || !CanCook(*recipe))
                continue;
            const BreadRecord* bread = Bread(recipe->BreadName());
            int value = stalls.empty() ? 0 : Price(*stalls.front(), recipe->BreadName());
            value *= recipe->Amount();
            if (bread && Wanted(*bread)) value += 100000;
            if (value > bestValue) {
                bestValue = value;
                best = recipe;
                bestOven = oven;
            }
        }
    }
    if (!best) return false;
    Start(Task::Cook, *bestOven, ZoneCentre(*bestOven), 0.4f);
    goal.Recipe = best;
    return true;
}

int Autoplayer::Price(const SellPoint& stall, std::string_view good) const {
    if (const auto* table = Reflected<crumb::PooledVector<SellPoint::ItemEvent>>(stall, "items"))
        for (const auto& row : *table)
            if (row.Name == good) return row.Coin;
    return 0;
}

int Autoplayer::SellableValue() const {
    if (stalls.empty()) return 0;
    int value = 0;
    for (const auto& item : inventory->Data().Items())
        if (item && item->Name) value += item->Amount * Price(*stalls.front(), *item->Name);
    return value;
}

bool Autoplayer::ChooseSelling() {
    const int value = SellableValue();
    if (value <= 0) return false;
    const int need = CoinsWanted();
    bool breadHeld = std::any_of(breads.begin(), breads.end(),
                                 [&](const BreadRecord& b) { return Held(b.Name) > 0; });
    const int shortfall = need - Held("Coin");
    // Goods are sold for a purchase they pay for; bread is sold in any case, since every kind
    // is to be sold once.
    if (!breadHeld && (need == 0 || shortfall <= 0 || value < shortfall)) return false;
    SellPoint* stall =
        Nearest(stalls, PlayerPoint(), [&](SellPoint& s) { return !CoolingDown(s); });
    if (!stall) return false;
    Start(Task::Sell, *stall, ZoneCentre(*stall), 0.4f);
    return true;
}

bool Autoplayer::GatherFor(const CookItem& recipe) {
    for (const char* field : {"item1", "item2"}) {
        const auto* item = Reflected<CookItem::ItemEvent>(recipe, field);
        if (item && !item->name.empty() && Held(item->name) < item->amount &&
            GatherGood(item->name))
            return true;
    }
    return false;
}

// Ingredients of a bread not sold yet come first; while coins are wanted, an oven's bread
// sells for more than its ingredients, so any recipe's come next.
bool Autoplayer::ChooseGathering() {
    for (CookItem* recipe : recipes) {
        const BreadRecord* bread = Bread(recipe->BreadName());
        if (bread && Wanted(*bread) && GatherFor(*recipe)) return true;
    }
    if (CoinsWanted() > Held("Coin"))
        for (CookItem* recipe : recipes)
            if (GatherFor(*recipe)) return true;
    int wood = 0;
    for (Constraction* site : sites)
        wood = wood ? std::min(wood, site->Amount()) : site->Amount();
    if (wood > Held("Wood") && GatherWood()) return true;
    return GatherCoins();
}

namespace {

// The good a field grows, by the plants standing in it.
const crumb::PooledString* FieldGood(const FarmlandController& field) {
    const Plant* plant = field.GetGameObject().GetComponentInChildren<Plant>();
    return plant ? Reflected<crumb::PooledString>(*plant, "itemName") : nullptr;
}

bool Ripe(const FarmlandController& field) {
    return field.PlantCount() > 0 && field.GetTransform().LossyScale().x > 0.99f;
}

}  // namespace

bool Autoplayer::GatherGood(const std::string& good) {
    const crumb::Vector2 here = PlayerPoint();
    if (good == "Chocolate") {
        if (ShakeTree* tree = Nearest(shakeTrees, here, [&](ShakeTree& t) {
                return t.Amount() > 0 && !CoolingDown(t);
            })) {
            Start(Task::Shake, *tree, Flat(tree->GetTransform().Position()), 1.4f);
            return true;
        }
        return false;
    }
    if (good == "Wood") return GatherWood();
    if (FarmlandController* field = Nearest(fields, here, [&](FarmlandController& f) {
            const crumb::PooledString* grows = FieldGood(f);
            return Ripe(f) && grows && std::string_view(*grows) == good && !CoolingDown(f);
        })) {
        Start(Task::Cut, *field, ZoneCentre(*field), 1.0f);
        return true;
    }
    return false;
}

bool Autoplayer::GatherWood() {
    if (Tree* tree = Nearest(trees, PlayerPoint(),
                             [&](Tree& t) { return t.PiecesLeft() > 0 && !CoolingDown(t); })) {
        Start(Task::Chop, *tree, Flat(tree->GetTransform().Position()), 1.0f);
        return true;
    }
    return false;
}

// The nearest source of anything the stall buys.
bool Autoplayer::GatherCoins() {
    if (stalls.empty()) return false;
    const crumb::Vector2 here = PlayerPoint();
    ShakeTree* tree = Nearest(shakeTrees, here, [&](ShakeTree& t) {
        return t.Amount() > 0 && !CoolingDown(t) && Price(*stalls.front(), "Chocolate") > 0;
    });
    FarmlandController* field = Nearest(fields, here, [&](FarmlandController& f) {
        const crumb::PooledString* grows = FieldGood(f);
        return Ripe(f) && grows && Price(*stalls.front(), *grows) > 0 && !CoolingDown(f);
    });
    const float toTree = tree ? Distance(here, Flat(tree->GetTransform().Position())) : INFINITY;
    const float toField = field ? Distance(here, ZoneCentre(*field)) : INFINITY;
    if (tree && toTree <= toField) {
        Start(Task::Shake, *tree, Flat(tree->GetTransform().Position()), 1.4f);
        return true;
    }
    if (field) {
        Start(Task::Cut, *field, ZoneCentre(*field), 1.0f);
        return true;
    }
    return false;
}

// ---- acting ----------------------------------------------------------------------------------

crumb::Vector2 Autoplayer::Act() {
    if (goal.Kind == Task::None || !goal.Target) {
        if (goal.Kind != Task::None) Complete();
        return {};
    }
    if (Now() - phaseStart > WorkTimeout) {
        Say("gave up: " + CurrentGoal());
        Abandon();
        return {};
    }
    if (phase == Phase::Walk) {
        crumb::Vector2 stick = navigator.Steer(PlayerPoint(), Now());
        if (navigator.Stuck()) {
            if (++replans > MaxReplans || !Route()) Abandon();
            return {};
        }
        if (!navigator.Walking()) {
            phase = Phase::Work;
            phaseStart = Now();
        }
        return stick;
    }
    return Work();
}

crumb::Vector2 Autoplayer::Work() {
    crumb::Component* target = goal.Target.Get();
    switch (goal.Kind) {
        case Task::Shake:
            return WorkShake(static_cast<ShakeTree&>(*target));
        case Task::Chop:
            return WorkChop(static_cast<Tree&>(*target));
        case Task::Cut:
            return WorkCut(static_cast<FarmlandController&>(*target));
        case Task::Sell:
            return WorkSell(static_cast<SellPoint&>(*target));
        case Task::PayLand: {
            auto& land = static_cast<Land&>(*target);
            return WorkPay(land, land.Data().IsOpen, "Coin");
        }
        case Task::PaySite:
            return WorkPay(*target, false, "Wood");
        case Task::Cook:
            return WorkCook(static_cast<Oven&>(*target));
        case Task::Upgrade:
            return WorkUpgrade(static_cast<Oven&>(*target));
        case Task::None:
            break;
    }
    return {};
}

crumb::Vector2 Autoplayer::Towards(crumb::Vector2 point, float strength) const {
    return (point - PlayerPoint()).Normalized() * strength;
}

bool Autoplayer::OnScreen(const crumb::Button& button) const {
    for (const crumb::Transform* t = &button.GetTransform(); t; t = t->Parent()) {
        const auto* canvas = t->GetGameObject().GetComponent<crumb::Canvas>();
        if (!canvas) continue;
        if (canvas->IsScreenSpace()) return true;
        break;
    }
    const crumb::Camera* camera = crumb::Camera::Main(scene);
    if (!camera) return false;
    const crumb::Vector3 p = camera->WorldToScreenPoint(button.GetTransform().Position());
    const crumb::Vector2 size = camera->PixelSize();
    return p.z > 0 && p.x >= 0 && p.y >= 0 && p.x <= size.x && p.y <= size.y;
}

// A press as a finger would give it: only on a button that is up, lit and in view.
bool Autoplayer::Press(crumb::Button* button) {
    if (!button || Now() - lastPress < PressRetry) return false;
    if (!button->GetGameObject().ActiveInHierarchy() || !button->Enabled() ||
        !button->Interactable || !OnScreen(*button))
        return false;
    lastPress = Now();
    ++presses;
    return button->Click();
}

namespace {

// The oven's world-space UI is up: the player stands in its zone.
bool UiShown(const Oven& oven) {
    const crumb::Transform* ui = oven.GetTransform().Find("UI");
    return ui && ui->GetGameObject().ActiveInHierarchy();
}

crumb::Button* ButtonAt(const crumb::Component& owner, std::string_view path) {
    crumb::Transform* t = owner.GetTransform().Find(path);
    return t ? t->GetGameObject().GetComponent<crumb::Button>() : nullptr;
}

}  // namespace

crumb::Vector2 Autoplayer::WorkShake(ShakeTree& tree) {
    if (tree.Shaker()) {
        started = true;
        if (Now() - swingTime >= SwingTime) {
            swingTime = Now();
            swing = -swing;
        }
        return {swing, 0};
    }
    if (started) {
        Complete();
        return {};
    }
    if (tree.Amount() == 0) {
        Complete();
        return {};
    }
    if (tree.Player() == player) {
        Press(ButtonAt(tree, "UI/Shake"));
        return {};
    }
    return Towards(Flat(tree.GetTransform().Position()), 0.5f);
}

crumb::Vector2 Autoplayer::WorkChop(Tree& tree) {
    if (tree.PiecesLeft() == 0) {
        if (!started) {
            started = true;
            phaseStart = Now();
        }
        if (Now() - phaseStart > PickupTime) Complete();
        return {};
    }
    const crumb::Vector2 trunk = Flat(tree.GetTransform().Position());
    // Into the tree's volume; the trunk itself stops the character.
    return Distance(PlayerPoint(), trunk) > 1.0f ? Towards(trunk, 0.6f) : crumb::Vector2{};
}

crumb::Vector2 Autoplayer::WorkCut(FarmlandController& field) {
    if (field.PlantCount() == 0) {
        if (started) phaseStart = std::min(phaseStart, Now());
        Complete();
        return {};
    }
    if (!started) {
        if (field.Player() == player && Press(ButtonAt(field, "UI/Cut"))) {
            started = true;
            auto* zone = field.GetComponent<crumb::BoxCollider>();
            const crumb::Vector3 centre = zone ? zone->Center() : crumb::Vector3{};
            const crumb::Vector3 half =
                zone ? (zone->Size() - crumb::Vector3::One()) * 0.5f : crumb::Vector3{3, 0, 3};
            rows.clear();
            int row = 0;
            for (float z = -half.z + RowSpacing * 0.5f; z <= half.z; z += RowSpacing, ++row) {
                const float x = row % 2 ? -half.x : half.x;
                rows.push_back(
                    Flat(field.GetTransform().TransformPoint({centre.x - x, 0, centre.z + z})));
                rows.push_back(
                    Flat(field.GetTransform().TransformPoint({centre.x + x, 0, centre.z + z})));
            }
            nextRow = 0;
        }
        return field.Player() == player ? crumb::Vector2{} : Towards(ZoneCentre(field), 0.6f);
    }
    if (nextRow < rows.size() && Distance(PlayerPoint(), rows[nextRow]) < 0.4f) ++nextRow;
    if (nextRow >= rows.size()) {
        if (++passes >= 2) {
            Complete();
            return {};
        }
        nextRow = 0;
    }
    return Towards(rows[nextRow], 1.0f);
}

// How long the player steps away from a spot before it walks in again or goes on.
constexpr double StepOutTime = 0.8;

crumb::Vector2 Autoplayer::WorkSell(SellPoint& stall) {
    if (SellableValue() == 0) {
        if (!started) {
            started = true;
            phaseStart = Now();
        }
        // The coins of the last units are still in the air.
        if (Now() - phaseStart > PickupTime) Complete();
        return {};
    }
    if (started) {
        started = false;
        phaseStart = Now();
    }
    // Goods that landed after the stall ran dry wait for the player to walk onto the spot
    // again: a step out, and back.
    if (stall.IsSelling() || Now() - phaseStart < 1.0) return {};
    if (leaveTime < 0) leaveTime = Now();
    if (Now() - leaveTime < StepOutTime) return Towards(goal.Point, -1.0f);
    leaveTime = -1;
    phase = Phase::Walk;
    phaseStart = Now();
    if (!Route()) Abandon();
    return {};
}

crumb::Vector2 Autoplayer::WorkPay(crumb::Component& target, bool paid, const char* good) {
    const crumb::Vector2 centre = Flat(target.GetTransform().Position());
    // A site's building is bigger than the site: once the last log is off, the player steps
    // back before the building grows in around it.
    if (goal.Kind == Task::PaySite && woodAtStart - Held(good) >= owed && leaveTime < 0)
        leaveTime = Now();
    if (leaveTime >= 0) {
        if (Now() - leaveTime < 2 * StepOutTime) return Towards(centre, -1.0f);
        Complete();
        return {};
    }
    if (paid || Held(good) == 0) {
        Complete();
        return {};
    }
    // Pushing against the block pays it, one unit at a time.
    return Towards(centre, 1.0f);
}

bool Autoplayer::OpenMenu(Oven& oven) {
    if (oven.MenuShown()) return true;
    crumb::Button* menu = ButtonAt(oven, "UI/MenuButton");
    if (menu && menu->GetGameObject().ActiveInHierarchy()) Press(menu);
    return false;
}

// A menu left open (its goal given up, say) keeps the player frozen: a player closes it.
void Autoplayer::CloseStrayMenus() {
    for (Oven* oven : ovens)
        if (oven->MenuShown()) Press(ButtonAt(*oven, "UI/Menu/Close"));
}

crumb::Vector2 Autoplayer::WorkCook(Oven& oven) {
    CookItem* recipe = goal.Recipe.Get();
    // Once the ingredients are taken the breads come by themselves, wherever the player goes.
    if (oven.Cooking() || !recipe || !CanCook(*recipe)) {
        if (oven.Cooking()) started = true;
        Complete();
        return {};
    }
    if (!UiShown(oven)) return Towards(goal.Point, 0.4f);
    if (OpenMenu(oven)) Press(recipe->GetComponent<crumb::Button>());
    return {};
}

crumb::Vector2 Autoplayer::WorkUpgrade(Oven& oven) {
    auto* upgrade = oven.GetGameObject().GetComponentInChildren<UpgradeItem>(true);
    if (oven.Upgrading() || !upgrade || Held("Coin") < upgrade->Coin()) {
        Complete();
        return {};
    }
    if (!UiShown(oven)) return Towards(goal.Point, 0.4f);
    if (OpenMenu(oven)) Press(upgrade->GetComponent<crumb::Button>());
    return {};
}

// ---- reading the inventory -------------------------------------------------------------------

int Autoplayer::Held(std::string_view good) const {
    if (!inventory) return 0;
    for (const auto& item : inventory->Data().Items())
        if (item && item->Name && *item->Name == good) return item->Amount;
    return 0;
}

Autoplayer::BreadRecord* Autoplayer::Bread(std::string_view name) {
    for (BreadRecord& bread : breads)
        if (bread.Name == name) return &bread;
    return nullptr;
}
