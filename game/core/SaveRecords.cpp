#include "game/core/SaveRecords.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "engine/storage/Nrbf.hpp"

using namespace crumb::nrbf;

namespace {

constexpr std::string_view ListPrefix = "System.Collections.Generic.List`1";
constexpr std::string_view StringListName =
    "System.Collections.Generic.List`1[[System.String, mscorlib, Version=4.0.0.0, "
    "Culture=neutral, PublicKeyToken=b77a5c561934e089]]";
constexpr std::string_view ItemName = "InventoryData+Item";
constexpr std::string_view BuildTypeName = "BuildData+BuildType";

// Member types of the record classes, for streams whose class records carry none.
std::optional<PrimitiveType> PrimitiveMemberOf(std::string_view cls, std::string_view member) {
    if (cls.starts_with(ListPrefix)) {
        if (member == "_size" || member == "_version") return PrimitiveType::Int32;
    } else if (cls == "LandData") {
        if (member == "IsOpen") return PrimitiveType::Boolean;
        if (member == "Amount") return PrimitiveType::Int32;
    } else if (cls == "ConstractionData" || cls == ItemName) {
        if (member == "Amount") return PrimitiveType::Int32;
    } else if (cls == BuildTypeName) {
        if (member == "value__") return PrimitiveType::Int32;
    }
    return std::nullopt;
}

// ---- writing ----

// A List<T> class of the core library over `_items` of `itemsType`.
uint32_t AddListClass(Document& doc, std::string_view name, TypeInfo itemsType) {
    return doc.AddClass(name, NoLibrary,
                        {{"_items", itemsType},
                         {"_size", TypeInfo::Of(PrimitiveType::Int32)},
                         {"_version", TypeInfo::Of(PrimitiveType::Int32)}});
}

// The classes and array descriptions of one record type, made on the first save of that type on
// a thread; every save after it only refills the objects and values of the same document.
template <typename Layout>
Layout& ReusedLayout() {
    thread_local Layout layout;
    layout.Doc.ClearObjects();
    return layout;
}

// What every layout starts with: the document and the game's library.
struct LayoutBase {
    Document Doc;
    uint32_t Library = Doc.AddLibrary(SaveModuleName);

    uint32_t Class(std::string_view name, std::initializer_list<MemberSpec> members) {
        return Doc.AddClass(name, Library, members);
    }
};

class Encoder {
public:
    explicit Encoder(Document& doc) : Doc(doc) {}

    Document& Doc;

    Value& Slot(uint32_t object, size_t i) { return Doc.Values[Doc.Objects[object].First + i]; }

    uint32_t Root(uint32_t classInfo) {
        const uint32_t root = Doc.AddClassObject(classInfo);
        Doc.Root = Value::Ref(root);
        return root;
    }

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
    // long as the list's capacity; returns the list and fills `array`.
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

private:
    static constexpr uint32_t NoString = UINT32_MAX;
    uint32_t emptyString = NoString;
};

void Finish(const Encoder& encoder, std::string& out) {
    Write(encoder.Doc, out);
}

// ---- reading ----

struct DecodeFailure {
    std::string What;
};

[[noreturn]] void Fail(std::string what) {
    throw DecodeFailure{std::move(what)};
}

class Decoder {
public:
    explicit Decoder(const Document& doc) : doc(doc) {}

    const Object& Root(std::string_view name) const {
        const Object& root = doc.At(doc.Root);
        const std::string_view type = TypeName(root);
        if (type != name) {
            Fail("the root object is a " + std::string(type) + ", not a " + std::string(name));
        }
        return root;
    }

    std::string_view TypeName(const Object& o) const {
        switch (o.Kind) {
            case ObjectKind::String:
                return "System.String";
            case ObjectKind::Array:
                return "array";
            default:
                return doc.NameOf(doc.ClassOf(o));
        }
    }

    // A missing member reads as null, the way the runtime leaves a field it finds no value for.
    const Value& Member(const Object& o, std::string_view name) const {
        static const Value null;
        const Value* v = doc.Member(o, name);
        return v ? *v : null;
    }

    // `field` names a member of `what`, joined to it only for the message.
    int32_t Int32(const Value& v, std::string_view what, std::string_view field = {}) const {
        if (v.IsNull()) return 0;
        if (v.IsPrimitive() && v.Type == PrimitiveType::Int32) return static_cast<int32_t>(v.Bits);
        auto n = v.AsInteger();
        if (!n || *n < INT32_MIN || *n > INT32_MAX)
            Fail(std::string(what) + std::string(field) + " is not a 32-bit integer");
        return static_cast<int32_t>(*n);
    }

    bool Bool(const Value& v, std::string_view what) const {
        if (v.IsNull()) return false;
        auto n = v.AsInteger();
        if (!n) Fail(std::string(what) + " is not a Boolean");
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
        const Object* s = doc.Deref(v, ObjectKind::String);
        if (!s) Fail(std::string(what) + " is not a string");
        out.emplace(doc.TextOf(*s));
    }

    std::optional<std::vector<float>> Floats(const Value& v, std::string_view what) const {
        if (v.IsNull()) return std::nullopt;
        const Object* array = doc.Deref(v, ObjectKind::Array);
        const bool floats = array && doc.ArrayOf(*array).Element.Binary == BinaryType::Primitive &&
                            doc.ArrayOf(*array).Element.Primitive == PrimitiveType::Single &&
                            doc.ArrayOf(*array).Lengths.size() <= 1;
        if (!floats) Fail(std::string(what) + " is not an array of Single");
        std::vector<float> out;
        out.reserve(array->Count);
        for (const Value& e : doc.ValuesOf(*array))
            out.push_back(e.AsSingle());
        return out;
    }

    const Object& ClassObject(const Value& v, std::string_view name, std::string_view what) const {
        const Object* o = doc.Deref(v, ObjectKind::Class);
        if (!o || doc.NameOf(doc.ClassOf(*o)) != name)
            Fail(std::string(what) + " is not a " + std::string(name));
        return *o;
    }

    // The entries of a List<T>: the first _size elements of _items; nothing for a null list.
    struct ListView {
        bool Null = true;
        std::span<const Value> Entries;
        int32_t Capacity = 0, Version = 0;
    };

    ListView List(const Value& v, std::string_view what) const {
        if (v.IsNull()) return {};
        const Object* list = doc.Deref(v, ObjectKind::Class);
        if (!list || !doc.NameOf(doc.ClassOf(*list)).starts_with(ListPrefix)) {
            Fail(std::string(what) + " is not a list");
        }
        const Object* array = doc.Deref(Member(*list, "_items"), ObjectKind::Array);
        if (!array || doc.ArrayOf(*array).Element.Binary == BinaryType::Primitive) {
            Fail(std::string(what) + "._items is not an array of objects");
        }
        const int32_t size = Int32(Member(*list, "_size"), what, "._size");
        if (size < 0 || static_cast<uint32_t>(size) > array->Count) {
            Fail(std::string(what) + "._size " + std::to_string(size) +
                 " does not fit its array of " + std::to_string(array->Count));
        }
        return {false, doc.ValuesOf(*array).first(size), static_cast<int32_t>(array->Count),
                Int32(Member(*list, "_version"), what, "._version")};
    }

    const Document& doc;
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

// The document of the last stream read on this thread: reused, so that a load after the first
// allocates only for what it returns.
const Document* ReadReused(std::string_view bytes, std::string* error) {
    static const MemberTypeResolver resolver = PrimitiveMemberOf;
    thread_local Document doc;
    ReadError failure;
    if (Read(bytes, doc, failure, resolver)) return &doc;
    if (error) *error = failure.Message();
    return nullptr;
}

template <typename T, typename Fn>
std::optional<T> Decode(std::string_view bytes, std::string* error, Fn&& build) {
    const Document* doc = ReadReused(bytes, error);
    if (!doc) return std::nullopt;
    try {
        Decoder decoder(*doc);
        return build(decoder, decoder.Root(SaveRecordName<T>::Value));
    } catch (const DecodeFailure& failure) {
        if (error) *error = failure.What;
        return std::nullopt;
    }
}

}  // namespace

// ---- PlayerData ----

namespace {

struct PlayerLayout : LayoutBase {
    const TypeInfo Floats{BinaryType::PrimitiveArray, PrimitiveType::Single, {}, NoLibrary};
    uint32_t Root = Class("PlayerData", {{"Position", Floats}, {"Rotation", Floats}});
    uint32_t FloatArray =
        Doc.AddArrayInfo({ArrayRecord::SinglePrimitive, TypeInfo::Of(PrimitiveType::Single)});
};

}  // namespace

template <>
void EncodeSaveRecord(const PlayerData& record, std::string& out) {
    auto& layout = ReusedLayout<PlayerLayout>();
    Encoder e(layout.Doc);
    const uint32_t root = e.Root(layout.Root);
    e.Slot(root, 0) = e.FloatArray(record.Position, layout.FloatArray);
    e.Slot(root, 1) = e.FloatArray(record.Rotation, layout.FloatArray);
    Finish(e, out);
}

template <>
std::optional<PlayerData> DecodeSaveRecord(std::string_view bytes, std::string* error) {
    return Decode<PlayerData>(bytes, error, [](const Decoder& d, const Object& root) {
        return PlayerData(d.Floats(d.Member(root, "Position"), "PlayerData.Position"),
                          d.Floats(d.Member(root, "Rotation"), "PlayerData.Rotation"));
    });
}

// ---- InventoryData ----

namespace {

// Numbers distinct addresses in order of first sight, in a table reused from save to save.
class AddressTable {
public:
    // Empties the table for `count` keys. A slot counts as filled only when it carries the
    // stamp of the current use, so emptying is a new stamp rather than a pass over the slots.
    void Reset(size_t count) {
        const size_t size = std::bit_ceil(std::max<size_t>(2 * count, 8));
        if (size > slots.size() || ++stamp == 0) {
            slots.assign(std::max(size, slots.size()), {});
            stamp = 1;
        }
        mask = size - 1;
    }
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

struct InventoryLayout : LayoutBase {
    const std::string ListName = std::string(ListPrefix) + "[[" + std::string(ItemName) + ", " +
                                 std::string(SaveModuleName) + "]]";
    uint32_t Root = Class("InventoryData", {{"items", Doc.SystemClassType(ListName)}});
    uint32_t List =
        AddListClass(Doc, ListName, Doc.ClassType(std::string(ItemName) + "[]", Library));
    uint32_t Items = Doc.AddArrayInfo({ArrayRecord::Binary, Doc.ClassType(ItemName, Library)});
    uint32_t Item = Class(ItemName, {{"Name", TypeInfo::Of(BinaryType::String)},
                                     {"Amount", TypeInfo::Of(PrimitiveType::Int32)}});
    AddressTable ByAddress;
    std::vector<const InventoryData::Item*> Distinct;  // each item once, in list order
    std::vector<uint32_t> NumberOf;                    // per entry: its item's place in Distinct
};

// Fills `array` with one object per distinct entry: an entry in the list twice is one object
// with two references, as the runtime has it. The object order does not matter, the writer
// numbers objects by first reference.
void EncodeItems(Encoder& e, InventoryLayout& layout, const InventoryData::ItemList& items,
                 uint32_t array) {
    constexpr uint32_t NoItem = UINT32_MAX;
    auto& distinct = layout.Distinct;
    auto& numberOf = layout.NumberOf;
    distinct.clear();
    numberOf.clear();
    layout.ByAddress.Reset(static_cast<size_t>(items.Count()));
    for (int32_t i = 0; i < items.Count(); ++i) {
        if (!items[i]) {
            numberOf.push_back(NoItem);
            continue;
        }
        const auto next = static_cast<uint32_t>(distinct.size());
        const auto [number, isNew] = layout.ByAddress.Insert(items[i].get(), next);
        if (isNew) distinct.push_back(items[i].get());
        numberOf.push_back(number);
    }
    const uint32_t first =
        e.Doc.AddClassObjects(layout.Item, static_cast<uint32_t>(distinct.size()));
    // Adding the names grows the objects, not the values: the spans of values stay put.
    for (uint32_t n = 0; n < distinct.size(); ++n) {
        const std::span<Value> fields = e.Doc.ValuesOf(e.Doc.Objects[first + n]);
        fields[0] = e.String(distinct[n]->Name);
        fields[1] = Value::Int32(distinct[n]->Amount);
    }
    const std::span<Value> entries = e.Doc.ValuesOf(e.Doc.Objects[array]);
    for (size_t i = 0; i < numberOf.size(); ++i) {
        if (numberOf[i] != NoItem) entries[i] = Value::Ref(first + numberOf[i]);
    }
}

}  // namespace

template <>
void EncodeSaveRecord(const InventoryData& record, std::string& out) {
    auto& layout = ReusedLayout<InventoryLayout>();
    Encoder e(layout.Doc);
    const uint32_t root = e.Root(layout.Root);
    uint32_t array = 0;
    e.Slot(root, 0) = e.List(record.Items(), layout.List, layout.Items, array);
    if (!record.Items().IsNull()) EncodeItems(e, layout, record.Items(), array);
    Finish(e, out);
}

template <>
std::optional<InventoryData> DecodeSaveRecord(std::string_view bytes, std::string* error) {
    return Decode<InventoryData>(bytes, error, [](const Decoder& d, const Object& root) {
        const auto list = d.List(d.Member(root, "items"), "InventoryData.items");
        if (list.Null) return InventoryData(InventoryData::ItemList::Null());
        // Entry objects numbered by first appearance; an object listed twice is one item.
        constexpr uint32_t Unseen = UINT32_MAX;
        thread_local std::vector<uint32_t> itemOf;
        itemOf.assign(d.doc.Objects.size(), Unseen);
        uint32_t distinct = 0;
        uint32_t itemClass = UINT32_MAX;  // checked by name once
        for (const Value& v : list.Entries) {
            if (v.IsNull()) continue;
            const Object* o = d.doc.Deref(v, ObjectKind::Class);
            if (!o || o->Info != itemClass)
                itemClass = d.ClassObject(v, ItemName, "an inventory entry").Info;
            if (itemOf[v.Object] == Unseen) itemOf[v.Object] = distinct++;
        }
        MemberFinder<2> fields({"Name", "Amount"});
        // One allocation for all items; each entry shares ownership of the block.
        auto block = std::make_shared<InventoryData::Item[]>(distinct);
        std::vector<std::shared_ptr<InventoryData::Item>> items;
        items.reserve(list.Entries.size());
        uint32_t filled = 0;
        for (const Value& v : list.Entries) {
            if (v.IsNull()) {
                items.emplace_back();
                continue;
            }
            InventoryData::Item& item = block[itemOf[v.Object]];
            if (itemOf[v.Object] == filled) {
                ++filled;
                const auto [name, amount] = fields.Of(d.doc, d.doc.At(v));
                d.StringInto(*name, "InventoryData+Item.Name", item.Name);
                item.Amount = d.Int32(*amount, "InventoryData+Item.Amount");
            }
            items.emplace_back(block, &item);
        }
        return InventoryData({std::move(items), list.Capacity, list.Version});
    });
}

// ---- EventData ----

namespace {

struct EventLayout : LayoutBase {
    uint32_t Root = Class("EventData", {{"events", Doc.SystemClassType(StringListName)}});
    uint32_t List = AddListClass(Doc, StringListName, TypeInfo::Of(BinaryType::StringArray));
    uint32_t Events =
        Doc.AddArrayInfo({ArrayRecord::SingleString, TypeInfo::Of(BinaryType::String)});
};

}  // namespace

template <>
void EncodeSaveRecord(const EventData& record, std::string& out) {
    const auto& events = record.Events();
    auto& layout = ReusedLayout<EventLayout>();
    Encoder e(layout.Doc);
    const uint32_t root = e.Root(layout.Root);
    uint32_t array = 0;
    e.Slot(root, 0) = e.List(events, layout.List, layout.Events, array);
    for (int32_t i = 0; i < events.Count(); ++i)
        e.Slot(array, i) = e.String(events[i]);
    Finish(e, out);
}

template <>
std::optional<EventData> DecodeSaveRecord(std::string_view bytes, std::string* error) {
    return Decode<EventData>(bytes, error, [](const Decoder& d, const Object& root) {
        const auto list = d.List(d.Member(root, "events"), "EventData.events");
        if (list.Null) return EventData(EventData::EventList::Null());
        std::vector<std::optional<std::string>> events;
        events.reserve(list.Entries.size());
        for (const Value& v : list.Entries)
            d.StringInto(v, "a milestone name", events.emplace_back());
        return EventData({std::move(events), list.Capacity, list.Version});
    });
}

// ---- LandData, ConstractionData, BuildData ----

namespace {

struct LandLayout : LayoutBase {
    uint32_t Root = Class("LandData", {{"IsOpen", TypeInfo::Of(PrimitiveType::Boolean)},
                                       {"Amount", TypeInfo::Of(PrimitiveType::Int32)}});
};

struct ConstractionLayout : LayoutBase {
    uint32_t Root = Class("ConstractionData", {{"Amount", TypeInfo::Of(PrimitiveType::Int32)}});
};

struct BuildLayout : LayoutBase {
    uint32_t Root = Class("BuildData", {{"Type", Doc.ClassType(BuildTypeName, Library)}});
    uint32_t Type = Class(BuildTypeName, {{"value__", TypeInfo::Of(PrimitiveType::Int32)}});
};

}  // namespace

template <>
void EncodeSaveRecord(const LandData& record, std::string& out) {
    auto& layout = ReusedLayout<LandLayout>();
    Encoder e(layout.Doc);
    const uint32_t root = e.Root(layout.Root);
    e.Slot(root, 0) = Value::Bool(record.IsOpen);
    e.Slot(root, 1) = Value::Int32(record.Amount);
    Finish(e, out);
}

template <>
std::optional<LandData> DecodeSaveRecord(std::string_view bytes, std::string* error) {
    return Decode<LandData>(bytes, error, [](const Decoder& d, const Object& root) {
        LandData land;
        land.IsOpen = d.Bool(d.Member(root, "IsOpen"), "LandData.IsOpen");
        land.Amount = d.Int32(d.Member(root, "Amount"), "LandData.Amount");
        return land;
    });
}

template <>
void EncodeSaveRecord(const ConstractionData& record, std::string& out) {
    auto& layout = ReusedLayout<ConstractionLayout>();
    Encoder e(layout.Doc);
    const uint32_t root = e.Root(layout.Root);
    e.Slot(root, 0) = Value::Int32(record.Amount);
    Finish(e, out);
}

template <>
std::optional<ConstractionData> DecodeSaveRecord(std::string_view bytes, std::string* error) {
    return Decode<ConstractionData>(bytes, error, [](const Decoder& d, const Object& root) {
        ConstractionData site;
        site.Amount = d.Int32(d.Member(root, "Amount"), "ConstractionData.Amount");
        return site;
    });
}

template <>
void EncodeSaveRecord(const BuildData& record, std::string& out) {
    auto& layout = ReusedLayout<BuildLayout>();
    Encoder e(layout.Doc);
    const uint32_t root = e.Root(layout.Root);
    const uint32_t type = e.Doc.AddClassObject(layout.Type, true);
    e.Slot(type, 0) = Value::Int32(static_cast<int32_t>(record.Type));
    e.Slot(root, 0) = Value::Ref(type);
    Finish(e, out);
}

template <>
std::optional<BuildData> DecodeSaveRecord(std::string_view bytes, std::string* error) {
    return Decode<BuildData>(bytes, error, [](const Decoder& d, const Object& root) {
        const Value& type = d.Member(root, "Type");
        BuildData build;
        if (type.IsPrimitive() || type.IsNull()) {
            build.Type = static_cast<BuildData::BuildType>(d.Int32(type, "BuildData.Type"));
        } else {
            const Object& value = d.ClassObject(type, BuildTypeName, "BuildData.Type");
            build.Type = static_cast<BuildData::BuildType>(
                d.Int32(d.Member(value, "value__"), "BuildData+BuildType.value__"));
        }
        return build;
    });
}

std::optional<std::string> SaveRecordTypeOf(std::string_view bytes, std::string* error) {
    const Document* doc = ReadReused(bytes, error);
    if (!doc) return std::nullopt;
    return std::string(Decoder(*doc).TypeName(doc->At(doc->Root)));
}
