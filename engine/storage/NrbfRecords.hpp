#pragma once
// Typed records over MS-NRBF documents: what a codec for a family of serialised .NET classes
// shares, so that the codec itself says only how each of its classes is laid out.
//
// Writing: a layout (derived from RecordLayout) builds a record's classes and array descriptions
// once per thread; each save clears its objects and refills them through a RecordEncoder.
// Reading: a stream is read into a thread's reused document and a RecordDecoder turns its
// objects into values; a value of the wrong kind ends the decode with a message naming the field.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/storage/Nrbf.hpp"

namespace crumb::nrbf {

// The class name every List<T> of the core library begins with.
inline constexpr std::string_view ListClassPrefix = "System.Collections.Generic.List`1";

// The primitive members of List<T> (_size, _version), for class records that carry no member
// types; nothing for any other class or member.
std::optional<PrimitiveType> ListMemberType(std::string_view className,
                                            std::string_view memberName);

// A List<T> class of the core library named `name`, over `_items` of `itemsType`.
uint32_t AddListClass(Document& doc, std::string_view name, TypeInfo itemsType);

// ---- writing ----

// What every layout starts with: its document and the library its own classes live in.
struct RecordLayout {
    // Records stay within this room, so that saving one, the first time too, allocates nothing.
    static constexpr size_t ObjectRoom = 256;
    static constexpr size_t ValueRoom = 1024;
    static constexpr size_t TextRoom = 8192;

    explicit RecordLayout(std::string_view library) : Library(Doc.AddLibrary(library)) {
        Doc.Reserve(ObjectRoom, ValueRoom, TextRoom);
    }

    Document Doc;
    uint32_t Library;

    // A class of the layout's library.
    uint32_t Class(std::string_view name, std::initializer_list<MemberDefinition> members) {
        return Doc.AddClass(name, Library, members);
    }
};

// The thread's layout of type `Layout`, made on its first use and emptied of objects: every save
// after the first only refills the objects and values of the same document.
template <typename Layout>
Layout& ReusedLayout() {
    thread_local Layout layout;
    layout.Doc.ClearObjects();
    return layout;
}

// Fills the objects of one record into a layout's document.
class RecordEncoder {
public:
    explicit RecordEncoder(Document& doc) : Doc(doc) {}

    Document& Doc;

    Value& Slot(uint32_t object, size_t i) { return Doc.Values[Doc.Objects[object].First + i]; }

    // A class object of `classInfo` as the stream's root.
    uint32_t Root(uint32_t classInfo) {
        const uint32_t root = Doc.AddClassObject(classInfo);
        Doc.Root = Value::Ref(root);
        return root;
    }

    // A float[] described by `arrayInfo`; null for no floats.
    Value FloatArray(const std::optional<std::vector<float>>& floats, uint32_t arrayInfo) {
        if (!floats) return Value::Null();
        const uint32_t array = Doc.AddArrayObject(arrayInfo, static_cast<uint32_t>(floats->size()));
        for (size_t i = 0; i < floats->size(); ++i)
            Slot(array, i) = Value::Single((*floats)[i]);
        return Value::Ref(array);
    }

    // .NET keeps one empty string object; equal non-empty strings stay separate objects.
    Value String(const std::optional<std::string>& text) {
        if (!text) return Value::Null();
        if (text->empty()) {
            if (emptyString == NoString) emptyString = Doc.AddString({});
            return Value::Ref(emptyString);
        }
        return Value::Ref(Doc.AddString(*text));
    }

    // A List<T> object of class `listClass` over an `_items` array described by `arrayInfo`, as
    // long as the list's capacity; returns the list and fills `array`. `list` offers IsNull,
    // Count, Capacity and Version, as List<T> keeps them.
    template <typename L>
    Value List(const L& list, uint32_t listClass, uint32_t arrayInfo, uint32_t& array) {
        if (list.IsNull()) return Value::Null();
        const uint32_t object = Doc.AddClassObject(listClass);
        array = Doc.AddArrayObject(arrayInfo, static_cast<uint32_t>(list.Capacity()));
        Slot(object, 0) = Value::Ref(array);
        Slot(object, 1) = Value::Int32(list.Count());
        Slot(object, 2) = Value::Int32(list.Version());
        return Value::Ref(object);
    }

    // Appends the document as one stream to `out`.
    void Finish(std::string& out) const { Write(Doc, out); }

private:
    static constexpr uint32_t NoString = UINT32_MAX;
    uint32_t emptyString = NoString;
};

// Numbers distinct addresses in order of first sight, in a table reused from save to save: an
// object listed twice is written once and referred to twice.
class AddressTable {
public:
    // Empties the table for `count` keys. A slot counts as filled only when it carries the
    // stamp of the current use, so emptying is a new stamp rather than a pass over the slots.
    void Reset(size_t count);
    // The number of `key`, or `next` when it is new; and whether it was new.
    std::pair<uint32_t, bool> Insert(const void* key, uint32_t next) {
        size_t i = Hash(key) & mask;
        for (; slots[i].Stamp == stamp; i = (i + 1) & mask) {
            if (slots[i].Key == key) return {slots[i].Number, false};
        }
        slots[i] = {key, next, stamp};
        return {next, true};
    }

private:
    struct Slot {
        const void* Key = nullptr;
        uint32_t Number = 0;
        uint32_t Stamp = 0;  // of the use that filled it
    };
    size_t mask = 0;
    uint32_t stamp = 0;
    std::vector<Slot> slots;

    static size_t Hash(const void* key) {
        return static_cast<size_t>(
            (reinterpret_cast<uintptr_t>(key) >> 4) * 0x9e3779b97f4a7c15ull >> 32);
    }
};

// ---- reading ----

// Thrown by RecordDecoder when a value is not what the record needs; DecodeRoot turns it into
// the error of the decode.
struct DecodeFailure {
    std::string What;
};

[[noreturn]] void FailDecode(std::string what);

// Reads the values of a document's objects as the fields of records. `what` arguments name the
// field ("LandData.Amount") for the message of a failure.
class RecordDecoder {
public:
    explicit RecordDecoder(const Document& doc) : Doc(doc) {}

    const Document& Doc;

    // The root object, which must be a class object named `className`.
    const Object& Root(std::string_view className) const {
        const Object& root = Doc.At(Doc.Root);
        const std::string_view type = TypeName(root);
        if (type != className) FailRoot(type, className);
        return root;
    }

    // The class name of `o`; "System.String" for a string, "array" for an array.
    std::string_view TypeName(const Object& o) const {
        switch (o.Kind) {
            case ObjectKind::String:
                return "System.String";
            case ObjectKind::Array:
                return "array";
            default:
                return Doc.NameOf(Doc.ClassOf(o));
        }
    }

    // A missing member reads as null, the way the runtime leaves a field it finds no value for.
    const Value& Member(const Object& o, std::string_view name) const {
        const Value* v = Doc.Member(o, name);
        return v ? *v : null;
    }

    // An integral primitive of any width that fits 32 bits; 0 for null. `field` names a member
    // of `what`, joined to it only for the message.
    int32_t Int32(const Value& v, std::string_view what, std::string_view field = {}) const {
        if (v.IsNull()) return 0;
        if (v.IsPrimitive() && v.Type == PrimitiveType::Int32) return static_cast<int32_t>(v.Bits);
        return WideInt32(v, what, field);
    }

    // An integral primitive, true when not 0; false for null.
    bool Bool(const Value& v, std::string_view what) const {
        if (v.IsNull()) return false;
        auto n = v.AsInteger();
        if (!n) FailNotA(what, "Boolean");
        return *n != 0;
    }

    std::optional<std::string> String(const Value& v, std::string_view what) const {
        std::optional<std::string> text;
        StringInto(v, what, text);
        return text;
    }

    // The same built in place, for a field of a record being filled.
    void StringInto(const Value& v, std::string_view what, std::optional<std::string>& out) const {
        if (v.IsNull()) return out.reset();
        const Object* s = Doc.Deref(v, ObjectKind::String);
        if (!s) FailNotA(what, "string");
        out.emplace(Doc.TextOf(*s));
    }

    // A one-dimensional float[]; nothing for null.
    std::optional<std::vector<float>> Floats(const Value& v, std::string_view what) const;

    // The class object `v` refers to, which must be of the class named `className`.
    const Object& ClassObject(const Value& v, std::string_view className,
                              std::string_view what) const;

    // The entries of a List<T>: the first _size elements of _items; nothing for a null list.
    struct ListView {
        bool Null = true;
        std::span<const Value> Entries;
        int32_t Capacity = 0, Version = 0;
    };

    ListView List(const Value& v, std::string_view what) const;

private:
    static inline const Value null{};

    int32_t WideInt32(const Value& v, std::string_view what, std::string_view field) const;
    [[noreturn]] static void FailRoot(std::string_view type, std::string_view className);
    [[noreturn]] static void FailNotA(std::string_view what, std::string_view kind);
};

// The values of named members, with the members' positions looked up once per class rather than
// once per object: the entries of a list usually share one class record.
template <size_t N>
class MemberFinder {
public:
    explicit MemberFinder(std::array<std::string_view, N> names) : names(names) {}

    // The values of `names` in the class object `o`; a missing member reads as null.
    std::array<const Value*, N> Of(const Document& doc, const Object& o) {
        if (o.Info != cls) {
            cls = o.Info;
            for (size_t i = 0; i < N; ++i)
                indices[i] = doc.MemberIndex(doc.Classes[cls], names[i]).value_or(Missing);
        }
        static const Value null;
        std::array<const Value*, N> values;
        for (size_t i = 0; i < N; ++i)
            values[i] = indices[i] == Missing ? &null : &doc.Values[o.First + indices[i]];
        return values;
    }

private:
    static constexpr uint32_t Missing = UINT32_MAX;
    std::array<std::string_view, N> names;
    uint32_t cls = Missing;
    std::array<uint32_t, N> indices{};
};

// Reads `bytes` into the document of the last stream read on this thread, which it returns:
// reused, so that a read after the first allocates only for what is built from it. The document
// stays valid until the thread's next read, and refers to `bytes`. Null with `error` set (when
// given) for a damaged stream.
const Document* ReadReused(std::string_view bytes, std::string* error,
                           const MemberTypeResolver& resolver,
                           TrailingBytes trailing = TrailingBytes::Ignored);

// Reads `bytes`, checks that its root is a class object named `rootClass` and returns what
// `build(decoder, root)` makes of it; nothing with `error` set when the stream is damaged, its
// root is another class, or `build` ends in FailDecode.
template <typename Build>
auto DecodeRoot(std::string_view bytes, std::string* error, const MemberTypeResolver& resolver,
                std::string_view rootClass, Build&& build,
                TrailingBytes trailing = TrailingBytes::Ignored)
    -> std::optional<std::invoke_result_t<Build, const RecordDecoder&, const Object&>> {
    const Document* doc = ReadReused(bytes, error, resolver, trailing);
    if (!doc) return std::nullopt;
    try {
        const RecordDecoder decoder(*doc);
        return build(decoder, decoder.Root(rootClass));
    } catch (const DecodeFailure& failure) {
        if (error) *error = failure.What;
        return std::nullopt;
    }
}

// The class name of the root object of a readable stream ("LandData", "System.String", ...).
std::optional<std::string> RootTypeName(std::string_view bytes, std::string* error,
                                        const MemberTypeResolver& resolver);

}  // namespace crumb::nrbf
