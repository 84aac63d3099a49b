/*
 * Turns a document of objects into one binary stream appended to a string. Writer hands out ids
 * from a single counter as objects are first referred to, and works through a queue that starts
 * with the root and grows while it is being read. Strings and inline objects are written in the
 * slot that first names them; other objects leave a reference there and follow later. The id
 * tables live per thread and are cleared at the start of each write, and a 0 in them means not yet
 * seen. Bytes go through Sink, which needs room to be claimed before fields are stored and cuts
 * the string to its true length when it is destroyed.
 */
#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/math/Utf8.hpp"
#include "engine/storage/NrbfCommon.hpp"

namespace crumb::nrbf {
namespace {

using detail::RecordType;

// The id tables of one write, kept per thread so that a write after the first allocates nothing.
struct WriterTables {
    std::vector<int32_t> ObjectIds;       // 0: not referenced yet
    std::vector<int32_t> LibraryIds;      // 0: not written yet
    std::vector<int32_t> ClassRecordIds;  // id of the object that carries the class record
    std::vector<uint32_t> Pending;        // objects referenced, to be written after, in order

    // Has to run before any id is handed out: an id left from the last write would make an object,
    // library or class look already written.
    void Reset(const Document& doc) {
        // As much room as the document has, so that a document reserved ahead keeps its promise.
        ObjectIds.reserve(doc.Objects.capacity());
        // An object is queued only when it gets its first id, so the queue never needs more room
        // than there are objects.
        Pending.reserve(doc.Objects.capacity());
        LibraryIds.reserve(doc.Libraries.capacity());
        ClassRecordIds.reserve(doc.Classes.capacity());
        ObjectIds.assign(doc.Objects.size(), 0);
        LibraryIds.assign(doc.Libraries.size(), 0);
        ClassRecordIds.assign(doc.Classes.size(), 0);
        Pending.clear();
    }
};

// Stores through a cursor that returns the position after the field.
inline char* Put8(char* p, uint8_t v) {
    *p = static_cast<char>(v);
    return p + 1;
}

// A little-endian field of `size` bytes, stored as one whole word: the room for it includes
// the slack of a word.
inline char* PutWord(char* p, uint64_t v, int size) {
    // The store covers 8 bytes whatever `size` is, and the next field overwrites the surplus. Only
    // `size` bytes count, so a 4-byte id moves the cursor by 4.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, 8);
    } else {
        for (int i = 0; i < size; ++i)
            p[i] = static_cast<char>(v >> (8 * i));
    }
    return p + size;
}

inline char* PutText(char* p, std::string_view text) {
    detail::CopyBytes(p, text.data(), text.size());
    return p + text.size();
}

// Appends to a string through a raw cursor: every record first makes room for its fixed part,
// so the byte writes themselves carry no capacity checks.
class Sink {
public:
    explicit Sink(std::string& out) : out(out) {
        // The string is stretched over its spare capacity up front and written into directly; what
        // lies past the cursor is filler until the destructor cuts it off. With 100 bytes used, a
        // capacity of 200 is taken whole, while a capacity of 120 leaves too little and the string
        // grows to 356.
        const size_t start = out.size();
        out.resize(out.capacity() > start + 64 ? out.capacity() : start + 256);
        Point(start);
    }
    ~Sink() { out.resize(static_cast<size_t>(at - out.data())); }

    // `n` bytes and the slack of one whole field, which Raw stores past its own size.
    void Room(size_t n) {
        // Slack is added on top of `n`, so a field that ends exactly at the claimed `n` bytes can
        // still be stored as a full word.
        if (static_cast<size_t>(end - at) < n + Slack) Grow(n + Slack);
    }
    void U8(uint8_t v) { *at++ = static_cast<char>(v); }
    // Whole little-endian fields in one store each rather than byte by byte.
    void U32(uint32_t v) { Raw(v, 4); }
    void Raw(uint64_t v, int size) {
        if constexpr (std::endian::native == std::endian::little) {
            // Must follow a Room that covers `size`, since nothing here checks the end of the
            // buffer.
            std::memcpy(at, &v, Slack);
            at += size;
        } else {
            for (int i = 0; i < size; ++i)
                U8(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    void Bytes(std::string_view text) { at = PutText(at, text); }

    // The cursor for a run of stores, after room for `n` bytes as in Room; Close takes it back.
    // Stores through a local cursor cannot be taken for changes to the sink's own fields, so
    // the cursor stays in a register instead of being reloaded after every byte.
    char* Open(size_t n) {
        // The pointer holds only until the next Room that grows the string, so a run must be
        // closed before anything else is written through the sink.
        Room(n);
        return at;
    }
    void Close(char* p) { at = p; }

private:
    static constexpr size_t Slack = 8;
    std::string& out;
    char* at = nullptr;
    char* end = nullptr;

    void Point(size_t offset) {
        at = out.data() + offset;
        end = out.data() + out.size();
    }

    [[gnu::noinline]] void Grow(size_t n) {
        // The cursor is kept as an offset across the resize, because the string may move to new
        // memory. Doubling keeps the number of moves low for long streams.
        const auto offset = static_cast<size_t>(at - out.data());
        out.resize(std::max(out.size() * 2, offset + n));
        Point(offset);
    }
};

// Room for a record's fixed part: type byte, two ids, a count, a type code.
constexpr size_t RecordRoom = 16;

// Writes one document once. Each Write method expects the object's id to be in objectIds already,
// and library records have to go out before the first byte of the record that names them, never in
// the middle of it.
class Writer {
public:
    Writer(const Document& doc, std::string& out, WriterTables& tables)
        : doc(doc),
          sink(out),
          objectIds(tables.ObjectIds),
          libraryIds(tables.LibraryIds),
          classRecordIds(tables.ClassRecordIds),
          pending(tables.Pending) {
        tables.Reset(doc);
    }

    void Run() {
        int32_t rootId = 0;
        // A root that is not an object leaves the id at 0 and the queue empty, so the stream is
        // just a header and an end record.
        if (doc.Root.Kind == ValueKind::Object) {
            rootId = objectIds[doc.Root.Object] = nextId++;
            pending.push_back(doc.Root.Object);
        }
        // The header is a type byte and four 32-bit fields, 17 bytes, which is one more than
        // RecordRoom.
        sink.Room(RecordRoom + 8);
        Byte(RecordType::SerializedStreamHeader);
        I32(rootId);
        I32(-1);
        I32(1);
        I32(0);
        // Goes by index and reads the size anew on each pass, because WriteObject appends to the
        // queue and may move its storage.
        for (size_t next = 0; next < pending.size(); ++next)
            WriteObject(pending[next]);
        sink.Room(1);
        Byte(RecordType::MessageEnd);
    }

private:
    const Document& doc;
    Sink sink;
    int32_t nextId = 1;
    std::vector<int32_t>& objectIds;
    std::vector<int32_t>& libraryIds;
    std::vector<int32_t>& classRecordIds;
    std::vector<uint32_t>& pending;

    void Byte(RecordType type) { sink.U8(static_cast<uint8_t>(type)); }
    void U8(uint8_t v) { sink.U8(v); }
    void I32(int32_t v) { sink.U32(static_cast<uint32_t>(v)); }
    void Raw(uint64_t v, int size) { sink.Raw(v, size); }

    // Makes its own room: the text can be of any length.
    void String(std::string_view text) {
        // A 32-bit length takes at most 5 bytes at 7 bits each. The extra RecordRoom is for
        // callers that store a fixed field right after the text without claiming room, as
        // WriteClassRecord does with the member count and TypeInfos with the library id.
        sink.Room(text.size() + 5 + RecordRoom);
        auto length = static_cast<uint32_t>(text.size());
        if (length < 0x80) {
            U8(static_cast<uint8_t>(length));
            sink.Bytes(text);
            return;
        }
        // Seven bits at a time, lowest first, with the high bit set while more follow: 300 becomes
        // 0xAC, then 0x02.
        do {
            uint8_t b = length & 0x7f;
            length >>= 7;
            U8(length ? b | 0x80 : b);
        } while (length);
        sink.Bytes(text);
    }

    void Utf8(uint32_t cp) {
        char bytes[4];
        sink.Bytes({bytes, utf8::Encode(cp, bytes)});
    }

    void Primitive(PrimitiveType type, const Value& v) {
        // A size of 0 marks the types whose length depends on the value: Char goes out as UTF-8,
        // the rest as decimal text.
        if (const int size = detail::FixedSize(type)) {
            sink.Close(PutWord(sink.Open(8), v.Bits, size));
            return;
        }
        sink.Room(8);
        if (type == PrimitiveType::Char) {
            Utf8(static_cast<uint32_t>(v.Bits));
        } else {
            // Bits is an index into the document's decimals here; an index past their end is
            // written as 0.
            String(v.Bits < doc.Decimals.size() ? doc.DecimalText(v) : "0");
        }
    }

    void EnsureLibrary(uint32_t library) {
        // Each library is written once, at its first use. Its id comes from the same counter as
        // object ids: a root with id 1 whose class lives in a library puts out library record 2
        // before its own.
        if (library == NoLibrary || libraryIds[library] != 0) return;
        libraryIds[library] = nextId++;
        sink.Room(RecordRoom);
        Byte(RecordType::BinaryLibrary);
        I32(libraryIds[library]);
        String(doc.LibraryName(library));
    }

    void EnsureLibraries(const TypeInfo& type) {
        if (type.Binary == BinaryType::Class) EnsureLibrary(type.Library);
    }

    void TypeInfos(const TypeInfo& type) {
        sink.Room(RecordRoom);
        switch (type.Binary) {
            case BinaryType::Primitive:
            case BinaryType::PrimitiveArray:
                U8(static_cast<uint8_t>(type.Primitive));
                break;
            case BinaryType::SystemClass:
                String(doc.TextOf(type.ClassName));
                break;
            case BinaryType::Class:
                String(doc.TextOf(type.ClassName));
                // The id is valid only after EnsureLibraries has run for this type, which both
                // callers do before they start their record.
                I32(libraryIds[type.Library]);
                break;
            default:
                break;
        }
    }

    void WriteObject(uint32_t index) {
        const Object& object = doc.Objects[index];
        switch (object.Kind) {
            case ObjectKind::String:
                // Reached only for a string that is the root itself, since WriteValue writes
                // strings without queueing them.
                WriteString(object, objectIds[index]);
                break;
            case ObjectKind::Class:
                WriteClass(index);
                break;
            case ObjectKind::Array:
                WriteArray(index);
                break;
        }
    }

    // Strings are always written in place: straight from the slot that first refers to them.
    void WriteString(const Object& object, int32_t id) {
        const std::string_view text = doc.TextOf(object);
        // Below 128 the length fits one byte, so the whole record is 6 bytes and the text, stored
        // in one run.
        if (text.size() < 0x80) {
            char* p = sink.Open(RecordRoom + text.size());
            p = Put8(p, static_cast<uint8_t>(RecordType::BinaryObjectString));
            p = PutWord(p, static_cast<uint32_t>(id), 4);
            p = Put8(p, static_cast<uint8_t>(text.size()));
            sink.Close(PutText(p, text));
            return;
        }
        sink.Room(RecordRoom);
        Byte(RecordType::BinaryObjectString);
        I32(id);
        String(text);
    }

    void WriteClass(uint32_t index) {
        const Object& object = doc.Objects[index];
        const ClassInfo& info = doc.Classes[object.Info];
        const int32_t id = objectIds[index];
        // The first object of a class carries the full description, and later ones name that
        // object's id in a 9-byte record. The id can be negative when the first object was inline,
        // so the test is against 0 and not for a positive number.
        if (const int32_t classRecord = classRecordIds[object.Info]) {
            char* p = sink.Open(RecordRoom);
            p = Put8(p, static_cast<uint8_t>(RecordType::ClassWithId));
            p = PutWord(p, static_cast<uint32_t>(id), 4);
            sink.Close(PutWord(p, static_cast<uint32_t>(classRecord), 4));
        } else {
            WriteClassRecord(info, id);
            // Set before the members are written, so that an inline object of the same class
            // further down already finds the record.
            classRecordIds[object.Info] = id;
        }
        const auto values = doc.ValuesOf(object);
        const auto members = doc.MembersOf(info);
        for (size_t i = 0; i < members.size(); ++i) {
            const TypeInfo& type = members[i].Type;
            // A member declared primitive is stored as bare bytes, even when the class record
            // leaves the types out; a reader then has to learn the type elsewhere, as
            // ListMemberType provides for lists. The object needs a value for each member, as both
            // are walked by one index.
            if (type.Binary == BinaryType::Primitive) {
                Primitive(type.Primitive, values[i]);
            } else {
                WriteValue(values[i]);
            }
        }
    }

    void WriteClassRecord(const ClassInfo& info, int32_t id) {
        const auto members = doc.MembersOf(info);
        // Libraries come first because they are records of their own and cannot stand inside the
        // class record.
        EnsureLibrary(info.Library);
        if (info.TypesInStream) {
            for (const auto& member : members)
                EnsureLibraries(member.Type);
        }
        const bool system = info.Library == NoLibrary;
        sink.Room(RecordRoom);
        if (info.TypesInStream) {
            Byte(system ? RecordType::SystemClassWithMembersAndTypes
                        : RecordType::ClassWithMembersAndTypes);
        } else {
            Byte(system ? RecordType::SystemClassWithMembers : RecordType::ClassWithMembers);
        }
        I32(id);
        String(doc.NameOf(info));
        I32(static_cast<int32_t>(members.size()));
        for (const auto& member : members)
            String(doc.TextOf(member.Name));
        if (info.TypesInStream) {
            // The kinds of all members form one block of a byte each, and the details that some
            // kinds need follow in a second pass in the same order.
            sink.Room(members.size());
            for (const auto& member : members)
                U8(static_cast<uint8_t>(member.Type.Binary));
            for (const auto& member : members)
                TypeInfos(member.Type);
        }
        sink.Room(4);
        if (!system) I32(libraryIds[info.Library]);
    }

    // A value in a slot that is not typed primitive: an inline record or a reference.
    [[gnu::always_inline]] void WriteValue(const Value& v) {
        switch (v.Kind) {
            case ValueKind::Null:
                sink.Room(1);
                Byte(RecordType::ObjectNull);
                return;
            case ValueKind::Primitive:
                sink.Room(RecordRoom);
                Byte(RecordType::MemberPrimitiveTyped);
                U8(static_cast<uint8_t>(v.Type));
                // A primitive in an untyped slot carries its type code in front, since the class
                // or array does not tell the reader what it is.
                Primitive(v.Type, v);
                return;
            case ValueKind::Object:
                break;
        }
        const uint32_t target = v.Object;
        // Covers repeats and cycles alike: ids are set before contents are written, so an object
        // that refers back to itself ends here.
        if (const int32_t id = objectIds[target]) return WriteReference(id);
        const Object& object = doc.Objects[target];
        const int32_t id = nextId++;
        if (object.Kind == ObjectKind::String) {
            objectIds[target] = id;
            WriteString(object, id);
        } else if (object.Inline) {
            // .NET gives objects written in place (value types) negative ids.
            objectIds[target] = -id;
            // Writes the contents on the spot, and the id must be stored first because WriteObject
            // looks it up. This is the only recursion; its depth follows the nesting of inline
            // objects.
            WriteObject(target);
        } else {
            objectIds[target] = id;
            // Queued rather than written here, so a long chain of linked objects lengthens the
            // queue and not the call stack.
            pending.push_back(target);
            WriteReference(id);
        }
    }

    [[gnu::always_inline]] void WriteReference(int32_t id) {
        char* p = Put8(sink.Open(RecordRoom), static_cast<uint8_t>(RecordType::MemberReference));
        sink.Close(PutWord(p, static_cast<uint32_t>(id), 4));
    }

    void WriteArray(uint32_t index) {
        const Object& object = doc.Objects[index];
        const ArrayInfo& info = doc.Arrays[object.Info];
        const int32_t id = objectIds[index];
        sink.Room(RecordRoom);
        switch (info.Record) {
            case ArrayRecord::SinglePrimitive:
                Byte(RecordType::ArraySinglePrimitive);
                I32(id);
                I32(static_cast<int32_t>(object.Count));
                U8(static_cast<uint8_t>(info.Element.Primitive));
                break;
            case ArrayRecord::SingleObject:
            case ArrayRecord::SingleString:
                Byte(info.Record == ArrayRecord::SingleObject ? RecordType::ArraySingleObject
                                                              : RecordType::ArraySingleString);
                I32(id);
                I32(static_cast<int32_t>(object.Count));
                break;
            case ArrayRecord::Binary:
                // The header claims more room itself, as its length grows with the number of
                // dimensions.
                WriteBinaryArrayHeader(info, id, object.Count);
                break;
        }
        WriteElements(object, info);
    }

    void WriteBinaryArrayHeader(const ArrayInfo& info, int32_t id, uint32_t count) {
        EnsureLibraries(info.Element);
        // The fixed fields take 11 bytes, and each dimension up to 8 for its length and lower
        // bound. Two dimensions need 27 bytes at most, and 32 are claimed.
        sink.Room(RecordRoom + 8 * std::max<size_t>(info.Lengths.size(), 1));
        Byte(RecordType::BinaryArray);
        I32(id);
        U8(static_cast<uint8_t>(info.Shape));
        // No lengths means a plain one-dimensional array, whose single length is the element
        // count.
        if (info.Lengths.empty()) {
            I32(1);
            I32(static_cast<int32_t>(count));
        } else {
            I32(static_cast<int32_t>(info.Lengths.size()));
            for (int32_t length : info.Lengths)
                I32(length);
        }
        // Relies on the enum listing the shapes with lower bounds last. Bounds that the
        // description does not give are written as 0, so there is one for each dimension.
        if (info.Shape >= BinaryArrayType::SingleOffset) {
            for (size_t i = 0; i < std::max<size_t>(info.Lengths.size(), 1); ++i) {
                I32(i < info.LowerBounds.size() ? info.LowerBounds[i] : 0);
            }
        }
        U8(static_cast<uint8_t>(info.Element.Binary));
        TypeInfos(info.Element);
    }

    void WriteElements(const Object& object, const ArrayInfo& info) {
        const auto values = doc.ValuesOf(object);
        if (info.Element.Binary == BinaryType::Primitive) {
            for (const Value& v : values)
                Primitive(info.Element.Primitive, v);
            return;
        }
        // Neighbouring nulls are gathered into one record: a value, three nulls and a value make
        // three records, not five. Members of a class get no such grouping, as WriteClass passes
        // them one by one.
        for (size_t i = 0; i < values.size();) {
            if (!values[i].IsNull()) {
                WriteValue(values[i++]);
                continue;
            }
            size_t run = 1;
            while (i + run < values.size() && values[i + run].IsNull())
                ++run;
            WriteNullRun(run);
            i += run;
        }
    }

    void WriteNullRun(size_t run) {
        sink.Room(5);
        // The shortest form that holds the count: 1 byte for a single null, 2 bytes for 2 to 255,
        // 5 bytes from 256 up.
        if (run == 1) {
            Byte(RecordType::ObjectNull);
        } else if (run < 256) {
            Byte(RecordType::ObjectNullMultiple256);
            U8(static_cast<uint8_t>(run));
        } else {
            Byte(RecordType::ObjectNullMultiple);
            I32(static_cast<int32_t>(run));
        }
    }
};

}  // namespace

void Write(const Document& doc, std::string& out) {
    thread_local WriterTables tables;
    // The writer is a temporary, so its sink is destroyed and `out` cut to its final length before
    // this function returns.
    Writer(doc, out, tables).Run();
}

std::string Write(const Document& doc) {
    std::string out;
    Write(doc, out);
    return out;
}

}  // namespace crumb::nrbf
