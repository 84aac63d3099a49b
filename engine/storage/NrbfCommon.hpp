/*
 * Holds the record codes of the stream format and two helpers that tell how a primitive type code
 * is stored and whether it exists.
 */
#pragma once
// Record kinds and primitive sizes shared by the reader and the writer.

#include <cstdint>

#include "engine/storage/Nrbf.hpp"

namespace crumb::nrbf::detail {

// The values are the bytes found in the stream, so they cannot be renumbered. They run from 0 to
// 17, which fits the 18 slots of ReadResult::RecordCounts.
enum class RecordType : uint8_t {
    SerializedStreamHeader = 0,
    ClassWithId = 1,
    SystemClassWithMembers = 2,
    ClassWithMembers = 3,
    SystemClassWithMembersAndTypes = 4,
    ClassWithMembersAndTypes = 5,
    BinaryObjectString = 6,
    BinaryArray = 7,
    MemberPrimitiveTyped = 8,
    MemberReference = 9,
    ObjectNull = 10,
    MessageEnd = 11,
    BinaryLibrary = 12,
    ObjectNullMultiple256 = 13,
    ObjectNullMultiple = 14,
    ArraySinglePrimitive = 15,
    ArraySingleObject = 16,
    ArraySingleString = 17,
};

// Fixed size in bytes; 0 for the variable-length Char and Decimal.
inline int FixedSize(PrimitiveType type) {
    switch (type) {
        case PrimitiveType::Boolean:
        case PrimitiveType::Byte:
        case PrimitiveType::SByte:
            return 1;
        case PrimitiveType::Int16:
        case PrimitiveType::UInt16:
            return 2;
        case PrimitiveType::Int32:
        case PrimitiveType::UInt32:
        case PrimitiveType::Single:
            return 4;
        case PrimitiveType::Double:
        case PrimitiveType::Int64:
        case PrimitiveType::UInt64:
        case PrimitiveType::TimeSpan:
        case PrimitiveType::DateTime:
            return 8;
        default:
            return 0;
    }
}

// Takes the raw byte, so that it can be checked before a cast to PrimitiveType. Code 4 is the gap
// between Char (3) and Decimal (5).
inline bool IsValidPrimitive(uint8_t code) {
    return code >= 1 && code <= 16 && code != 4;
}

}  // namespace crumb::nrbf::detail
