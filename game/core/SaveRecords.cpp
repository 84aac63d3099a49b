/*
 * Translates the save records to and from NRBF object graphs. Encoding takes a reused layout with
 * the class and array descriptions, adds the root object and whatever it refers to through a
 * RecordEncoder, and finishes into the output string. Decoding goes through the shared Decode
 * helper, which names the expected root class and gives a lambda a RecordDecoder that picks
 * members by name. Slots are written by position, so the index in an e.Slot call has to match the
 * member order declared in the layout; reading does not depend on that order.
 */
#include "game/core/SaveRecords.hpp"

#include <cstdint>

#include "engine/storage/Nrbf.hpp"
#include "engine/storage/NrbfRecords.hpp"

using namespace crumb::nrbf;

namespace {

constexpr std::string_view StringListName =
    "System.Collections.Generic.List`1[[System.String, mscorlib, Version=4.0.0.0, "
    "Culture=neutral, PublicKeyToken=b77a5c561934e089]]";
constexpr std::string_view ItemName = "InventoryData+Item";
constexpr std::string_view BuildTypeName = "BuildData+BuildType";

// Member types of the record classes, for streams whose class records carry none.
std::optional<PrimitiveType> PrimitiveMemberOf(std::string_view cls, std::string_view member) {
    // ListMemberType is asked first; only a member it has no type for falls through to the game's
    // own classes.
    if (auto type = ListMemberType(cls, member)) return type;
    if (cls == LandData::SavedClassName) {
        if (member == "IsOpen") return PrimitiveType::Boolean;
        if (member == "Amount") return PrimitiveType::Int32;
    } else if (cls == ConstractionData::SavedClassName || cls == ItemName) {
        if (member == "Amount") return PrimitiveType::Int32;
    } else if (cls == BuildTypeName) {
        if (member == "value__") return PrimitiveType::Int32;
    }
    // No type for a member that is not listed above, such as an item's Name, which is a string and
    // so not a primitive.
    return std::nullopt;
}

// The resolver is built on first use and then shared; initialising a static local is thread-safe
// in C++.
const MemberTypeResolver& Resolver() {
    static const MemberTypeResolver resolver = PrimitiveMemberOf;
    return resolver;
}

// The layout of record T: its classes live in the game's library, its root class is named T's.
template <typename T>
struct Layout : RecordLayout {
    Layout() : RecordLayout(SaveModuleName) {}

    // The order of `members` fixes the slot numbers the encoders use. Derived layouts call this
    // from their member initialisers, which works because the base and its Doc are constructed
    // before them.
    uint32_t RootClass(std::initializer_list<MemberDefinition> members) {
        return Class(T::SavedClassName, members);
    }
};

// Adds the resolver and T's class name to the call, so a record's decoder supplies only the lambda
// that builds a T from the root object. T has to be named by the caller; Build is deduced.
template <typename T, typename Build>
std::optional<T> Decode(std::string_view bytes, std::string* error, TrailingBytes trailing,
                        Build&& build) {
    return DecodeRoot(bytes, error, Resolver(), T::SavedClassName, std::forward<Build>(build),
                      trailing);
}

}  // namespace

// Uses the same resolver as decoding, so a stream whose class records carry no member types gets
// the same help here.
std::optional<std::string> SaveRecordTypeOf(std::string_view bytes, std::string* error) {
    return RootTypeName(bytes, error, Resolver());
}

// ---- PlayerData ----

namespace {

// Members are initialised in the order they are declared, so Floats has to stand before Root,
// which uses it. Position and Rotation share the one FloatArray description.
struct PlayerLayout : Layout<PlayerData> {
    const TypeInfo Floats{BinaryType::PrimitiveArray, PrimitiveType::Single, {}, NoLibrary};
    uint32_t Root = RootClass({{"Position", Floats}, {"Rotation", Floats}});
    uint32_t FloatArray =
        Doc.AddArrayInfo({ArrayRecord::SinglePrimitive, TypeInfo::Of(PrimitiveType::Single)});
};

}  // namespace

template <>
void EncodeSaveRecord(const PlayerData& record, std::string& out) {
    auto& layout = ReusedLayout<PlayerLayout>();
    RecordEncoder e(layout.Doc);
    const uint32_t root = e.Root(layout.Root);
    // The right side of an assignment is evaluated first, so the slot is looked up only after the
    // array object has been added. Keep it that way: a slot reference taken earlier would be held
    // across the addition.
    e.Slot(root, 0) = e.FloatArray(record.Position, layout.FloatArray);
    e.Slot(root, 1) = e.FloatArray(record.Rotation, layout.FloatArray);
    e.Finish(out);
}

template <>
std::optional<PlayerData> DecodeSaveRecord(std::string_view bytes, std::string* error,
                                           TrailingBytes trailing) {
    return Decode<PlayerData>(
        bytes, error, trailing, [](const RecordDecoder& d, const Object& root) {
            return PlayerData(d.Floats(d.Member(root, "Position"), "PlayerData.Position"),
                              d.Floats(d.Member(root, "Rotation"), "PlayerData.Rotation"));
        });
}

// ---- InventoryData ----

namespace {

struct InventoryLayout : Layout<InventoryData> {
    // The .NET name of a generic list puts the element type and its assembly in double brackets
    // after the prefix. It is declared first because both Root and List are built from it.
    const std::string ListName = std::string(ListClassPrefix) + "[[" + std::string(ItemName) +
                                 ", " + std::string(SaveModuleName) + "]]";
    uint32_t Root = RootClass({{"items", Doc.SystemClassType(ListName)}});
    // The list is a system class, but its backing array is typed by the game's item class, hence
    // the element name with "[]" and the game's library.
    uint32_t List =
        AddListClass(Doc, ListName, Doc.ClassType(std::string(ItemName) + "[]", Library));
    uint32_t Items = Doc.AddArrayInfo({ArrayRecord::Binary, Doc.ClassType(ItemName, Library)});
    uint32_t Item = Class(ItemName, {{"Name", TypeInfo::Of(BinaryType::String)},
                                     {"Amount", TypeInfo::Of(PrimitiveType::Int32)}});
    // Working room for EncodeItems, kept with the layout so that later saves reuse the capacity.
    // Distinct holds borrowed pointers that are good only during one save; EncodeItems empties it
    // before use and nothing may read it in between.
    AddressTable ByAddress;
    std::vector<const InventoryData::Item*> Distinct;  // each item once, in list order
    std::vector<uint32_t> NumberOf;                    // per entry: its item's place in Distinct

    // The document's room, for the first save too.
    InventoryLayout() {
        ByAddress.Reset(ObjectRoom / 2);
        Distinct.reserve(ObjectRoom);
        NumberOf.reserve(ObjectRoom);
    }
};

// Fills `array` with one object per distinct entry: an entry in the list twice is one object
// with two references, as the runtime has it. The object order does not matter, the writer
// numbers objects by first reference.
void EncodeItems(RecordEncoder& e, InventoryLayout& layout, const InventoryData::ItemList& items,
                 uint32_t array) {
    // Marks a null entry in numberOf. Real numbers are places in `distinct`, which stay far below
    // it.
    constexpr uint32_t NoItem = UINT32_MAX;
    auto& distinct = layout.Distinct;
    auto& numberOf = layout.NumberOf;
    distinct.clear();
    numberOf.clear();
    // Sized for the case that no item repeats, when every entry needs a place of its own.
    layout.ByAddress.Reset(static_cast<size_t>(items.Count()));
    // Gives each entry the number of its item. For the list A, null, B, A, `distinct` ends as A, B
    // and numberOf as 0, NoItem, 1, 0: the second A finds its address in the table and gets the
    // old number back.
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
    // The objects are added in one run, so item n is object first + n. With first = 5, the list A,
    // null, B, A refers to objects 5, none, 6 and 5.
    const uint32_t first =
        e.Doc.AddClassObjects(layout.Item, static_cast<uint32_t>(distinct.size()));
    // Adding the names grows the objects, not the values: the spans of values stay put.
    for (uint32_t n = 0; n < distinct.size(); ++n) {
        const std::span<Value> fields = e.Doc.ValuesOf(e.Doc.Objects[first + n]);
        fields[0] = e.String(distinct[n]->Name);
        fields[1] = Value::Int32(distinct[n]->Amount);
    }
    const std::span<Value> entries = e.Doc.ValuesOf(e.Doc.Objects[array]);
    // numberOf has one element for each list entry, nulls included, so i indexes the array
    // directly. A null entry writes nothing and its slot keeps the value the array was created
    // with.
    for (size_t i = 0; i < numberOf.size(); ++i) {
        if (numberOf[i] != NoItem) entries[i] = Value::Ref(first + numberOf[i]);
    }
}

}  // namespace

template <>
void EncodeSaveRecord(const InventoryData& record, std::string& out) {
    auto& layout = ReusedLayout<InventoryLayout>();
    RecordEncoder e(layout.Doc);
    const uint32_t root = e.Root(layout.Root);
    uint32_t array = 0;
    // e.List also hands back the number of the entry array through its last argument, so it has to
    // run before EncodeItems, which fills that array. A null list has no entries to fill.
    e.Slot(root, 0) = e.List(record.Items(), layout.List, layout.Items, array);
    if (!record.Items().IsNull()) EncodeItems(e, layout, record.Items(), array);
    e.Finish(out);
}

template <>
std::optional<InventoryData> DecodeSaveRecord(std::string_view bytes, std::string* error,
                                              TrailingBytes trailing) {
    return Decode<InventoryData>(
        bytes, error, trailing, [](const RecordDecoder& d, const Object& root) {
            const auto list = d.List(d.Member(root, "items"), "InventoryData.items");
            // A null list is kept apart from an empty one, so the record comes back as it was
            // saved.
            if (list.Null) return InventoryData(InventoryData::ItemList::Null());
            // Entry objects numbered by first appearance; an object listed twice is one item.
            constexpr uint32_t Unseen = UINT32_MAX;
            // Maps an object's number in the stream to its item's number. The vector keeps its
            // capacity between calls on a thread, and assign overwrites every element, so nothing
            // carries over from an earlier stream.
            thread_local std::vector<uint32_t> itemOf;
            itemOf.assign(d.Doc.Objects.size(), Unseen);
            uint32_t distinct = 0;
            uint32_t itemClass = UINT32_MAX;  // checked by name once
            // The first pass checks the entries and counts the distinct items, because the block
            // below has to have its final size before pointers into it are given out. Entries that
            // refer to objects 7, null, 9, 7 set itemOf[7] to 0 and itemOf[9] to 1 and leave
            // `distinct` at 2.
            for (const Value& v : list.Entries) {
                if (v.IsNull()) continue;
                const Object* o = d.Doc.Deref(v, ObjectKind::Class);
                // An entry of the same class as the last one checked skips the comparison by name.
                // Any other entry, also one that does not lead to a class object, goes through
                // ClassObject.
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
                // Both passes meet the items in the same order, so an item's number equals
                // `filled` exactly at its first appearance. For objects 7, null, 9, 7 the numbers
                // met are 0, 1, 0 while `filled` is 0, 1, 2: the last entry reads no fields and
                // only shares the item.
                if (itemOf[v.Object] == filled) {
                    ++filled;
                    const auto [name, amount] = fields.Of(d.Doc, d.Doc.At(v));
                    d.StringInto(*name, "InventoryData+Item.Name", item.Name);
                    item.Amount = d.Int32(*amount, "InventoryData+Item.Amount");
                }
                // The aliasing constructor makes a pointer to one item that counts on the whole
                // block, so the block lives until its last entry is released.
                items.emplace_back(block, &item);
            }
            // Capacity and version come from the stream and are not worked out again from the
            // entries.
            return InventoryData({std::move(items), list.Capacity, list.Version});
        });
}

// ---- EventData ----

namespace {

struct EventLayout : Layout<EventData> {
    uint32_t Root = RootClass({{"events", Doc.SystemClassType(StringListName)}});
    uint32_t List = AddListClass(Doc, StringListName, TypeInfo::Of(BinaryType::StringArray));
    // Strings have an array record kind of their own, so unlike the inventory's array this one
    // names no element class.
    uint32_t Events =
        Doc.AddArrayInfo({ArrayRecord::SingleString, TypeInfo::Of(BinaryType::String)});
};

}  // namespace

template <>
void EncodeSaveRecord(const EventData& record, std::string& out) {
    const auto& events = record.Events();
    auto& layout = ReusedLayout<EventLayout>();
    RecordEncoder e(layout.Doc);
    const uint32_t root = e.Root(layout.Root);
    uint32_t array = 0;
    // Has to come before the loop: it sets `array`, the object whose slots the loop fills.
    e.Slot(root, 0) = e.List(events, layout.List, layout.Events, array);
    for (int32_t i = 0; i < events.Count(); ++i)
        e.Slot(array, i) = e.String(events[i]);
    e.Finish(out);
}

template <>
std::optional<EventData> DecodeSaveRecord(std::string_view bytes, std::string* error,
                                          TrailingBytes trailing) {
    return Decode<EventData>(
        bytes, error, trailing, [](const RecordDecoder& d, const Object& root) {
            const auto list = d.List(d.Member(root, "events"), "EventData.events");
            if (list.Null) return EventData(EventData::EventList::Null());
            std::vector<std::optional<std::string>> events;
            events.reserve(list.Entries.size());
            // Each name is decoded straight into the element just added, with no temporary string;
            // the elements are optional, so an entry without a string has a form of its own.
            for (const Value& v : list.Entries)
                d.StringInto(v, "a milestone name", events.emplace_back());
            return EventData({std::move(events), list.Capacity, list.Version});
        });
}

// ---- LandData, ConstractionData, BuildData ----

namespace {

struct LandLayout : Layout<LandData> {
    uint32_t Root = RootClass({{"IsOpen", TypeInfo::Of(PrimitiveType::Boolean)},
                               {"Amount", TypeInfo::Of(PrimitiveType::Int32)}});
};

struct ConstractionLayout : Layout<ConstractionData> {
    uint32_t Root = RootClass({{"Amount", TypeInfo::Of(PrimitiveType::Int32)}});
};

struct BuildLayout : Layout<BuildData> {
    uint32_t Root = RootClass({{"Type", Doc.ClassType(BuildTypeName, Library)}});
    // An enum is stored as an object of its own class with its number in value__, so the root's
    // Type member is a reference and not an integer.
    uint32_t Type = Class(BuildTypeName, {{"value__", TypeInfo::Of(PrimitiveType::Int32)}});
};

}  // namespace

template <>
void EncodeSaveRecord(const LandData& record, std::string& out) {
    auto& layout = ReusedLayout<LandLayout>();
    RecordEncoder e(layout.Doc);
    const uint32_t root = e.Root(layout.Root);
    e.Slot(root, 0) = Value::Bool(record.IsOpen);
    e.Slot(root, 1) = Value::Int32(record.Amount);
    e.Finish(out);
}

template <>
std::optional<LandData> DecodeSaveRecord(std::string_view bytes, std::string* error,
                                         TrailingBytes trailing) {
    return Decode<LandData>(bytes, error, trailing, [](const RecordDecoder& d, const Object& root) {
        LandData land;
        land.IsOpen = d.Bool(d.Member(root, "IsOpen"), "LandData.IsOpen");
        land.Amount = d.Int32(d.Member(root, "Amount"), "LandData.Amount");
        return land;
    });
}

template <>
void EncodeSaveRecord(const ConstractionData& record, std::string& out) {
    auto& layout = ReusedLayout<ConstractionLayout>();
    RecordEncoder e(layout.Doc);
    const uint32_t root = e.Root(layout.Root);
    e.Slot(root, 0) = Value::Int32(record.Amount);
    e.Finish(out);
}

template <>
std::optional<ConstractionData> DecodeSaveRecord(std::string_view bytes, std::string* error,
                                                 TrailingBytes trailing) {
    return Decode<ConstractionData>(
        bytes, error, trailing, [](const RecordDecoder& d, const Object& root) {
            ConstractionData site;
            site.Amount = d.Int32(d.Member(root, "Amount"), "ConstractionData.Amount");
            return site;
        });
}

template <>
void EncodeSaveRecord(const BuildData& record, std::string& out) {
    auto& layout = ReusedLayout<BuildLayout>();
    RecordEncoder e(layout.Doc);
    const uint32_t root = e.Root(layout.Root);
    // Two objects are involved: slot 0 of `type` holds the number, and slot 0 of the root refers
    // to `type`.
    const uint32_t type = e.Doc.AddClassObject(layout.Type, true);
    e.Slot(type, 0) = Value::Int32(static_cast<int32_t>(record.Type));
    e.Slot(root, 0) = Value::Ref(type);
    e.Finish(out);
}

template <>
std::optional<BuildData> DecodeSaveRecord(std::string_view bytes, std::string* error,
                                          TrailingBytes trailing) {
    return Decode<BuildData>(
        bytes, error, trailing, [](const RecordDecoder& d, const Object& root) {
            const Value& type = d.Member(root, "Type");
            BuildData build;
            // Accepts the number directly in the member as well as the object with value__ that
            // the encoder writes. A null goes to Int32 too, so it is treated as a null in any
            // other integer member.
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
