#pragma once
// The run's observable state as one JSON object, for testers and tools that check a run without
// reading its narration. Each section is a key and a delegate that writes the key's value;
// engine modules and components register theirs, and a section ends with its owner.
//
// The standard keys come first, in a fixed order, and are always there: one nobody provides is
// written as its empty value ([] for a list, null otherwise). Other keys follow in the order
// they were first registered, and stay (as null) when their section's owner is gone. Keys are a
// contract with the tools that read the report: add new ones, never rename one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Delegate.hpp"
#include "engine/scene/JsonWriter.hpp"
#include "engine/scene/Scene.hpp"

namespace crumb {

class StateReport : public SceneService {
public:
    using Section = Delegate<void(JsonWriter&)>;
    enum class EmptyValue { Null, List };

    explicit StateReport(Scene&);

    // Gives `key` its place after the keys before it, written as `empty` while nothing
    // provides it. Declaring a key again changes nothing.
    void Declare(std::string_view key, EmptyValue empty);
    // `write` provides `key` (which it writes as one value) while its owner lives. Registering
    // a key that a live section provides replaces that section, with a warning.
    void Register(std::string_view key, Section write);

    std::string Write() const;
    // Writes the report to `file`, replacing it; on failure, says why.
    std::optional<std::string> WriteFile(const std::filesystem::path& file) const;

private:
    struct Slot {
        std::string Key;
        EmptyValue Empty = EmptyValue::Null;
        Section Write;
    };

    Slot& SlotFor(std::string_view key);

    std::vector<Slot> slots;
};

}  // namespace crumb
