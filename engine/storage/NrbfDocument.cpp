/*
 * Fills and searches the flat tables of a Document and converts its primitive values. Adding
 * something appends to a table and returns its index; indices survive later growth, whereas
 * pointers, references and spans into a table may not. Text goes into one shared buffer, with
 * metadataChars marking the part that ClearObjects keeps. Libraries, classes and their names are
 * therefore best added before any object text.
 */
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "engine/storage/Nrbf.hpp"

namespace crumb::nrbf {

// Keeps the bit pattern rather than the number: 1.0f becomes 0x3f800000. Comparing two Values thus
// tells 0.0f from -0.0f.
Value Value::Single(float v) {
    return {ValueKind::Primitive, PrimitiveType::Single, 0, std::bit_cast<uint32_t>(v)};
}

// Does not look at Kind or Type; the caller must know that the value is a Single.
float Value::AsSingle() const {
    return std::bit_cast<float>(static_cast<uint32_t>(Bits));
}

// Bits is zero-extended, so signed types are narrowed first to get their sign back: an SByte of -1
// is held as 0xff, and int8_t turns it into -1 rather than 255.
std::optional<int64_t> Value::AsInteger() const {
    if (Kind != ValueKind::Primitive) return std::nullopt;
    switch (Type) {
        case PrimitiveType::Boolean:
        case PrimitiveType::Byte:
        case PrimitiveType::UInt16:
        case PrimitiveType::UInt32:
            return static_cast<int64_t>(Bits);
        case PrimitiveType::SByte:
            return static_cast<int8_t>(Bits);
        case PrimitiveType::Int16:
            return static_cast<int16_t>(Bits);
        case PrimitiveType::Int32:
            return static_cast<int32_t>(Bits);
        case PrimitiveType::Int64:
            return static_cast<int64_t>(Bits);
        case PrimitiveType::UInt64:
            // Larger values have no signed 64-bit equivalent, so the caller gets nothing rather
            // than a negative number.
            if (Bits > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
            return static_cast<int64_t>(Bits);
        default:
            return std::nullopt;
    }
}

TextRef Document::AddTextGrowing(std::string_view text) {
    const TextRef ref{static_cast<uint32_t>(charsUsed), static_cast<uint32_t>(text.size())};
    // A text of this document (a copied name) would move with the buffer: copy it first.
    const std::string copy(text);
    // The string's size is the room, and charsUsed is how much of it is taken. A 10-byte text in
    // an empty document makes 74 bytes of room; the next growth at least doubles that to 148.
    chars.resize(std::max(2 * chars.size(), charsUsed + text.size() + 64));
    std::memcpy(chars.data() + charsUsed, copy.data(), copy.size());
    charsUsed += text.size();
    return ref;
}

TextRef Document::AddRepairedText(std::string_view text) {
    constexpr uint32_t Replacement = 0xfffd;
    std::string repaired;
    repaired.reserve(text.size() + 16);
    // The loop has no step of its own: utf8::Next moves i along. The result can outgrow the input,
    // as U+FFFD takes three bytes.
    for (size_t i = 0; i < text.size();) {
        char bytes[4];
        repaired.append(bytes, utf8::Encode(utf8::Next(text, i, Replacement), bytes));
    }
    return AddText(repaired);
}

TextRef Document::AddName(std::string_view name) {
    const TextRef ref = AddText(name);
    // The mark moves past everything stored so far, object texts included. After a 5-byte name, a
    // 10-byte string and a 4-byte name it stands at 19, so ClearObjects would keep the string's
    // bytes too.
    metadataChars = charsUsed;
    return ref;
}

uint32_t Document::AddLibrary(std::string_view name) {
    Libraries.push_back(AddName(name));
    return static_cast<uint32_t>(Libraries.size() - 1);
}

TypeInfo Document::SystemClassType(std::string_view name) {
    TypeInfo type = TypeInfo::Of(BinaryType::SystemClass);
    type.ClassName = AddName(name);
    return type;
}

TypeInfo Document::ClassType(std::string_view name, uint32_t library) {
    TypeInfo type = TypeInfo::Of(BinaryType::Class);
    type.ClassName = AddName(name);
    type.Library = library;
    return type;
}

uint32_t Document::AddClass(std::string_view name, uint32_t library,
                            std::span<const MemberDefinition> members, bool typesInStream) {
    // This reference stays good through the loop below because AddName and Members.push_back leave
    // Classes alone.
    ClassInfo& info = Classes.emplace_back();
    info.Name = AddName(name);
    info.Library = library;
    info.FirstMember = static_cast<uint32_t>(Members.size());
    info.MemberCount = static_cast<uint32_t>(members.size());
    info.TypesInStream = typesInStream;
    for (const MemberDefinition& member : members)
        Members.push_back({AddName(member.Name), member.Type});
    return static_cast<uint32_t>(Classes.size() - 1);
}

uint32_t Document::AddDecimal(std::string_view text) {
    Decimals.push_back(AddText(text));
    return static_cast<uint32_t>(Decimals.size() - 1);
}

uint32_t Document::AddClassObject(uint32_t classInfo, bool inlineObject) {
    return AddClassObjects(classInfo, 1, inlineObject);
}

// Each object gets its own run of null values, laid end to end: three objects of two members,
// added when Values holds 10, start at 10, 12 and 14. Member i of an object is at First + i, which
// Member relies on.
uint32_t Document::AddClassObjects(uint32_t classInfo, uint32_t count, bool inlineObject) {
    const uint32_t members = Classes[classInfo].MemberCount;
    const auto first = static_cast<uint32_t>(Objects.size());
    auto firstValue = static_cast<uint32_t>(Values.size());
    Objects.resize(first + count);
    Values.resize(Values.size() + size_t(count) * members);
    for (uint32_t i = first; i < first + count; ++i, firstValue += members) {
        Object& o = Objects[i];
        o.Kind = ObjectKind::Class;
        o.Inline = inlineObject;
        o.Info = classInfo;
        o.First = firstValue;
        o.Count = members;
    }
    return first;
}

uint32_t Document::AddArrayInfo(ArrayInfo info) {
    Arrays.push_back(std::move(info));
    return static_cast<uint32_t>(Arrays.size() - 1);
}

uint32_t Document::AddArray(ArrayInfo info, uint32_t length) {
    return AddArrayObject(AddArrayInfo(std::move(info)), length);
}

uint32_t Document::AddArrayObject(uint32_t info, uint32_t length) {
    Object& o = Objects.emplace_back();
    o.Kind = ObjectKind::Array;
    o.Info = info;
    o.First = static_cast<uint32_t>(Values.size());
    o.Count = length;
    Values.resize(Values.size() + length);
    return static_cast<uint32_t>(Objects.size() - 1);
}

void Document::Clear() {
    Libraries.clear();
    Classes.clear();
    Members.clear();
    Arrays.clear();
    // Must come before ClearObjects, which sets charsUsed back to this mark; otherwise the old
    // names would go on taking up room.
    metadataChars = 0;
    ReferSource({});
    ClearObjects();
}

// Objects and values are totals, while textBytes comes on top of the text already held. The buffer
// is resized rather than reserved because AddText measures its room by size.
void Document::Reserve(size_t objects, size_t values, size_t textBytes) {
    Objects.reserve(objects);
    Values.reserve(values);
    if (chars.size() < charsUsed + textBytes) chars.resize(charsUsed + textBytes);
}

// Arrays stays, so a writer that calls AddArray on every round keeps adding descriptions;
// AddArrayObject with a kept index does not.
void Document::ClearObjects() {
    charsUsed = metadataChars;
    Objects.clear();
    Values.clear();
    Decimals.clear();
    Root = Value::Null();
}

std::optional<uint32_t> Document::MemberIndex(const ClassInfo& c, std::string_view name) const {
    const auto members = MembersOf(c);
    for (uint32_t i = 0; i < members.size(); ++i) {
        if (TextOf(members[i].Name) == name) return i;
    }
    return std::nullopt;
}

// The pointer goes stale once Values grows, so use it before adding more objects.
const Value* Document::Member(const Object& o, std::string_view name) const {
    if (o.Kind != ObjectKind::Class) return nullptr;
    const auto index = MemberIndex(Classes[o.Info], name);
    return index ? &Values[o.First + *index] : nullptr;
}

std::string ReadError::Message() const {
    // The longest 64-bit offset needs 28 bytes with its terminator: 9 for the prefix, 16 digits, 2
    // for the colon and space.
    char offset[32];
    std::snprintf(offset, sizeof offset, "offset 0x%zx: ", Offset);
    return offset + What;
}

}  // namespace crumb::nrbf
