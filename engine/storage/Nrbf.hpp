#pragma once
// A general reader and writer for MS-NRBF, the binary object-graph format of the .NET
// serializer, over a small object model: a Document owns every object of one stream (class
// instances, arrays and strings) in flat tables addressed by index.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Utf8.hpp"

namespace crumb::nrbf {

enum class PrimitiveType : uint8_t {
    Boolean = 1,
    Byte = 2,
    Char = 3,
    Decimal = 5,
    Double = 6,
    Int16 = 7,
    Int32 = 8,
    Int64 = 9,
    SByte = 10,
    Single = 11,
    TimeSpan = 12,
    DateTime = 13,
    UInt16 = 14,
    UInt32 = 15,
    UInt64 = 16,
};

enum class BinaryType : uint8_t {
    Primitive = 0,
    String = 1,
    Object = 2,
    SystemClass = 3,
    Class = 4,
    ObjectArray = 5,
    StringArray = 6,
    PrimitiveArray = 7,
};

inline constexpr uint32_t NoLibrary = UINT32_MAX;

namespace detail {

// Copies s[0, n) for sizeof(Word) <= n <= 2 * sizeof(Word): the first and the last word.
template <typename Word>
void CopyWords(char* p, const char* s, size_t n) {
    Word head, tail;
    std::memcpy(&head, s, sizeof head);
    std::memcpy(&tail, s + n - sizeof tail, sizeof tail);
    std::memcpy(p, &head, sizeof head);
    std::memcpy(p + n - sizeof tail, &tail, sizeof tail);
}

// memcpy for the short texts of a save: two overlapping whole-word copies rather than a call.
inline void CopyBytes(char* p, const char* s, size_t n) {
    if (n >= 8 && n <= 16) {
        CopyWords<uint64_t>(p, s, n);
    } else if (n >= 4 && n < 8) {
        CopyWords<uint32_t>(p, s, n);
    } else if (n > 16) {
        std::memcpy(p, s, n);
    } else {
        for (size_t i = 0; i < n; ++i)
            p[i] = s[i];
    }
}

}  // namespace detail

// A piece of text of a document (a name, a string, a decimal): in the document's own buffer, or,
// for a document read from a stream, in the stream's bytes, so that reading allocates nothing per
// text.
struct TextRef {
    uint32_t Offset = 0;
    uint32_t Length = 0;
    bool InSource = false;  // in the bytes the document was read from
    bool operator==(const TextRef&) const = default;
};

// The declared type of a member or of the elements of a BinaryArray.
struct TypeInfo {
    BinaryType Binary = BinaryType::Object;
    PrimitiveType Primitive = PrimitiveType::Int32;  // Primitive and PrimitiveArray
    TextRef ClassName;                               // SystemClass and Class
    uint32_t Library = NoLibrary;                    // Class: index into Document::Libraries

    static TypeInfo Of(PrimitiveType type) { return {BinaryType::Primitive, type, {}, NoLibrary}; }
    static TypeInfo Of(BinaryType binary) { return {binary, PrimitiveType::Int32, {}, NoLibrary}; }
    bool operator==(const TypeInfo&) const = default;
};

struct MemberInfo {
    TextRef Name;
    TypeInfo Type;
    bool operator==(const MemberInfo&) const = default;
};

// A member as given to Document::AddClass.
struct MemberDefinition {
    std::string_view Name;
    TypeInfo Type;
};

// Class metadata, shared by every object of the class (ClassWithId reuses it).
struct ClassInfo {
    TextRef Name;
    uint32_t Library = NoLibrary;  // NoLibrary: a class of the core library
    uint32_t FirstMember = 0;      // the members are Document::Members[FirstMember, + MemberCount)
    uint32_t MemberCount = 0;
    // False for class records written without member types (the TypesWhenNeeded form); the
    // member types are still known, from the type resolver, so the record can be rewritten.
    bool TypesInStream = true;
    bool operator==(const ClassInfo&) const = default;
};

enum class ValueKind : uint8_t { Null, Primitive, Object };

// A member value or array element: null, a primitive, or an object of the document.
struct Value {
    ValueKind Kind = ValueKind::Null;
    PrimitiveType Type = PrimitiveType::Int32;
    uint32_t Object = 0;  // ValueKind::Object: index into Document::Objects
    // Little-endian payload zero-extended to 64 bits; Char holds the code point, Decimal the
    // index of its text in Document::Decimals.
    uint64_t Bits = 0;

    static Value Null() { return {}; }
    static Value Ref(uint32_t object) {
        return {ValueKind::Object, PrimitiveType::Int32, object, 0};
    }
    static Value Bool(bool v) { return {ValueKind::Primitive, PrimitiveType::Boolean, 0, v}; }
    static Value Int32(int32_t v) {
        return {ValueKind::Primitive, PrimitiveType::Int32, 0, static_cast<uint32_t>(v)};
    }
    static Value Single(float v);

    bool IsNull() const { return Kind == ValueKind::Null; }
    bool IsPrimitive() const { return Kind == ValueKind::Primitive; }
    float AsSingle() const;
    // An integral primitive (of any width) as a signed 64-bit value; nothing for other types.
    std::optional<int64_t> AsInteger() const;
    bool operator==(const Value&) const = default;
};

// Which record an array is written as.
enum class ArrayRecord : uint8_t { SinglePrimitive, SingleObject, SingleString, Binary };

enum class BinaryArrayType : uint8_t {
    Single = 0,
    Jagged = 1,
    Rectangular = 2,
    SingleOffset = 3,
    JaggedOffset = 4,
    RectangularOffset = 5,
};

struct ArrayInfo {
    ArrayInfo() = default;
    ArrayInfo(ArrayRecord record, TypeInfo element) : Record(record), Element(std::move(element)) {}
    ArrayInfo(ArrayRecord record, TypeInfo element, BinaryArrayType shape,
              std::vector<int32_t> lengths, std::vector<int32_t> lowerBounds = {})
        : Record(record),
          Element(std::move(element)),
          Shape(shape),
          Lengths(std::move(lengths)),
          LowerBounds(std::move(lowerBounds)) {}

    ArrayRecord Record = ArrayRecord::SingleObject;
    TypeInfo Element;  // SinglePrimitive: Primitive; SingleString: String; SingleObject: Object
    BinaryArrayType Shape = BinaryArrayType::Single;  // Binary only
    // Binary only: one per dimension; empty for one dimension as long as the object's Count
    // (what the reader leaves for a one-dimensional array without lower bounds).
    std::vector<int32_t> Lengths;
    std::vector<int32_t> LowerBounds;  // Binary only, the *Offset shapes
    bool operator==(const ArrayInfo&) const = default;
};

enum class ObjectKind : uint8_t { String, Class, Array };

struct Object {
    ObjectKind Kind = ObjectKind::Class;
    // Written in place at its first reference rather than as a record of its own (value types
    // such as enums; strings always are). Set by the reader when it met the object in place.
    bool Inline = false;
    TextRef Text;        // String
    uint32_t Info = 0;   // Class: index into Classes; Array: index into Arrays
    uint32_t First = 0;  // first member value or element, in Document::Values
    uint32_t Count = 0;
};

struct Document {
    std::vector<TextRef> Libraries;  // assembly names
    std::vector<ClassInfo> Classes;
    std::vector<MemberInfo> Members;  // of all classes, each class a range
    std::vector<ArrayInfo> Arrays;
    std::vector<Object> Objects;
    std::vector<Value> Values;
    std::vector<TextRef> Decimals;  // Decimal primitives
    Value Root;

    // Text of an object (a string, a decimal).
    TextRef AddText(std::string_view text) {
        if (chars.size() - charsUsed < text.size()) return AddTextGrowing(text);
        const TextRef ref{static_cast<uint32_t>(charsUsed), static_cast<uint32_t>(text.size())};
        detail::CopyBytes(chars.data() + charsUsed, text.data(), text.size());
        charsUsed += text.size();
        return ref;
    }
    // Text of the metadata (library, class and member names), which ClearObjects keeps.
    TextRef AddName(std::string_view name);
    std::string_view TextOf(TextRef text) const {
        return {(text.InSource ? SourceBytes() : chars.data()) + text.Offset, text.Length};
    }
    // Points the document's source texts at `bytes`, which must outlive its use.
    void ReferSource(std::string_view bytes) {
        source = bytes;
        ownedSource.clear();
        ownsSource = false;
    }
    // Copies the source bytes into the document, which then no longer needs them.
    void OwnSource() {
        ownedSource.assign(source);
        ownsSource = true;
    }
    uint32_t AddLibrary(std::string_view name);
    TypeInfo SystemClassType(std::string_view name);
    TypeInfo ClassType(std::string_view name, uint32_t library);
    uint32_t AddClass(std::string_view name, uint32_t library,
                      std::span<const MemberDefinition> members, bool typesInStream = true);
    uint32_t AddClass(std::string_view name, uint32_t library,
                      std::initializer_list<MemberDefinition> members, bool typesInStream = true) {
        return AddClass(name, library, std::span(members.begin(), members.size()), typesInStream);
    }
    uint32_t AddArrayInfo(ArrayInfo info);
    // A text that is not well-formed UTF-8 is kept with U+FFFD in place of each bad sequence:
    // readers refuse such a string, and with it the whole stream.
    uint32_t AddString(std::string_view text) {
        const TextRef ref = utf8::IsValid(text) ? AddText(text) : AddRepairedText(text);
        Objects.push_back({ObjectKind::String, true, ref, 0, 0, 0});
        return static_cast<uint32_t>(Objects.size() - 1);
    }
    uint32_t AddDecimal(std::string_view text);
    // A class object with one null value per member, to be filled through Values.
    uint32_t AddClassObject(uint32_t classInfo, bool inlineObject = false);
    // `count` such objects at once; the index of the first, the others follow it.
    uint32_t AddClassObjects(uint32_t classInfo, uint32_t count, bool inlineObject = false);
    uint32_t AddArray(ArrayInfo info, uint32_t length);
    // An array object described by Arrays[info]; arrays of one shape may share a description.
    uint32_t AddArrayObject(uint32_t info, uint32_t length);

    // Room for this many objects, their values and text, so that a writer that stays within it
    // allocates nothing, from the first stream on; the writer's own tables take the same room.
    void Reserve(size_t objects, size_t values, size_t textBytes);
    // Empties the document; its tables keep their capacity, so a document reused for stream
    // after stream stops allocating once it has held the largest.
    void Clear();
    // Drops the objects, values and their texts but keeps the libraries, classes and array
    // descriptions, for a writer that fills the same classes again and again.
    void ClearObjects();

    const Object& At(const Value& v) const { return Objects[v.Object]; }
    const ClassInfo& ClassOf(const Object& o) const { return Classes[o.Info]; }
    const ArrayInfo& ArrayOf(const Object& o) const { return Arrays[o.Info]; }
    std::span<const MemberInfo> MembersOf(const ClassInfo& c) const {
        return {Members.data() + c.FirstMember, c.MemberCount};
    }
    std::string_view NameOf(const ClassInfo& c) const { return TextOf(c.Name); }
    std::string_view LibraryName(uint32_t library) const { return TextOf(Libraries[library]); }
    // The text of a string object.
    std::string_view TextOf(const Object& o) const { return TextOf(o.Text); }
    std::string_view DecimalText(const Value& v) const { return TextOf(Decimals[v.Bits]); }
    std::span<const Value> ValuesOf(const Object& o) const {
        return {Values.data() + o.First, o.Count};
    }
    std::span<Value> ValuesOf(const Object& o) { return {Values.data() + o.First, o.Count}; }
    // The position of the member named `name` among the members of class `c`.
    std::optional<uint32_t> MemberIndex(const ClassInfo& c, std::string_view name) const;
    // The value of the member named `name` of a class object, or null when it has none.
    const Value* Member(const Object& o, std::string_view name) const;
    // The object a value refers to when it is an object of kind `kind`, else null.
    const Object* Deref(const Value& v, ObjectKind kind) const {
        if (v.Kind != ValueKind::Object || Objects[v.Object].Kind != kind) return nullptr;
        return &Objects[v.Object];
    }

private:
    // Every text the document holds itself, addressed by TextRef, in [0, charsUsed): the buffer
    // grows in steps and is written in place, so adding a short text is a copy, not a call.
    std::string chars;
    size_t charsUsed = 0;
    // Where the text of the objects begins: ClearObjects keeps what lies before it.
    size_t metadataChars = 0;
    std::string_view source;
    std::string ownedSource;  // survives moves and copies of the document, unlike a view of it
    bool ownsSource = false;

    TextRef AddTextGrowing(std::string_view text);
    TextRef AddRepairedText(std::string_view text);
    const char* SourceBytes() const { return ownsSource ? ownedSource.data() : source.data(); }
};

struct ReadError {
    size_t Offset = 0;
    std::string What;
    std::string Message() const;  // "offset 0x1a: what"
};

// Tells the reader the type of a member of a class record that carries no member types;
// nothing means "not a primitive" (its value is then a record of its own).
using MemberTypeResolver = std::function<std::optional<PrimitiveType>(std::string_view className,
                                                                      std::string_view memberName)>;

struct ReadResult {
    std::optional<Document> Doc;              // set on success
    ReadError Error;                          // set on failure
    size_t Consumed = 0;                      // bytes up to and including the message end
    std::array<uint32_t, 18> RecordCounts{};  // records read, by record type byte
    explicit operator bool() const { return Doc.has_value(); }
};

// What a reader makes of bytes after a stream's message end: the format leaves them unread, yet a
// file meant to hold one stream and nothing else is damaged when they are there.
enum class TrailingBytes : uint8_t { Ignored, Refused };

// Reads one stream from the start of `bytes`; bytes after its message end are not looked at.
ReadResult Read(std::string_view bytes, const MemberTypeResolver& resolver = {});
// The same into `doc` (cleared first, capacity kept, so a document reused for many reads
// allocates little); false with `error` set, and `doc` empty, when the stream is damaged. The
// document's texts stay in `bytes`: keep them while using it, or call doc.OwnSource().
// `consumed`, when given, gets the bytes up to and including the message end.
bool Read(std::string_view bytes, Document& doc, ReadError& error,
          const MemberTypeResolver& resolver = {}, size_t* consumed = nullptr);

// Writes `doc` as one stream, the way the .NET writer arranges it: header, libraries just
// before their first use, ids in order of first reference, referenced objects after the
// record that refers to them, runs of nulls folded.
std::string Write(const Document& doc);
void Write(const Document& doc, std::string& out);

}  // namespace crumb::nrbf
