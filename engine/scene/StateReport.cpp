/*
 * Collects sections of a run's state and writes them as one JSON object, to a string or a file.
 * The slot list holds both the key order and the writers: the constructor fills it with the fixed
 * head, so later keys from Declare or Register land behind it. Write walks the list, and WriteFile
 * puts that text on disk.
 */
#include "engine/scene/StateReport.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "engine/scene/Log.hpp"

namespace crumb {

namespace {

struct StandardKey {
    const char* Key;
    StateReport::EmptyValue Empty;
};

// The report's fixed head, in the order tools have seen since the first report.
constexpr StandardKey StandardKeys[] = {
    {"frames", StateReport::EmptyValue::Null},
    {"time", StateReport::EmptyValue::Null},
    {"seed", StateReport::EmptyValue::Null},
    {"player", StateReport::EmptyValue::Null},
    {"inventory", StateReport::EmptyValue::List},
    {"milestones", StateReport::EmptyValue::List},
    {"analyticsQueue", StateReport::EmptyValue::Null},
    {"pools", StateReport::EmptyValue::List},
    {"labels", StateReport::EmptyValue::List},
};

}  // namespace

StateReport::StateReport(Scene&) {
    for (const StandardKey& standard : StandardKeys)
        Declare(standard.Key, standard.Empty);
}

// Adds a missing key at the end, written as null while nothing provides it. The reference lasts
// only until another slot is added, which may move the list.
StateReport::Slot& StateReport::SlotFor(std::string_view key) {
    for (Slot& slot : slots) {
        if (slot.Key == key) return slot;
    }
    return slots.emplace_back(Slot{std::string(key), EmptyValue::Null, {}});
}

void StateReport::Declare(std::string_view key, EmptyValue empty) {
    for (const Slot& slot : slots) {
        if (slot.Key == key) return;
    }
    slots.push_back({std::string(key), empty, {}});
}

void StateReport::Register(std::string_view key, Section write) {
    Slot& slot = SlotFor(key);
    // A section whose owner is gone is replaced without a warning.
    if (slot.Write.IsAlive()) {
        Warn("state report: two sections provide \"" + std::string(key) +
             "\"; the one registered last is written");
    }
    slot.Write = std::move(write);
}

std::string StateReport::Write() const {
    JsonWriter out;
    out.BeginObject();
    for (const Slot& slot : slots) {
        out.Key(slot.Key);
        if (slot.Write.IsAlive()) {
            slot.Write(out);
        } else if (slot.Empty == EmptyValue::List) {
            out.BeginArray();
            out.EndArray();
        } else {
            out.Null();
        }
    }
    out.EndObject();
    return out.Text();
}

// Written beside the file and renamed over it, so a tool watching the file never reads half a
// report.
std::optional<std::string> StateReport::WriteFile(const std::filesystem::path& file) const {
    const std::string text = Write();
    std::filesystem::path partial = file;
    partial += ".partial";
    // The error number is passed by value, so removing the partial file cannot change the reason
    // given; an error from the removal itself is dropped. With error 0, no reason is added.
    auto failure = [&](const char* what, int error) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        std::string why = error ? std::string(" (") + std::strerror(error) + ")" : "";
        return file.string() + ": cannot write the state dump: " + what + why;
    };
    errno = 0;
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) return failure("cannot create it", errno);
    out << text;
    out.close();
    // Closing flushes what the stream still buffers, so a full disk may show only now; checking
    // earlier could put a cut-off report in place.
    if (!out) return failure("writing failed", errno);
    std::error_code renamed;
    std::filesystem::rename(partial, file, renamed);
    if (renamed) return failure("cannot replace it", renamed.value());
    return std::nullopt;
}

}  // namespace crumb
