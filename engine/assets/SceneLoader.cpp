/*
 * Turns JSON scene and template files into scene objects in three passes. DocumentParser checks a
 * file's structure and makes a tree of ObjectPlans, loading the templates it places; CheckFields
 * reads the fields into throwaway components; Builder then creates the objects, and only
 * afterwards sets references and method calls and runs set-up checks, since these may need objects
 * that come later. Templates are cached in Library and built from the same parsed Document for
 * each copy. Errors travel as exceptions, and each stage that has changed something undoes it
 * before passing them on.
 */
#include "engine/assets/SceneLoader.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "engine/assets/SceneLoaderInternal.hpp"
#include "engine/assets/Templates.hpp"
#include "engine/math/TextPlace.hpp"
#include "engine/scene/Excerpt.hpp"

namespace crumb {

// ---- Files ----

namespace detail {
namespace {

std::string ReadText(const std::string& file) {
    // Cleared first so that an error left by an earlier call is not reported as the reason; the
    // reason is added only when opening the file set one.
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        const int why = errno;
        throw AssetError(file, "",
                         std::string("cannot open the file") +
                             (why ? std::string(": ") + std::strerror(why) : ""));
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// nlohmann counts the byte it stopped at from 1.
std::string LineColumn(const std::string& text, size_t byte) {
    return LineAndColumn(text, byte == 0 ? 0 : byte - 1);
}

// Both library exceptions become an AssetError, with the byte position turned into a line and
// column of the text.
Json ParseJson(const std::string& file) {
    const std::string text = ReadText(file);
    try {
        return Json::parse(text);
    } catch (const Json::parse_error& e) {
        // The library's message starts with its own error code and position; keep the rest.
        std::string problem = e.what();
        const size_t column = problem.find("column ");
        const size_t colon = problem.find(": ", column == std::string::npos ? 0 : column);
        if (colon != std::string::npos) problem = problem.substr(colon + 2);
        throw AssetError(file, LineColumn(text, e.byte),
                         "JSON syntax error: " + Excerpt(problem, 160));
    } catch (const Json::out_of_range& e) {
        // A number beyond a double, such as 1e400; the library names the number, not its place.
        const std::string problem = e.what();
        const size_t open = problem.find('\'');
        // The length leaves out both quotes: in a message that ends with '1e400', quotes included,
        // the last 7 characters give size - open = 7, and 7 - 2 = 5 characters are kept.
        const std::string number =
            open == std::string::npos ? "" : problem.substr(open + 1, problem.size() - open - 2);
        const size_t at = number.empty() ? std::string::npos : text.find(number);
        // LineColumn expects a position counted from 1, hence the + 1 on the offset from find. A
        // number not found in the text leaves the place empty, which means the whole file.
        throw AssetError(file, at == std::string::npos ? "" : LineColumn(text, at + 1),
                         "the number " + Excerpt(number) + " is too large for any field");
    }
}

// Static because readers keep a pointer to the object they read; it stands in for an entry without
// "fields".
const Json& EmptyObject() {
    static const Json empty = Json::object();
    return empty;
}

// Fills doc.Objects from doc.Root. The plans keep pointers into the JSON tree, so Root must live
// unchanged as long as they do. The context has no current object and no pending list, as parsing
// creates nothing in a scene.
class DocumentParser {
public:
    DocumentParser(Library& lib, Document& doc)
        : lib(lib), doc(doc), context{lib, doc, nullptr, nullptr} {}

    void Parse() {
        const Json& root = doc.Root;
        if (!root.is_object())
            Fail(context, "", "expected an object with \"objects\", " + Found(root));
        CheckKeys(root, "", {"objects"});
        const Json* objects = Member(root, "", "objects", &Json::is_array, "an array");
        if (!objects) Fail(context, "", "missing \"objects\"");
        for (size_t i = 0; i < objects->size(); ++i) {
            doc.Objects.push_back(
                ParseObject((*objects)[i], "/objects/" + std::to_string(i), nullptr));
        }
    }

private:
    // Parses one entry and, by recursion, its children. The plan is allocated before the children
    // are parsed because they keep its address as their Parent.
    std::unique_ptr<ObjectPlan> ParseObject(const Json& entry, const std::string& place,
                                            const ObjectPlan* parent, int depth = 0) {
        if (!entry.is_object()) Fail(context, place, "expected an object entry, " + Found(entry));
        // Top-level entries have depth 0, so depth 200 passes and 201 is refused. The count covers
        // one file: a template placed here is parsed by its own DocumentParser, which starts again
        // at 0.
        if (depth > MaxDepth)
            Fail(context, place, "objects nested deeper than " + std::to_string(MaxDepth));
        CheckKeys(entry, place,
                  {"name", "tag", "active", "transform", "components", "children", "template",
                   "overrides"});
        auto plan = std::make_unique<ObjectPlan>();
        plan->Parent = parent;
        plan->Place = place;
        if (const Json* path = Member(entry, place, "template", &Json::is_string, "a string")) {
            plan->Nested = &lib.Load(path->get<std::string>(), doc.File, place + "/template");
            // Load may return a template that is still being parsed, whose Doc has no objects yet.
            // This check must come before the next line, which takes the first of them.
            lib.CheckNotInProgress(*plan->Nested, doc.File, place + "/template");
            plan->Name = plan->Nested->Doc.Objects.front()->Name;
        }
        // A template copy may leave out its name and then keeps the one of the template's root;
        // any other entry must give one.
        if (const Json* name = Member(entry, place, "name", &Json::is_string, "a string")) {
            plan->Name = name->get<std::string>();
        } else if (!plan->Nested) {
            Fail(context, place, "missing \"name\"");
        }
        // A name taken from the template went through this check when the template was parsed, so
        // a failure here concerns the entry's own "name".
        if (plan->Name.find('/') != std::string::npos)
            Fail(context, place + "/name", "an object name cannot contain '/'");
        if (const Json* tag = Member(entry, place, "tag", &Json::is_string, "a string"))
            plan->Tag = tag->get<std::string>();
        if (const Json* active = Member(entry, place, "active", &Json::is_boolean, "true or false"))
            plan->Active = active->get<bool>();
        if (const Json* transform =
                Member(entry, place, "transform", &Json::is_object, "an object"))
            ParseTransform(*transform, place + "/transform", plan->Pose);
        ParseComponents(entry, place, *plan);
        // Needs plan.Nested, set above, to find the objects the overrides change.
        ParseOverrides(entry, place, *plan);
        if (const Json* children = Member(entry, place, "children", &Json::is_array, "an array")) {
            for (size_t i = 0; i < children->size(); ++i) {
                plan->Children.push_back(ParseObject((*children)[i],
                                                     place + "/children/" + std::to_string(i),
                                                     plan.get(), depth + 1));
            }
        }
        return plan;
    }

    // A key left out leaves its optional empty, and Apply then skips it. That way a template copy
    // that gives only "position" keeps the template's rotation and scale. Rotation stays a Vector3
    // of Euler angles here.
    void ParseTransform(const Json& transform, const std::string& place, LocalPose& pose) {
        CheckKeys(transform, place, {"position", "rotation", "scale"});
        auto read = [&](const char* key, std::optional<Vector3>& out) {
            auto it = transform.find(key);
            if (it == transform.end()) return;
            Vector3 v;
            ValueCursor(context, &*it, place + "/" + key).Read(v);
            out = v;
        };
        read("position", pose.Position);
        read("rotation", pose.Rotation);
        read("scale", pose.Scale);
    }

    void ParseComponents(const Json& entry, const std::string& place, ObjectPlan& plan) {
        const Json* list = Member(entry, place, "components", &Json::is_array, "an array");
        if (!list) return;
        for (size_t i = 0; i < list->size(); ++i) {
            const std::string at = place + "/components/" + std::to_string(i);
            const Json& component = (*list)[i];
            if (!component.is_object())
                Fail(context, at, "expected an object, " + Found(component));
            CheckKeys(component, at, {"type", "fields"});
            const Json* type = Member(component, at, "type", &Json::is_string, "a string");
            if (!type) Fail(context, at, "missing \"type\"");
            ComponentEntry out;
            out.Type = &ComponentTypeNamed(context, type->get<std::string>(), at + "/type");
            // Null when the entry has no "fields"; ReadFields then reads from an empty object.
            out.Fields = Member(component, at, "fields", &Json::is_object, "an object");
            out.Place = at + "/fields";
            plan.Components.push_back(out);
        }
    }

    void ParseOverrides(const Json& entry, const std::string& place, ObjectPlan& plan) {
        const Json* list = Member(entry, place, "overrides", &Json::is_array, "an array");
        if (!list) return;
        if (!plan.Nested) {
            Fail(context, place + "/overrides",
                 "overrides set fields of a template copy, and this entry places no template "
                 "(give the fields in \"components\")");
        }
        for (size_t i = 0; i < list->size(); ++i)
            plan.Overrides.push_back(
                ParseOverride((*list)[i], place + "/overrides/" + std::to_string(i), plan));
    }

    ComponentOverride ParseOverride(const Json& change, const std::string& at,
                                    const ObjectPlan& plan) {
        if (!change.is_object()) Fail(context, at, "expected an object, " + Found(change));
        CheckKeys(change, at, {"path", "active", "transform", "component", "fields"});
        const Json* path = Member(change, at, "path", &Json::is_string, "a string");
        ComponentOverride out;
        // Without "path" the override aims at ".", and an error is placed at the override entry
        // itself, as there is no "/path" to point to.
        out.Target = ResolveInCopy(context, *plan.Nested, path ? path->get<std::string>() : ".",
                                   at + (path ? "/path" : ""));
        if (const Json* active = Member(change, at, "active", &Json::is_boolean, "true or false"))
            out.Active = active->get<bool>();
        if (const Json* transform = Member(change, at, "transform", &Json::is_object, "an object"))
            ParseTransform(*transform, at + "/transform", out.Pose);
        // An override may change only the object itself.
        const bool ofObject = change.contains("active") || change.contains("transform");
        // Component.Type stays null on this path, which tells CheckFields and BuildCopy that there
        // are no fields to read. An override that changes neither "active" nor "transform" must
        // name a component.
        if (ofObject && !change.contains("component")) return out;
        out.Component.Type = &ComponentTypeNamed(
            context, Required(context, change, at, "component"), at + "/component");
        // Refused at parse time because BuildCopy dereferences the component that Get finds on the
        // copied object.
        if (!WillHave(*out.Target, *out.Component.Type)) {
            Fail(context, at + "/component",
                 "the object " + PathOf(out.Target) + " of template " + plan.Nested->Path() +
                     " has no " + out.Component.Type->Name + " component");
        }
        out.Component.Fields = Member(change, at, "fields", &Json::is_object, "an object");
        out.Component.Place = at + "/fields";
        return out;
    }

    const Json* Member(const Json& object, const std::string& place, const char* key,
                       bool (Json::*is)() const noexcept, const char* what) {
        return detail::Member(context, object, place, key, is, what);
    }

    void CheckKeys(const Json& object, const std::string& place,
                   std::initializer_list<const char*> allowed) {
        detail::CheckKeys(context, object, place, allowed);
    }

    static constexpr int MaxDepth = 200;  // keeps the recursive walks far from the stack's end

    Library& lib;
    Document& doc;
    ReadContext context;
};

// Used for the trial read and for the real one, so both apply the same rules. Finish must follow
// the type's ReadFields, which is what tells the reader the known names; for a type without
// Reflect, any key in "fields" is refused.
void ReadFields(ReadContext& context, Component& component, const ComponentEntry& entry) {
    FieldReader reader(context, entry.Fields ? entry.Fields : &EmptyObject(), entry.Place,
                       entry.Type->Name);
    entry.Type->ReadFields(component, reader);
    reader.Finish();
}

// Reads every field of the file into detached instances, so that a bad value fails at load.
void CheckFields(Library& lib, const Document& doc,
                 const std::vector<std::unique_ptr<ObjectPlan>>& objects) {
    for (const auto& object : objects) {
        // The pending list is null because each detached instance is destroyed at the end of its
        // statement: a reference queued for later would point into a dead component.
        ReadContext context{lib, doc, object.get(), nullptr};
        for (const ComponentEntry& c : object->Components)
            ReadFields(context, *c.Type->MakeDetached(), c);
        for (const ComponentOverride& o : object->Overrides)
            if (o.Component.Type)
                ReadFields(context, *o.Component.Type->MakeDetached(), o.Component);
        CheckFields(lib, doc, object->Children);
    }
}

// A set-up check put off until references are set. Entry and Object belong to Doc, which may be a
// template's document, so an error names the file that declares the component and not the one that
// placed the copy.
struct SetUpCheck {
    const Component* Target;
    const ComponentEntry* Entry;
    const ObjectPlan* Object;
    const Document* Doc;
};

// Document holds its plans by unique_ptr, so it can be moved but not copied. Moving leaves the
// JSON values below Root where they are, and the Fields pointers of the plans stay valid.
Document ReadDocument(Library& lib, std::string file) {
    Document doc;
    doc.File = std::move(file);
    doc.Root = ParseJson(doc.File);
    DocumentParser(lib, doc).Parse();
    return doc;
}

// Builds a document's objects; on failure it takes back what it has made.
class Builder {
public:
    // A builder of a template copy placed by another file leaves the set-up checks of its
    // components to that file's builder, which runs them once the copy's overrides are set.
    Builder(Library& lib, const Document& doc, Scene& scene,
            PooledVector<SetUpCheck>* placerChecks = nullptr)
        : lib(lib), doc(doc), scene(scene), checks(placerChecks ? *placerChecks : ownChecks) {}

    // Returns the first of the objects, which are built under `parent`.
    GameObject& Build(const std::vector<std::unique_ptr<ObjectPlan>>& objects, Transform* parent) {
        // The order matters: references and calls look up objects in built, which is complete only
        // after the loop, and set-up checks expect both to be in place.
        try {
            for (const auto& plan : objects)
                BuildObject(*plan, parent, true);
            ResolveReferences();
            BindCalls();
            // With a placer's list, checks refers to that list and the test is false, so only the
            // outermost builder runs the checks, including those of nested copies.
            if (&checks == &ownChecks) RunSetUpChecks();
            // Needs at least one object: Load insists on exactly one per template, and LoadScene
            // skips Build for an empty scene.
            return *made.front();
        } catch (...) {
            // Only top-level objects are listed; their children are left to go with them.
            for (GameObject* object : made)
                Discard(*object);
            throw;
        }
    }

private:
    GameObject& BuildObject(const ObjectPlan& plan, Transform* parent, bool top) {
        GameObject& object =
            plan.Nested ? BuildCopy(plan, parent) : scene.CreateObject(plan.Name, parent);
        // Recorded before Apply and the component reads, which can throw, so that Build can take
        // the object back.
        if (top) made.push_back(&object);
        built[&plan] = &object;
        Apply(plan, object);
        for (const ComponentEntry& c : plan.Components) {
            Component& component = c.Type->Add(object);
            Read(component, c, plan);
            // Only components listed in "components" are queued, not those an override changes:
            // the copy's builder has already queued these.
            if (c.Type->CheckSetUp) checks.push_back({&component, &c, &plan, &doc});
        }
        // For a template copy these children are added under its root, next to the ones the
        // template itself brings.
        for (const auto& child : plan.Children)
            BuildObject(*child, &object.GetTransform(), false);
        return object;
    }

    // The copy's own references are set by now; those of the overrides are set with this
    // file's, and its components are checked after that.
    GameObject& BuildCopy(const ObjectPlan& plan, Transform* parent) {
        // Passing checks on, rather than ownChecks, hands the same list down through any depth of
        // nested templates.
        Builder copy(lib, plan.Nested->Doc, scene, &checks);
        GameObject& root = copy.Build(plan.Nested->Doc.Objects, parent);
        try {
            for (const ComponentOverride& o : plan.Overrides) {
                // copy.built is keyed by the plans of the template's own document, so o.Target has
                // to be one of those.
                GameObject& target = *copy.built.at(o.Target);
                Apply(o.Pose, target.GetTransform());
                if (o.Active) target.SetActive(*o.Active);
                // Read by this builder with this file's plan, so references in the override are
                // queued in this builder's later list and not in the copy's.
                if (o.Component.Type) Read(*o.Component.Type->Get(target), o.Component, plan);
            }
        } catch (...) {
            // The root is not in made yet, as BuildObject adds it only after this returns, so
            // Build could not take it back.
            Discard(root);
            throw;
        }
        return root;
    }

    void Read(Component& component, const ComponentEntry& entry, const ObjectPlan& plan) {
        ReadContext context{lib, doc, &plan, &later};
        ReadFields(context, component, entry);
    }

    // Sets only what the entry gives; a copy keeps the template's tag, pose and active state for
    // the rest.
    static void Apply(const ObjectPlan& plan, GameObject& object) {
        if (object.Name() != plan.Name) object.SetName(plan.Name);  // a copy's root, renamed
        if (plan.Tag) object.SetTag(*plan.Tag);
        Transform& t = object.GetTransform();
        Apply(plan.Pose, t);
        if (plan.Active) object.SetActive(*plan.Active);
    }

    static void Apply(const LocalPose& pose, Transform& t) {
        if (pose.Position) t.SetLocalPosition(*pose.Position);
        if (pose.Rotation) t.SetLocalEulerAngles(*pose.Rotation);
        if (pose.Scale) t.SetLocalScale(*pose.Scale);
    }

    void ResolveReferences() {
        for (const Fixup& f : later.Refs) {
            // Assign returns false when the target object lacks the wanted component. The message
            // uses the registered name, or the C++ type name when the type is not registered.
            if (f.Assign(f.Ref, built.at(f.Object))) continue;
            const ComponentType* type = lib.Registry.Find(f.Target);
            FailMissing(f.Object, type ? type->Name : std::string(f.Target.name()), f.Place);
        }
    }

    void BindCalls() {
        for (const CallFixup& call : later.Calls) {
            Delegate<void()> bound = call.Method->Bind(*built.at(call.Object), call.Argument);
            // Bind gives an empty delegate when the object has no component of the method's type,
            // so this is reported like a missing reference.
            if (bound.IsEmpty()) FailMissing(call.Object, call.Type->Name, call.Place);
            call.Calls->Add(std::move(bound));
        }
    }

    [[noreturn]] void FailMissing(const ObjectPlan* object, const std::string& type,
                                  std::string_view place) {
        ReadContext context{lib, doc, object, nullptr};
        Fail(context, place, "the object " + PathOf(object) + " has no " + type + " component");
    }

    // Once the whole subtree and its references exist: a component may need a child or a
    // reference that comes later in the file.
    void RunSetUpChecks() {
        for (const SetUpCheck& check : checks) {
            const std::string problem = check.Entry->Type->CheckSetUp(*check.Target);
            if (problem.empty()) continue;
            ReadContext context{lib, *check.Doc, check.Object, nullptr};
            std::string place = check.Entry->Place;
            // Cuts the ending that ParseComponents added: "/objects/0/components/2/fields" becomes
            // "/objects/0/components/2", the component as a whole.
            place.resize(place.size() - std::string_view("/fields").size());
            Fail(context, place,
                 "the " + check.Entry->Type->Name + " of " + PathOf(check.Object) + " " + problem);
        }
    }

    // Inactive objects are skipped by the creation steps the batch runs when it ends.
    void Discard(GameObject& object) {
        object.SetActive(false);
        scene.Destroy(object);
    }

    Library& lib;
    const Document& doc;
    Scene& scene;
    PooledVector<GameObject*> made;
    // Finds the object made from each plan of this document. Objects inside a placed template are
    // in the map of that copy's own builder.
    std::unordered_map<const ObjectPlan*, GameObject*, std::hash<const ObjectPlan*>,
                       std::equal_to<>,
                       SmallBlockAllocator<std::pair<const ObjectPlan* const, GameObject*>>>
        built;
    Pending later;
    PooledVector<SetUpCheck> ownChecks;
    // Refers to ownChecks or to the placer's list, so a Builder must not be copied or moved: the
    // new one would still use the old one's list.
    PooledVector<SetUpCheck>& checks;
};

}  // namespace

GameObject& TemplateAsset::Build(Scene& scene, Transform* parent) const {
    return Builder(*library, Doc, scene).Build(Doc.Objects, parent);
}

// Returns the cached asset for a path, or parses and checks the file. The result may not be Ready
// yet when a template being loaded is asked for again. Errors about the path itself are placed in
// the referrer, or in the template's own file when the referrer is empty.
TemplateAsset& Library::Load(std::string_view asked, const std::string& referrer,
                             std::string_view place) {
    if (auto it = cache.find(asked); it != cache.end()) return *it->second;
    const std::string path(asked);
    const std::string file = FileOf(path);
    // Any ".." is refused, even inside a name such as "a..b".
    if (path.empty() || fs::path(path).is_absolute() || path.find("..") != std::string::npos) {
        throw AssetError(referrer.empty() ? file : referrer, std::string(place),
                         "\"" + path + "\" is not a template path inside the assets folder");
    }
    if (!fs::is_regular_file(file)) {
        throw AssetError(referrer.empty() ? file : referrer, std::string(place),
                         "template \"" + path + "\" not found (no file " + file + ")");
    }
    // Entered in the cache before parsing, so that a template that places itself, directly or
    // through others, finds this entry instead of loading without end.
    auto& slot = cache[path];
    slot = std::make_unique<TemplateAsset>(*this, path);
    TemplateAsset& asset = *slot;
    // Marks where this load begins in added, which also collects the templates loaded on its
    // behalf. In contrast, loading is a stack of the loads still running.
    const size_t firstAdded = added.size();
    added.push_back(path);
    loading.push_back(path);
    try {
        asset.Doc = ReadDocument(*this, file);
        if (asset.Doc.Objects.size() != 1) {
            throw AssetError(file, "/objects",
                             "a template holds exactly one top-level object, found " +
                                 std::to_string(asset.Doc.Objects.size()));
        }
        asset.Ready = true;  // fields may refer back to this template: it is complete now
        CheckFields(*this, asset.Doc, asset.Doc.Objects);
    } catch (...) {
        // Templates loaded meanwhile may contain this one: they go too.
        loading.pop_back();
        // If added held 3 paths before, this template is at index 3 and one it brought in at 4:
        // both are erased and the first 3 stay. The asset reference is dead after this loop.
        for (size_t i = firstAdded; i < added.size(); ++i)
            cache.erase(added[i]);
        added.resize(firstAdded);
        throw;
    }
    loading.pop_back();
    return asset;
}

void Library::CheckNotInProgress(const TemplateAsset& asset, const std::string& file,
                                 const std::string& place) const {
    // Ready is set before the fields are checked, so a template whose field refers to another one
    // that places it is accepted; only placing a template inside itself is a cycle.
    if (asset.Ready) return;
    std::string chain;
    // Starts at the repeated template, not at the bottom of the stack: with Town, House and Door
    // loading, Door placing House gives "House -> Door -> House".
    auto start = std::find(loading.begin(), loading.end(), asset.Path());
    for (auto it = start; it != loading.end(); ++it)
        chain += *it + " -> ";
    throw AssetError(file, place, "template cycle: " + chain + asset.Path());
}

}  // namespace detail

// ---- Public entry points ----

fs::path DefaultAssetsRoot() {
    return CRUMB_ASSETS_DIR;
}

AssetLibrary::AssetLibrary(const ComponentRegistry& registry, fs::path root)
    : library(std::make_shared<detail::Library>(registry, std::move(root))) {}

AssetLibrary::~AssetLibrary() = default;

const fs::path& AssetLibrary::Root() const {
    return library->Root;
}

TemplateRef AssetLibrary::LoadTemplate(std::string_view resourcePath) {
    // No file refers to this template, so the empty referrer makes a bad path be reported against
    // the template's own file.
    return library->RefTo(library->Load(resourcePath, "", ""));
}

void AssetLibrary::LoadScene(Scene& scene, const fs::path& file) {
    // Parsing and the trial read finish before the scene is touched, so a file that fails either
    // leaves the scene as it was.
    detail::Document doc = detail::ReadDocument(*library, file.string());
    detail::CheckFields(*library, doc, doc.Objects);
    scene.Service<Templates>().Use(*this);
    // Creation steps wait for the end of the batch, so they run when the file's objects and
    // references are all in place.
    scene.BeginBatch();
    try {
        if (!doc.Objects.empty()) detail::Builder(*library, doc, scene).Build(doc.Objects, nullptr);
    } catch (...) {
        // The batch must be closed on failure too, after Build has discarded its objects; Start is
        // then not reached.
        scene.EndBatch();
        throw;
    }
    scene.EndBatch();
    scene.Start();
}

void LoadScene(Scene& scene, const ComponentRegistry& registry, const fs::path& file,
               const fs::path& assetsRoot) {
    // The AssetLibrary lasts for this call only, so each call starts with an empty template cache.
    AssetLibrary(registry, assetsRoot).LoadScene(scene, file);
}

}  // namespace crumb
