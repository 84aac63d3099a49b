#include "game/core/SaveRecords.hpp"

#include <unordered_map>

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

class Encoder {
public:
    Document Doc;

    explicit Encoder(size_t objectsHint = 8) {
        library = Doc.AddLibrary(std::string(SaveModuleName));
        Doc.Objects.reserve(objectsHint);
        Doc.Values.reserve(objectsHint * 2);
    }

    uint32_t Class(std::string name, std::vector<MemberInfo> members, bool system = false) {
        return Doc.AddClass({std::move(name), system ? NoLibrary : library, std::move(members)});
    }
    uint32_t Library() const { return library; }

    Value& Slot(uint32_t object, size_t i) { return Doc.Values[Doc.Objects[object].First + i]; }

    void SetRoot(uint32_t object) { Doc.Root = Value::Ref(object); }

    Value FloatArray(const std::optional<std::vector<float>>& floats) {
        if (!floats) return Value::Null();
        const uint32_t array =
            Doc.AddArray({ArrayRecord::SinglePrimitive, TypeInfo::Of(PrimitiveType::Single)},
                         static_cast<uint32_t>(floats->size()));
        for (size_t i = 0; i < floats->size(); ++i)
            Slot(array, i) = Value::Single((*floats)[i]);
        return Value::Ref(array);
    }

    // .NET keeps one empty string object; equal non-empty strings stay separate objects.
    Value String(const std::optional<std::string>& text) {
        if (!text) return Value::Null();
        if (text->empty()) {
            if (!emptyString) emptyString = Doc.AddString({});
            return Value::Ref(*emptyString);
        }
        return Value::Ref(Doc.AddString(*text));
    }

    // A List<T> object over `_items` of `capacity`; returns the list and fills `array`.
    template <typename L>
    Value List(const L& list, std::string name, TypeInfo itemsType, ArrayInfo arrayInfo,
               uint32_t& array) {
        if (list.IsNull()) return Value::Null();
        const uint32_t cls = Class(std::move(name),
                                   {{"_items", std::move(itemsType)},
                                    {"_size", TypeInfo::Of(PrimitiveType::Int32)},
                                    {"_version", TypeInfo::Of(PrimitiveType::Int32)}},
                                   true);
        const uint32_t object = Doc.AddClassObject(cls);
        array = Doc.AddArray(std::move(arrayInfo), static_cast<uint32_t>(list.Capacity()));
        Slot(object, 0) = Value::Ref(array);
        Slot(object, 1) = Value::Int32(list.Count());
        Slot(object, 2) = Value::Int32(list.Version());
        return Value::Ref(object);
    }

private:
    uint32_t library;
    std::optional<uint32_t> emptyString;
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
        const std::string type = TypeName(root);
        if (type != name) Fail("the root object is a " + type + ", not a " + std::string(name));
        return root;
    }

    std::string TypeName(const Object& o) const {
        switch (o.Kind) {
            case ObjectKind::String:
                return "System.String";
            case ObjectKind::Array:
                return "array";
            default:
                return doc.ClassOf(o).Name;
        }
    }

    // A missing member reads as null, the way the runtime leaves a field it finds no value for.
    const Value& Member(const Object& o, std::string_view name) const {
        static const Value null;
        const Value* v = doc.Member(o, name);
        return v ? *v : null;
    }

    int32_t Int32(const Value& v, std::string_view what) const {
        if (v.IsNull()) return 0;
        auto n = v.AsInteger();
        if (!n || *n < INT32_MIN || *n > INT32_MAX)
            Fail(std::string(what) + " is not a 32-bit integer");
        return static_cast<int32_t>(*n);
    }

    bool Bool(const Value& v, std::string_view what) const {
        if (v.IsNull()) return false;
        auto n = v.AsInteger();
        if (!n) Fail(std::string(what) + " is not a Boolean");
        return *n != 0;
    }

    std::optional<std::string> String(const Value& v, std::string_view what) const {
        if (v.IsNull()) return std::nullopt;
        const Object* s = doc.Deref(v, ObjectKind::String);
        if (!s) Fail(std::string(what) + " is not a string");
        return s->Text;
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
        if (!o || doc.ClassOf(*o).Name != name)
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
        if (!list || !doc.ClassOf(*list).Name.starts_with(ListPrefix)) {
            Fail(std::string(what) + " is not a list");
        }
        const Object* array = doc.Deref(Member(*list, "_items"), ObjectKind::Array);
        if (!array || doc.ArrayOf(*array).Element.Binary == BinaryType::Primitive) {
            Fail(std::string(what) + "._items is not an array of objects");
        }
        const int32_t size = Int32(Member(*list, "_size"), std::string(what) + "._size");
        if (size < 0 || static_cast<uint32_t>(size) > array->Count) {
            Fail(std::string(what) + "._size " + std::to_string(size) +
                 " does not fit its array of " + std::to_string(array->Count));
        }
        return {false, doc.ValuesOf(*array).first(size), static_cast<int32_t>(array->Count),
                Int32(Member(*list, "_version"), std::string(what) + "._version")};
    }

    const Document& doc;
};

template <typename T, typename Fn>
std::optional<T> Decode(std::string_view bytes, std::string* error, Fn&& build) {
    ReadResult read = Read(bytes, PrimitiveMemberOf);
    if (!read) {
        if (error) *error = read.Error.Message();
        return std::nullopt;
    }
    try {
        Decoder decoder(*read.Doc);
        return build(decoder, decoder.Root(SaveRecordName<T>::Value));
    } catch (const DecodeFailure& failure) {
        if (error) *error = failure.What;
        return std::nullopt;
    }
}

}  // namespace

// ---- PlayerData ----

template <>
void EncodeSaveRecord(const PlayerData& record, std::string& out) {
    Encoder e(3);
    const TypeInfo floats{BinaryType::PrimitiveArray, PrimitiveType::Single, {}, NoLibrary};
    const uint32_t root =
        e.Doc.AddClassObject(e.Class("PlayerData", {{"Position", floats}, {"Rotation", floats}}));
    e.SetRoot(root);
    e.Slot(root, 0) = e.FloatArray(record.Position);
    e.Slot(root, 1) = e.FloatArray(record.Rotation);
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

template <>
void EncodeSaveRecord(const InventoryData& record, std::string& out) {
    const auto& items = record.Items();
    Encoder e(4 + 2 * static_cast<size_t>(items.Count()));
    const std::string listName = std::string(ListPrefix) + "[[" + std::string(ItemName) + ", " +
                                 std::string(SaveModuleName) + "]]";
    const uint32_t root = e.Doc.AddClassObject(
        e.Class("InventoryData", {{"items", TypeInfo::SystemClass(listName)}}));
    e.SetRoot(root);
    ArrayInfo arrayInfo{ArrayRecord::Binary, TypeInfo::Class(std::string(ItemName), e.Library())};
    uint32_t array = 0;
    e.Slot(root, 0) =
        e.List(items, listName, TypeInfo::Class(std::string(ItemName) + "[]", e.Library()),
               std::move(arrayInfo), array);
    if (!items.IsNull()) {
        const uint32_t itemClass =
            e.Class(std::string(ItemName), {{"Name", TypeInfo::Of(BinaryType::String)},
                                            {"Amount", TypeInfo::Of(PrimitiveType::Int32)}});
        // An entry in the list twice is one object with two references, as the runtime has it.
        std::unordered_map<const InventoryData::Item*, uint32_t> written;
        written.reserve(static_cast<size_t>(items.Count()));
        for (int32_t i = 0; i < items.Count(); ++i) {
            const auto& item = items[i];
            if (!item) continue;
            auto [it, isNew] = written.try_emplace(item.get(), 0);
            if (isNew) {
                it->second = e.Doc.AddClassObject(itemClass);
                e.Slot(it->second, 0) = e.String(item->Name);
                e.Slot(it->second, 1) = Value::Int32(item->Amount);
            }
            e.Slot(array, i) = Value::Ref(it->second);
        }
    }
    Finish(e, out);
}

template <>
std::optional<InventoryData> DecodeSaveRecord(std::string_view bytes, std::string* error) {
    return Decode<InventoryData>(bytes, error, [](const Decoder& d, const Object& root) {
        const auto list = d.List(d.Member(root, "items"), "InventoryData.items");
        if (list.Null) return InventoryData(InventoryData::ItemList::Null());
        std::vector<std::shared_ptr<InventoryData::Item>> items;
        items.reserve(list.Entries.size());
        std::vector<std::shared_ptr<InventoryData::Item>> shared(d.doc.Objects.size());
        for (const Value& v : list.Entries) {
            if (v.IsNull()) {
                items.emplace_back();
                continue;
            }
            auto& item = shared[v.Object];
            if (!item) {
                const Object& o = d.ClassObject(v, ItemName, "an inventory entry");
                item = std::make_shared<InventoryData::Item>();
                item->Name = d.String(d.Member(o, "Name"), "InventoryData+Item.Name");
                item->Amount = d.Int32(d.Member(o, "Amount"), "InventoryData+Item.Amount");
            }
            items.push_back(item);
        }
        return InventoryData({std::move(items), list.Capacity, list.Version});
    });
}

// ---- EventData ----

template <>
void EncodeSaveRecord(const EventData& record, std::string& out) {
    const auto& events = record.Events();
    Encoder e(4 + static_cast<size_t>(events.Count()));
    const uint32_t root = e.Doc.AddClassObject(
        e.Class("EventData", {{"events", TypeInfo::SystemClass(std::string(StringListName))}}));
    e.SetRoot(root);
    uint32_t array = 0;
    e.Slot(root, 0) =
        e.List(events, std::string(StringListName), TypeInfo::Of(BinaryType::StringArray),
               {ArrayRecord::SingleString, TypeInfo::Of(BinaryType::String)}, array);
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
            events.push_back(d.String(v, "a milestone name"));
        return EventData({std::move(events), list.Capacity, list.Version});
    });
}

// ---- LandData, ConstractionData, BuildData ----

template <>
void EncodeSaveRecord(const LandData& record, std::string& out) {
    Encoder e(1);
    const uint32_t root =
        e.Doc.AddClassObject(e.Class("LandData", {{"IsOpen", TypeInfo::Of(PrimitiveType::Boolean)},
                                                  {"Amount", TypeInfo::Of(PrimitiveType::Int32)}}));
    e.SetRoot(root);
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
    Encoder e(1);
    const uint32_t root = e.Doc.AddClassObject(
        e.Class("ConstractionData", {{"Amount", TypeInfo::Of(PrimitiveType::Int32)}}));
    e.SetRoot(root);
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
    Encoder e(2);
    const uint32_t root = e.Doc.AddClassObject(
        e.Class("BuildData", {{"Type", TypeInfo::Class(std::string(BuildTypeName), e.Library())}}));
    e.SetRoot(root);
    const uint32_t type = e.Doc.AddClassObject(
        e.Class(std::string(BuildTypeName), {{"value__", TypeInfo::Of(PrimitiveType::Int32)}}),
        true);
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
    ReadResult read = Read(bytes, PrimitiveMemberOf);
    if (!read) {
        if (error) *error = read.Error.Message();
        return std::nullopt;
    }
    return Decoder(*read.Doc).TypeName(read.Doc->At(read.Doc->Root));
}
