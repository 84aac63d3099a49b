#pragma once
// Helpers for the reader and writer tests: a byte builder for hand-made streams, a graph
// comparison of documents, and a document that uses every record kind.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/storage/Nrbf.hpp"

namespace crumb::test {

class StreamBuilder {
public:
    StreamBuilder& U8(uint8_t v) {
        bytes.push_back(static_cast<char>(v));
        return *this;
    }
    StreamBuilder& I32(int32_t v) {
        for (int i = 0; i < 4; ++i)
            U8(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        return *this;
    }
    StreamBuilder& Str(std::string_view s) {  // lengths below 128 only
        U8(static_cast<uint8_t>(s.size()));
        bytes.append(s);
        return *this;
    }
    StreamBuilder& Header(int32_t root) { return U8(0).I32(root).I32(-1).I32(1).I32(0); }
    StreamBuilder& Library(int32_t id, std::string_view name) { return U8(12).I32(id).Str(name); }
    const std::string& Bytes() const { return bytes; }

private:
    std::string bytes;
};

// Member types of the save record classes, for class records that carry none.
std::optional<nrbf::PrimitiveType> RecordMemberTypes(std::string_view cls, std::string_view member);

// The same objects, classes, values and sharing, whatever the ids and the record order.
bool SameGraph(const nrbf::Document& a, const nrbf::Document& b);

// An object[] root whose elements, between them, need every record kind the format has (the
// classes are the game's record classes, so the .NET reader can bind them).
nrbf::Document EveryRecordKindDocument();

// Record type byte -> how many records of it a stream holds.
std::map<int, int> RecordKinds(std::string_view bytes);

}  // namespace crumb::test
