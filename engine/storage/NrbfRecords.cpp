/*
 * Holds the out-of-line half of the record codecs: describing list classes, emptying the address
 * table and turning document values into checked C++ values. Bytes enter through ReadReused, which
 * parses them into one document per thread, and a RecordDecoder over that document then follows
 * references from the root. A value of the wrong kind ends in FailDecode, whose exception
 * DecodeRoot turns into an error string, while a damaged stream comes back as a null document.
 * References and spans from the decoder point into the reused document, so they must be used up
 * before the same thread reads again.
 */
#include "engine/storage/NrbfRecords.hpp"

#include <algorithm>
#include <bit>

namespace crumb::nrbf {

std::optional<PrimitiveType> ListMemberType(std::string_view className,
                                            std::string_view memberName) {
    if (className.starts_with(ListClassPrefix) &&
        (memberName == "_size" || memberName == "_version")) {
        return PrimitiveType::Int32;
    }
    return std::nullopt;
}

// RecordEncoder::List stores the items, the count and the version in slots 0, 1 and 2, so these
// members must keep their order.
uint32_t AddListClass(Document& doc, std::string_view name, TypeInfo itemsType) {
    return doc.AddClass(name, NoLibrary,
                        {{"_items", itemsType},
                         {"_size", TypeInfo::Of(PrimitiveType::Int32)},
                         {"_version", TypeInfo::Of(PrimitiveType::Int32)}});
}

void AddressTable::Reset(size_t count) {
    // Twice the keys, rounded up to a power of two, leaves at least half the slots free for
    // `count` keys, so the probe in Insert comes to an end. 5 keys give 16 slots and a mask of 15;
    // 3 keys give the minimum of 8.
    const size_t size = std::bit_ceil(std::max<size_t>(2 * count, 8));
    // A stamp wrapped to 0 would match slots that were never filled, so the wrap clears the table
    // just as growth does. A smaller table keeps its slots and only narrows the mask.
    if (size > slots.size() || ++stamp == 0) {
        slots.assign(std::max(size, slots.size()), {});
        stamp = 1;
    }
    mask = size - 1;
}

void FailDecode(std::string what) {
    throw DecodeFailure{std::move(what)};
}

void RecordDecoder::FailRoot(std::string_view type, std::string_view className) {
    FailDecode("the root object is a " + std::string(type) + ", not a " + std::string(className));
}

void RecordDecoder::FailNotA(std::string_view what, std::string_view kind) {
    FailDecode(std::string(what) + " is not a " + std::string(kind));
}

int32_t RecordDecoder::WideInt32(const Value& v, std::string_view what,
                                 std::string_view field) const {
    auto n = v.AsInteger();
    // Checked before the cast, so 2147483648 fails instead of turning negative.
    if (!n || *n < INT32_MIN || *n > INT32_MAX) {
        FailDecode(std::string(what) + std::string(field) + " is not a 32-bit integer");
    }
    return static_cast<int32_t>(*n);
}

std::optional<std::vector<float>> RecordDecoder::Floats(const Value& v,
                                                        std::string_view what) const {
    // Null gives nothing, while an array of no elements gives an empty vector; FloatArray keeps
    // the same two cases apart.
    if (v.IsNull()) return std::nullopt;
    const Object* array = Doc.Deref(v, ObjectKind::Array);
    const bool floats = array && Doc.ArrayOf(*array).Element.Binary == BinaryType::Primitive &&
                        Doc.ArrayOf(*array).Element.Primitive == PrimitiveType::Single &&
                        Doc.ArrayOf(*array).Lengths.size() <= 1;
    if (!floats) FailDecode(std::string(what) + " is not an array of Single");
    std::vector<float> out;
    out.reserve(array->Count);
    for (const Value& e : Doc.ValuesOf(*array))
        out.push_back(e.AsSingle());
    return out;
}

const Object& RecordDecoder::ClassObject(const Value& v, std::string_view className,
                                         std::string_view what) const {
    const Object* o = Doc.Deref(v, ObjectKind::Class);
    if (!o || Doc.NameOf(Doc.ClassOf(*o)) != className) FailNotA(what, className);
    return *o;
}

RecordDecoder::ListView RecordDecoder::List(const Value& v, std::string_view what) const {
    if (v.IsNull()) return {};
    const Object* list = Doc.Deref(v, ObjectKind::Class);
    if (!list || !Doc.NameOf(Doc.ClassOf(*list)).starts_with(ListClassPrefix)) {
        FailNotA(what, "list");
    }
    const Object* array = Doc.Deref(Member(*list, "_items"), ObjectKind::Array);
    if (!array || Doc.ArrayOf(*array).Element.Binary == BinaryType::Primitive) {
        FailDecode(std::string(what) + "._items is not an array of objects");
    }
    const int32_t size = Int32(Member(*list, "_size"), what, "._size");
    if (size < 0 || static_cast<uint32_t>(size) > array->Count) {
        FailDecode(std::string(what) + "._size " + std::to_string(size) +
                   " does not fit its array of " + std::to_string(array->Count));
    }
    // A _size of 3 over an array of 4 gives 3 entries and a capacity of 4, so the unused tail
    // stays hidden but the capacity can be written back.
    return {false, Doc.ValuesOf(*array).first(size), static_cast<int32_t>(array->Count),
            Int32(Member(*list, "_version"), what, "._version")};
}

const Document* ReadReused(std::string_view bytes, std::string* error,
                           const MemberTypeResolver& resolver, TrailingBytes trailing) {
    thread_local Document doc;
    ReadError failure;
    size_t consumed = 0;
    if (Read(bytes, doc, failure, resolver, &consumed)) {
        if (trailing == TrailingBytes::Ignored || consumed == bytes.size()) return &doc;
        failure = {consumed,
                   std::to_string(bytes.size() - consumed) + " bytes follow the end of the stream"};
    }
    if (error) *error = failure.Message();
    return nullptr;
}

std::optional<std::string> RootTypeName(std::string_view bytes, std::string* error,
                                        const MemberTypeResolver& resolver) {
    const Document* doc = ReadReused(bytes, error, resolver);
    if (!doc) return std::nullopt;
    // Copied, because the name is a view that the thread's next read may invalidate.
    return std::string(RecordDecoder(*doc).TypeName(doc->At(doc->Root)));
}

}  // namespace crumb::nrbf
