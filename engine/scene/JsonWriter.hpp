#pragma once
// Writes one JSON document as text, for reports that game code fills in without a JSON library.
// Members and elements go one to a line, indented two spaces a level; a list or object of plain
// values that fits in 100 columns stays on one line ([1, 0, 2.5]). Misuse (a key outside an object,
// a value where a key is due, closing the wrong kind, reading an unfinished document) throws
// std::logic_error: it is a fault in the calling code.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Math.hpp"

namespace crumb {

// `text` as a JSON string, appended to `out`, escaped as the JSON library writes it (the
// two-letter escapes, other control characters as \u00xx, the rest as it is): analytics lines
// written without the library match the ones written with it byte for byte.
void AppendJsonString(std::string& out, std::string_view text);

class JsonWriter {
public:
    void BeginObject() { Open('{'); }
    void EndObject() { Close('{'); }
    void BeginArray() { Open('['); }
    void EndArray() { Close('['); }
    // The next value is this member's.
    JsonWriter& Key(std::string_view key);

    void String(std::string_view text);
    void Bool(bool value);
    void Null();
    // A value that is not finite is written as null, since JSON has no such numbers.
    void Number(double value);
    void Number(float value);
    template <std::integral T>
    requires(!std::same_as<T, bool>) void Number(T value) {
        if constexpr (std::is_signed_v<T>) {
            Signed(value);
        } else {
            Unsigned(value);
        }
    }
    // [x, y, z]
    void Vector(Vector3 value);

    bool Finished() const { return finished; }
    // The whole document, ending in a newline.
    const std::string& Text() const;

private:
    struct Level {
        char Kind;  // '{' or '['
        size_t Start;
        size_t Items = 0;
        bool HasContainers = false;
    };

    void Signed(int64_t value);
    void Unsigned(uint64_t value);
    void Raw(std::string_view text);
    void BeforeValue();
    void NextItem();
    void Open(char kind);
    void Close(char kind);
    void JoinIfShort(const Level& level);

    std::string out;
    std::vector<Level> levels;
    bool keyPending = false;
    bool finished = false;
};

}  // namespace crumb
