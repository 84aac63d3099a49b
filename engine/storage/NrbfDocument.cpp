#include <bit>
#include <cstdio>

#include "engine/storage/Nrbf.hpp"

namespace crumb::nrbf {

Value Value::Single(float v) {
    return {ValueKind::Primitive, PrimitiveType::Single, 0, std::bit_cast<uint32_t>(v)};
}

float Value::AsSingle() const {
    return std::bit_cast<float>(static_cast<uint32_t>(Bits));
}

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
            if (Bits > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
            return static_cast<int64_t>(Bits);
        default:
            return std::nullopt;
    }
}

uint32_t Document::AddLibrary(std::string name) {
    Libraries.push_back(std::move(name));
    return static_cast<uint32_t>(Libraries.size() - 1);
}

uint32_t Document::AddClass(ClassInfo info) {
    Classes.push_back(std::move(info));
    return static_cast<uint32_t>(Classes.size() - 1);
}

uint32_t Document::AddString(std::string text) {
    Object& o = Objects.emplace_back();
    o.Kind = ObjectKind::String;
    o.Inline = true;
    o.Text = std::move(text);
    return static_cast<uint32_t>(Objects.size() - 1);
}

uint32_t Document::AddClassObject(uint32_t classInfo, bool inlineObject) {
    const auto count = static_cast<uint32_t>(Classes[classInfo].Members.size());
    Object& o = Objects.emplace_back();
    o.Kind = ObjectKind::Class;
    o.Inline = inlineObject;
    o.Info = classInfo;
    o.First = static_cast<uint32_t>(Values.size());
    o.Count = count;
    Values.resize(Values.size() + count);
    return static_cast<uint32_t>(Objects.size() - 1);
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
    Arrays.clear();
    ClearObjects();
}

void Document::ClearObjects() {
    Objects.clear();
    Values.clear();
    Texts.clear();
    Root = Value::Null();
}

const Value* Document::Member(const Object& o, std::string_view name) const {
    if (o.Kind != ObjectKind::Class) return nullptr;
    const auto& members = Classes[o.Info].Members;
    for (size_t i = 0; i < members.size(); ++i) {
        if (members[i].Name == name) return &Values[o.First + i];
    }
    return nullptr;
}

const Object* Document::Deref(const Value& v, ObjectKind kind) const {
    if (v.Kind != ValueKind::Object || Objects[v.Object].Kind != kind) return nullptr;
    return &Objects[v.Object];
}

std::string ReadError::Message() const {
    char offset[32];
    std::snprintf(offset, sizeof offset, "offset 0x%zx: ", Offset);
    return offset + What;
}

}  // namespace crumb::nrbf
