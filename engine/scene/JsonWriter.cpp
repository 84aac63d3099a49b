/*
 * Builds the document by appending to one string while a stack of levels tracks the open objects
 * and lists. Keys and list elements pass through NextItem, which places the comma, line break and
 * indent; a member's value follows its key directly. Containers are first laid out over several
 * lines, and Close then rewrites a short one in place. The outermost container must be closed
 * before Text gives the result, and nothing can be written after that.
 */
#include "engine/scene/JsonWriter.hpp"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace crumb {

namespace {

constexpr size_t IndentWidth = 2;
// A list or object of plain values that fits on its line when joined is written that way.
constexpr size_t LineLimit = 100;

[[noreturn]] void Misuse(const std::string& what) {
    throw std::logic_error("JsonWriter: " + what);
}

template <class T>
std::string Shortest(T value) {
    // Without a precision, to_chars gives the fewest digits that read back as the same value. Its
    // output has no terminator, hence the string built from two pointers; 32 bytes hold the
    // longest double or 64-bit integer.
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Raw line breaks only ever come from the layout (strings hold theirs escaped), so a break and
// the indent after it become one blank, or nothing next to a bracket.
std::string Joined(std::string_view text) {
    // For example, a list laid out as "[", "  1,", "  0", "]" on four lines becomes "[1, 0]": the
    // breaks beside the brackets vanish and the one after the comma turns into a blank.
    std::string joined;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') {
            joined += text[i];
            continue;
        }
        size_t next = text.find_first_not_of(' ', i + 1);
        char after = next < text.size() ? text[next] : ']';
        char before = joined.empty() ? '[' : joined.back();
        bool atBracket = before == '[' || before == '{' || after == ']' || after == '}';
        if (!atBracket) joined += ' ';
        // The loop's increment then lands on the first character after the indent.
        i = next - 1;
    }
    return joined;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    static constexpr char Hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out += Hex[(c >> 4) & 0xf];
                    out += Hex[c & 0xf];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

JsonWriter& JsonWriter::Key(std::string_view key) {
    if (levels.empty() || levels.back().Kind != '{') Misuse("a key outside an object");
    if (keyPending) Misuse("a key where the value of the key before it is due");
    NextItem();
    AppendJsonString(out, key);
    out += ": ";
    // Tells BeforeValue that the next value belongs here, on the key's line, with no comma or
    // break of its own.
    keyPending = true;
    return *this;
}

void JsonWriter::String(std::string_view text) {
    BeforeValue();
    AppendJsonString(out, text);
}

void JsonWriter::Bool(bool value) {
    Raw(value ? "true" : "false");
}

void JsonWriter::Null() {
    Raw("null");
}

void JsonWriter::Number(double value) {
    if (!std::isfinite(value)) return Null();
    Raw(Shortest(value));
}

// Written with the digits a float needs, so 0.1f reads 0.1 rather than 0.10000000149011612.
void JsonWriter::Number(float value) {
    if (!std::isfinite(value)) return Null();
    Raw(Shortest(value));
}

void JsonWriter::Signed(int64_t value) {
    Raw(Shortest(value));
}

void JsonWriter::Unsigned(uint64_t value) {
    Raw(Shortest(value));
}

void JsonWriter::Vector(Vector3 value) {
    BeginArray();
    Number(value.x);
    Number(value.y);
    Number(value.z);
    EndArray();
}

const std::string& JsonWriter::Text() const {
    if (!finished) Misuse("the document is not finished");
    return out;
}

void JsonWriter::Raw(std::string_view text) {
    BeforeValue();
    out += text;
}

void JsonWriter::BeforeValue() {
    // With no level open a plain value is always refused, so the document's root is an object or a
    // list; Open skips this check for the root.
    if (levels.empty()) {
        Misuse(finished ? "a second value after the document's end"
                        : "a plain value outside an object or a list");
    }
    if (levels.back().Kind == '{') {
        if (!keyPending) Misuse("a value in an object without a key");
        keyPending = false;
        return;
    }
    NextItem();
}

void JsonWriter::NextItem() {
    Level& level = levels.back();
    if (level.Items++ > 0) out += ',';
    out += '\n';
    // The open levels give the depth: an item inside two containers is indented four spaces.
    out.append(levels.size() * IndentWidth, ' ');
}

void JsonWriter::Open(char kind) {
    if (finished) Misuse("a second value after the document's end");
    if (!levels.empty()) {
        BeforeValue();
        // Marks only the direct parent, which is enough: every container further out was marked
        // when its own child opened.
        levels.back().HasContainers = true;
    }
    // Start is taken after BeforeValue has written any comma and indent, so it is the offset of
    // the bracket itself.
    levels.push_back({kind, out.size()});
    out += kind;
}

void JsonWriter::Close(char kind) {
    if (levels.empty() || levels.back().Kind != kind) {
        Misuse(std::string("closing ") + (kind == '{' ? "an object" : "a list") +
               " that is not open");
    }
    if (keyPending) Misuse("closing an object while a key waits for its value");
    Level level = levels.back();
    levels.pop_back();
    // An empty container gets no break and stays "[]" or "{}". The level is already popped, so the
    // closing bracket aligns with the line that opened it.
    if (level.Items > 0) {
        out += '\n';
        out.append(levels.size() * IndentWidth, ' ');
    }
    out += kind == '{' ? '}' : ']';
    if (!level.HasContainers) JoinIfShort(level);
    if (levels.empty()) {
        finished = true;
        out += '\n';
    }
}

void JsonWriter::JoinIfShort(const Level& level) {
    std::string joined = Joined(std::string_view(out).substr(level.Start));
    size_t lineStart = out.rfind('\n', level.Start);
    // Counts what already stands on the line before the bracket, indent and key included. After 7
    // such columns a joined text of 93 characters still fits, while one of 94 keeps its several
    // lines.
    size_t before = level.Start - (lineStart == std::string::npos ? 0 : lineStart + 1);
    if (before + joined.size() > LineLimit) return;
    out.resize(level.Start);
    out += joined;
}

}  // namespace crumb
