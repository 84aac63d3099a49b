#pragma once
// The scene loader's own records, shared by its files: what a file plans to create, the
// fix-ups that wait until every object exists, the template cache, and the small JSON helpers.
// Only engine/assets includes it.

#include <nlohmann/json.hpp>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/assets/AssetError.hpp"
#include "engine/assets/ComponentRegistry.hpp"
#include "engine/assets/SceneLoader.hpp"

namespace crumb {
namespace fs = std::filesystem;

namespace detail {
using Json = nlohmann::json;
class TemplateAsset;

struct ComponentEntry {
    const ComponentType* Type = nullptr;
    const Json* Fields = nullptr;  // null when the file gives none
    std::string Place;
};

struct ObjectPlan;

// The parts of an object's local transform that a file gives.
struct LocalPose {
    std::optional<Vector3> Position, Rotation, Scale;
};

// What the placing entry changes on an object inside a template copy: whether it starts active,
// its local transform, and fields of one of its components.
struct ComponentOverride {
    const ObjectPlan* Target = nullptr;  // in the template's document
    std::optional<bool> Active;
    LocalPose Pose;
    ComponentEntry Component;  // no type: the override changes only the object itself
};

// One object entry of a file, checked and ready to be built any number of times.
struct ObjectPlan {
    std::string Name;
    std::optional<std::string> Tag;
    std::optional<bool> Active;
    LocalPose Pose;
    std::vector<ComponentEntry> Components;
    std::vector<ComponentOverride> Overrides;  // for an entry that places a template
    std::vector<std::unique_ptr<ObjectPlan>> Children;
    const ObjectPlan* Parent = nullptr;
    const TemplateAsset* Nested = nullptr;  // an entry that places a copy of a template
    std::string Place;
};

struct Document {
    std::string File;
    Json Root;
    std::vector<std::unique_ptr<ObjectPlan>> Objects;
};

struct Fixup {
    void* Ref;
    std::type_index Target;
    ValueCursor::AssignRef Assign;
    const ObjectPlan* Object;
    PooledString Place;
};

struct CallFixup {
    Event<>* Calls;
    const ObjectPlan* Object;
    const ComponentType* Type;
    const MethodInfo* Method;
    std::shared_ptr<void> Argument;
    PooledString Place;
};

// What can only be set once every object of the file exists. Pooled, as the builder's other
// lists: building a copy of a template asks the heap for nothing once copies have been made.
struct Pending {
    PooledVector<Fixup> Refs;
    PooledVector<CallFixup> Calls;
};

class Library;

struct ReadContext {
    Library& Lib;
    const Document& Doc;
    const ObjectPlan* Owner;  // the object whose fields are read; relative paths start here
    Pending* Later;           // null while a detached instance is checked
};

class TemplateAsset : public Template {
public:
    TemplateAsset(Library& library, std::string path) : library(&library), path(std::move(path)) {}
    GameObject& Build(Scene& scene, Transform* parent) const override;
    const std::string& Path() const override { return path; }

    Document Doc;
    bool Ready = false;

private:
    Library* library;
    std::string path;
};

class Library : public std::enable_shared_from_this<Library> {
public:
    Library(const ComponentRegistry& registry, fs::path root)
        : Registry(registry), Root(std::move(root)) {}

    // Loads (once) the template at `path`; the referrer is named when the file is missing.
    TemplateAsset& Load(std::string_view path, const std::string& referrer, std::string_view place);
    TemplateRef RefTo(const TemplateAsset& asset) {
        return TemplateRef(std::shared_ptr<const Template>(shared_from_this(), &asset));
    }
    // Throws when `asset` is still being read, which means it contains itself.
    void CheckNotInProgress(const TemplateAsset& asset, const std::string& file,
                            const std::string& place) const;
    std::string FileOf(const std::string& path) const {
        return (Root / (path + ".json")).lexically_normal().string();
    }

    const ComponentRegistry Registry;
    const fs::path Root;

private:
    // Looked up by a view: a template asked for in play, loaded already, costs no string.
    struct PathHash {
        using is_transparent = void;
        size_t operator()(std::string_view path) const {
            return std::hash<std::string_view>{}(path);
        }
    };
    std::unordered_map<std::string, std::unique_ptr<TemplateAsset>, PathHash, std::equal_to<>>
        cache;
    std::vector<std::string> loading;  // the chain of templates being read, for cycles
    std::vector<std::string> added;    // cache entries in the order they were made
};

[[noreturn]] void Fail(const ReadContext& context, std::string_view place,
                       const std::string& problem);

// Cursors and readers hold their JSON value as an opaque pointer, which keeps the JSON library
// out of the registry's header.
const Json& AsJson(const void* value);
// A short description of a value, for messages.
std::string Found(const Json& value);
// A number of the file that a float holds; refused, naming `place`, when it is out of range.
float ReadFloat(const ReadContext& context, const Json& number, std::string_view place);
// `place` + "/" + `key`, in recycled memory: copies built in play read their fields too.
PooledString PlaceUnder(std::string_view place, std::string_view key);
const Json* Member(const ReadContext& context, const Json& object, std::string_view place,
                   const char* key, bool (Json::*is)() const noexcept, const char* what);
const std::string& Required(const ReadContext& context, const Json& object, std::string_view place,
                            const char* key);
void CheckKeys(const ReadContext& context, const Json& object, std::string_view place,
               std::initializer_list<const char*> allowed);
const ComponentType& ComponentTypeNamed(const ReadContext& context, std::string_view name,
                                        std::string_view place);
bool WillHave(const ObjectPlan& plan, const ComponentType& type);
std::string PathOf(const ObjectPlan* object);
const ObjectPlan* ResolveInCopy(const ReadContext& context, const TemplateAsset& copy,
                                const std::string& path, const std::string& place);

template <size_t N>
std::array<float, N> ReadFloats(const ReadContext& context, const Json& value,
                                std::string_view place, const char* what) {
    static_assert(N < 10, "places name the parts by one digit");
    auto fail = [&] {
        Fail(context, place, std::string("expected ") + what + ", " + Found(value));
    };
    if (!value.is_array() || value.size() != N) fail();
    std::array<float, N> out{};
    for (size_t i = 0; i < N; ++i) {
        if (!value[i].is_number()) fail();
        const char digit[2] = {static_cast<char>('0' + i), '\0'};
        out[i] = ReadFloat(context, value[i], PlaceUnder(place, digit));
    }
    return out;
}

}  // namespace detail
}  // namespace crumb
