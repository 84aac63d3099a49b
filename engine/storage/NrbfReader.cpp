/*
 * Reads a .NET binary serialization stream into a Document, whose objects, classes, members,
 * arrays and values sit in flat tables and refer to each other by index. Both Read functions lease
 * a set of lookup tables, build a Reader over the bytes and run it: the header, the top-level
 * records up to the end marker, then the references by id, which may point forward and so wait
 * until the stream has been read. Class and array records recurse through ReadValue for nested
 * records, sharing one cursor, one depth count and one slot budget. A refusal at any depth throws
 * Failure, which the Read functions turn into an error with a byte offset.
 */
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <unordered_map>

#include "engine/math/Utf8.hpp"
#include "engine/storage/NrbfCommon.hpp"

namespace crumb::nrbf {
namespace {

using detail::RecordType;

// Thrown by Reader::Fail and caught in the two Read functions, so it never reaches their callers.
// Offset counts bytes from the start of the input.
struct Failure {
    size_t Offset;
    std::string What;
};

// Nested records recurse on the call stack, so this bounds the stack a stream can use. Objects
// linked through references do not count towards it: they are read one after another and joined
// later.
constexpr int MaxNesting = 64;

// Object ids to indices: the ids .NET hands out are small and dense, so most land in a plain
// table; others (negative, huge) go to a hash map.
class IdMap {
public:
    // Forgets every id; the tables keep their capacity. Only the entries the last read set are
    // cleared: a small stream after a large one costs no more than its own ids.
    void Reset(size_t limit) {
        // The fill must come before `used` is zeroed, since `used` says how far the last read
        // wrote. It never exceeds dense.size(), because ids in the table are below a limit the
        // table was sized for.
        std::fill(dense.begin(), dense.begin() + static_cast<std::ptrdiff_t>(used), Free);
        used = 0;
        denseLimit = limit;
        // Sized at once (limit is a quarter of the input): no growth step while reading.
        if (dense.size() < limit) dense.resize(limit, Free);
        if (!sparse.empty()) sparse.clear();
    }

    // False when `id` is taken already.
    bool Add(int32_t id, uint32_t index) {
        // With an input of 400 bytes the limit is 100: id 99 goes to the table, ids 100 and -1 to
        // the hash map. Find applies the same test, and the two must stay alike or an id would be
        // looked up in the wrong place.
        if (id >= 0 && static_cast<size_t>(id) < denseLimit) {
            if (dense[id] != Free) return false;
            dense[id] = index;
            // Ids need not arrive in order, so the mark keeps the highest: id 7 and then id 3
            // leave it at 8. Were it too low, an entry would survive Reset and give the next read
            // a stale index.
            used = std::max(used, static_cast<size_t>(id) + 1);
            return true;
        }
        return sparse.emplace(id, index).second;
    }

    std::optional<uint32_t> Find(int32_t id) const {
        if (id >= 0 && static_cast<size_t>(id) < denseLimit) {
            if (dense[id] != Free) return dense[id];
            return std::nullopt;
        }
        if (sparse.empty()) return std::nullopt;
        auto it = sparse.find(id);
        if (it == sparse.end()) return std::nullopt;
        return it->second;
    }

private:
    // Marks an unset table entry, so this number cannot serve as an index: Find would report such
    // an id as absent.
    static constexpr uint32_t Free = UINT32_MAX;
    // The bound for this read. The table itself may be longer after an earlier, larger input, so
    // lookups compare with this and not with dense.size().
    size_t denseLimit = 0;
    size_t used = 0;  // entries [0, used) may be set
    std::vector<uint32_t> dense;
    std::unordered_map<int32_t, uint32_t> sparse;
};

// A reference waiting for its object. Slot is an index into the document's values rather than a
// pointer, because that vector may reallocate as reading goes on; Offset is where the reference
// record began, for the error message.
struct Fixup {
    uint32_t Slot;
    int32_t Id;
    size_t Offset;
};

// The lookup tables of one read. Each thread keeps one set for reuse, so a read after the
// first allocates nothing for them; a read started from inside a resolver gets a fresh set.
struct ReaderTables {
    IdMap ObjectsById;
    // Keyed by the id of the record that carried the class's member list. Objects that merely
    // reuse a class are not entered here, so their ids cannot serve as metadata ids.
    IdMap ClassesByObjectId;
    std::vector<std::pair<int32_t, uint32_t>> LibrariesById;  // one or two in practice
    std::vector<Fixup> Fixups;
    bool Busy = false;

    void Reset(size_t inputSize) {
        // An id takes four bytes in the stream, so an input of n bytes cannot hold more than n / 4
        // of them.
        ObjectsById.Reset(inputSize / 4);
        ClassesByObjectId.Reset(inputSize / 4);
        LibrariesById.clear();
        Fixups.clear();
    }
};

// Holds the tables for the length of one Read call. The destructor gives them back even when an
// exception leaves the call, so Busy does not stay set.
class TablesLease {
public:
    TablesLease() : tables(shared.Busy ? own : shared) { tables.Busy = true; }
    ~TablesLease() { tables.Busy = false; }
    ReaderTables& Get() { return tables; }

private:
    static thread_local ReaderTables shared;
    // Declared before `tables`, and so constructed before it, because the reference may bind to
    // this member.
    ReaderTables own;
    ReaderTables& tables;
};

thread_local ReaderTables TablesLease::shared;

class Reader {
public:
    // Clears both the tables and the document, so whatever an earlier read left in either is gone.
    // The reader keeps pointers into `bytes` and references to the other arguments, which must all
    // outlive it.
    Reader(std::string_view bytes, const MemberTypeResolver& resolver, Document& doc,
           ReaderTables& tables)
        : begin(bytes.data()),
          cur(bytes.data()),
          end(bytes.data() + bytes.size()),
          resolver(resolver),
          slotBudget(2 * bytes.size() + 1024),
          doc(doc),
          objectsById(tables.ObjectsById),
          classesByObjectId(tables.ClassesByObjectId),
          librariesById(tables.LibrariesById),
          fixups(tables.Fixups) {
        tables.Reset(bytes.size());
        doc.Clear();
        doc.ReferSource(bytes);
        // The smallest records: a string of one byte (6 bytes), a value of one byte.
        doc.Objects.reserve(bytes.size() / 16);
        doc.Values.reserve(bytes.size() / 8);
    }

    void Run() {
        const int32_t rootId = ReadHeader();
        // Stops at the end marker; bytes behind it are not looked at, and Position then tells the
        // caller where they begin.
        while (!ReadTopLevelRecord()) {
        }
        ResolveReferences();
        auto root = objectsById.Find(rootId);
        if (!root) {
            // The root id follows the one-byte type of the header record, hence offset 1.
            Fail(1, "the header names root object " + std::to_string(rootId) +
                        ", which the stream does not define");
        }
        doc.Root = Value::Ref(*root);
    }

    size_t Position() const { return Pos(); }
    const std::array<uint32_t, 18>& RecordCounts() const { return counts; }

private:
    // The input as a cursor between two bounds: every read checks what is left against `end`.
    const char* const begin;
    const char* cur;
    const char* const end;
    const MemberTypeResolver& resolver;
    // How many more value slots the whole stream may claim. A few bytes can announce a long array
    // of nulls, so lengths cannot be held against the bytes left; this ties memory to input size
    // instead. A stream of 100 bytes may claim 2 * 100 + 1024 = 1224 slots, over all its objects
    // together.
    size_t slotBudget;
    // Depth of the object records being read now. A Failure leaves it raised, which does no harm
    // because the reader is not run again after one.
    int nesting = 0;
    Document& doc;
    IdMap& objectsById;
    IdMap& classesByObjectId;
    std::vector<std::pair<int32_t, uint32_t>>& librariesById;
    std::vector<Fixup>& fixups;
    // Indexed by record type. The paths that step over a type byte without calling RecordByte must
    // raise the count themselves.
    std::array<uint32_t, 18> counts{};

    size_t Pos() const { return static_cast<size_t>(cur - begin); }
    size_t Size() const { return static_cast<size_t>(end - begin); }
    size_t Left() const { return static_cast<size_t>(end - cur); }

    // The type byte of the next record, counted.
    uint8_t RecordByte(const char* what) {
        const uint8_t type = U8(what);
        // A type beyond the table is not counted but still returned; the caller's switch refuses
        // it with an offset.
        if (type < counts.size()) ++counts[type];
        return type;
    }

    [[noreturn]] static void Fail(size_t offset, std::string what) {
        throw Failure{offset, std::move(what)};
    }

    // The messages of the common refusals, built out of the way of the paths that read.
    [[noreturn, gnu::cold, gnu::noinline]] void FailShort(size_t n, const char* what) {
        Fail(Pos(), std::string("the stream ends inside ") + what + " (" + std::to_string(n) +
                        " bytes needed, " + std::to_string(Left()) + " left)");
    }

    [[noreturn, gnu::cold, gnu::noinline]] static void FailNested(size_t at) {
        Fail(at, "objects are nested too deeply");
    }

    [[noreturn, gnu::cold, gnu::noinline]] static void FailDefinedTwice(int32_t id, size_t at) {
        Fail(at, "object id " + std::to_string(id) + " is defined twice");
    }

    [[noreturn, gnu::cold, gnu::noinline]] void FailSlots(size_t n, size_t at) {
        Fail(at, std::to_string(n) + " values are out of proportion to a stream of " +
                     std::to_string(Size()) + " bytes");
    }

    void Need(size_t n, const char* what) {
        if (n > Left()) [[unlikely]]
            FailShort(n, what);
    }

    uint8_t U8(const char* what) {
        Need(1, what);
        return static_cast<uint8_t>(*cur++);
    }

    int32_t I32(const char* what) { return static_cast<int32_t>(Raw(4, what)); }

    // Reads a little-endian number of 1, 2, 4 or 8 bytes; another size would copy eight bytes but
    // move the cursor by `size`. The result is zero-extended, so two bytes FF FF give 0xFFFF and
    // the sign is left to whoever interprets the bits.
    uint64_t Raw(int size, const char* what) {
        Need(size, what);
        uint64_t v = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // Constant sizes, so each copy is one load rather than a call.
            switch (size) {
                case 1:
                    v = static_cast<uint8_t>(*cur);
                    break;
                case 2:
                    std::memcpy(&v, cur, 2);
                    break;
                case 4:
                    std::memcpy(&v, cur, 4);
                    break;
                default:
                    std::memcpy(&v, cur, 8);
                    break;
            }
        } else {
            for (int i = 0; i < size; ++i)
                v |= uint64_t(uint8_t(cur[i])) << (8 * i);
        }
        cur += size;
        return v;
    }

    // A count or length: not negative, and no larger than the bytes left can hold at
    // `minBytesEach` bytes per entry.
    uint32_t Count(const char* what, size_t minBytesEach) {
        // Taken before the number is read, so that errors point at the count itself and not behind
        // it.
        const size_t at = Pos();
        const int32_t n = I32(what);
        if (n < 0) Fail(at, std::string(what) + " is negative (" + std::to_string(n) + ")");
        // Left() is already without the count's own four bytes. Dividing avoids the overflow a
        // product could bring: with 10 bytes left and 4 per entry, 2 passes and 3 is refused. A
        // `minBytesEach` of zero skips the test, for lengths that runs of nulls may cover.
        if (minBytesEach > 0 && static_cast<size_t>(n) > Left() / minBytesEach) {
            Fail(at, std::string(what) + " " + std::to_string(n) + " needs more bytes than the " +
                         std::to_string(Left()) + " left");
        }
        return static_cast<uint32_t>(n);
    }

    void ReserveSlots(size_t n, size_t at) {
        if (n > slotBudget) [[unlikely]]
            FailSlots(n, at);
        // The budget is never given back. Callers must reserve before they grow the values, or the
        // memory would be taken before the refusal.
        slotBudget -= n;
    }

    // A length-prefixed UTF-8 text, checked, left in the input. Straight through for the usual
    // case, a short ASCII text with a one-byte length; anything else takes the general path.
    std::string_view String(const char* what) {
        if (Left() > 0) {
            const auto length = static_cast<uint8_t>(*cur);
            const char* text = cur + 1;
            // Left() still includes the length byte, so `length < Left()` means that the byte and
            // the whole text are there: a text of 5 needs 6 bytes. A failed test leaves the cursor
            // alone, and AnyString starts again from the length.
            if (length < 0x80 && length < Left() &&
                utf8::IsAscii(reinterpret_cast<const unsigned char*>(text), length)) {
                cur = text + length;
                return {text, length};
            }
        }
        return AnyString(what);
    }

    [[gnu::noinline]] std::string_view AnyString(const char* what) {
        const size_t at = Pos();
        uint32_t length = 0;
        if (Left() > 0 && static_cast<uint8_t>(*cur) < 0x80) {
            length = static_cast<uint8_t>(*cur++);  // the usual one-byte length
        } else {
            length = LongLength(what, at);
        }
        Need(length, what);
        const std::string_view text(cur, length);
        // Checked before the cursor moves, so the error offset is the first byte of the text.
        if (!utf8::IsValid(text)) [[unlikely]]
            Fail(Pos(), std::string(what) + " is not valid UTF-8");
        cur += length;
        return text;
    }

    // Texts stay in the input: the document refers to it.
    TextRef Text(const char* what) {
        const std::string_view text = String(what);
        return {static_cast<uint32_t>(text.data() - begin), static_cast<uint32_t>(text.size()),
                true};
    }

    // Decodes a length of seven bits per byte, lowest first, where the high bit says that another
    // byte follows. The bytes AC 02 give 0x2C + (2 << 7) = 44 + 256 = 300.
    uint32_t LongLength(const char* what, size_t at) {
        uint32_t length = 0;
        for (int shift = 0;; shift += 7) {
            const uint8_t b = U8(what);
            // Four bytes carry 28 bits, so the fifth may add three more, up to 0x7FFFFFFF. A value
            // above 0x07 would pass that bound or ask for a sixth byte; refusing it also ends the
            // loop.
            if (shift == 28 && b > 0x07)
                Fail(at, std::string("the length of ") + what + " is too large");
            length |= uint32_t(b & 0x7f) << shift;
            if (!(b & 0x80)) return length;
        }
    }

    PrimitiveType ReadPrimitiveType(const char* what) {
        const size_t at = Pos();
        const uint8_t code = U8(what);
        if (!detail::IsValidPrimitive(code)) {
            Fail(at, std::string(what) + ": " + std::to_string(code) + " is not a primitive type");
        }
        return static_cast<PrimitiveType>(code);
    }

    Value Primitive(PrimitiveType type) {
        const int size = detail::FixedSize(type);
        // The load takes eight bytes whatever the width, so the last few bytes of the input go
        // through AnyPrimitive. So do the types without a fixed size, Char and Decimal.
        if (size > 0 && Left() >= 8) [[likely]] {
            // One whole-word load, cut to the value's width.
            uint64_t bits;
            std::memcpy(&bits, cur, 8);
            if constexpr (std::endian::native == std::endian::big) bits = ByteSwap(bits);
            // For a two-byte value the mask is 0xFFFF, which drops the six bytes belonging to what
            // follows. Eight-byte values skip it, as a shift by 64 is undefined.
            if (size < 8) bits &= (uint64_t(1) << (8 * size)) - 1;
            cur += size;
            return {ValueKind::Primitive, type, 0, bits};
        }
        return AnyPrimitive(type);
    }

    static uint64_t ByteSwap(uint64_t v) {
        uint64_t r = 0;
        for (int i = 0; i < 8; ++i, v >>= 8)
            r = (r << 8) | (v & 0xff);
        return r;
    }

    // What Bits holds depends on the type: the raw little-endian value for fixed sizes, the code
    // point for a Char, and for a Decimal the index of its text in doc.Decimals.
    [[gnu::noinline]] Value AnyPrimitive(PrimitiveType type) {
        Value v{ValueKind::Primitive, type, 0, 0};
        if (const int size = detail::FixedSize(type)) {
            v.Bits = Raw(size, "a primitive value");
        } else if (type == PrimitiveType::Char) {
            Need(1, "a Char value");
            uint32_t cp = 0;
            const auto* s = reinterpret_cast<const unsigned char*>(cur);
            // Decode is given the bytes left as its bound, and its result is both the success test
            // and the distance to move.
            const size_t n = utf8::Decode(s, Left(), cp);
            if (n == 0) Fail(Pos(), "a Char value is not valid UTF-8");
            cur += n;
            v.Bits = cp;
        } else {
            doc.Decimals.push_back(Text("a Decimal value"));
            v.Bits = doc.Decimals.size() - 1;
        }
        return v;
    }

    // Consumes 17 bytes, the type byte and four 32-bit numbers, and returns the root id. The
    // object it names comes later, so Run looks it up after the records.
    int32_t ReadHeader() {
        if (cur == end) Fail(0, "the file is empty");
        if (RecordByte("the header") != uint8_t(RecordType::SerializedStreamHeader)) {
            Fail(0, "the stream does not begin with a serialization header");
        }
        const int32_t rootId = I32("the header");
        I32("the header");  // HeaderId: only remoting gives it a meaning
        const size_t versionAt = Pos();
        const int32_t major = I32("the header"), minor = I32("the header");
        if (major != 1 || minor != 0) {
            Fail(versionAt, "format version " + std::to_string(major) + "." +
                                std::to_string(minor) + " is not 1.0");
        }
        return rootId;
    }

    // True at the message end.
    bool ReadTopLevelRecord() {
        const size_t at = Pos();
        const uint8_t type = RecordByte("a record");
        switch (static_cast<RecordType>(type)) {
            case RecordType::MessageEnd:
                return true;
            case RecordType::BinaryLibrary:
                ReadLibrary();
                return false;
            case RecordType::ClassWithId:
                // The record of every object of a class after the first, so the usual one.
                if (++nesting > MaxNesting) FailNested(at);
                // The object is stored with Inline false, which is right at the top level, so the
                // step ReadObjectRecord takes to set it is not needed here.
                ReadClassWithId(at);
                --nesting;
                return false;
            default:
                ReadObjectRecord(type, at, false);
                return false;
        }
    }

    void ReadLibrary() {
        // The id is registered under the library's position in doc.Libraries, which is what type
        // and class infos store.
        const size_t at = Pos();
        const int32_t id = I32("a library record");
        const auto index = static_cast<uint32_t>(doc.Libraries.size());
        doc.Libraries.push_back(Text("a library name"));
        for (const auto& library : librariesById) {
            if (library.first == id)
                Fail(at, "library id " + std::to_string(id) + " is defined twice");
        }
        librariesById.emplace_back(id, index);
    }

    // Turns a library id into its index. Unlike an object reference, it must name a record that
    // came earlier in the stream, since it is resolved on the spot.
    uint32_t Library(const char* what) {
        const size_t at = Pos();
        const int32_t id = I32(what);
        for (const auto& library : librariesById) {
            if (library.first == id) return library.second;
        }
        Fail(at, std::string(what) + " " + std::to_string(id) + " names no library record");
    }

    // Reads an object record (class, array or string) whose type byte at `at` is `type`.
    uint32_t ReadObjectRecord(uint8_t type, size_t at, bool inlineObject) {
        // The count rises before the record is read and falls only on success. With 64 levels open
        // the next one makes 65 and is refused.
        if (++nesting > MaxNesting) FailNested(at);
        uint32_t index;
        switch (static_cast<RecordType>(type)) {
            case RecordType::ClassWithId:
                index = ReadClassWithId(at);
                break;
            case RecordType::SystemClassWithMembers:
                index = ReadClass(at, false, false);
                break;
            case RecordType::ClassWithMembers:
                index = ReadClass(at, true, false);
                break;
            case RecordType::SystemClassWithMembersAndTypes:
                index = ReadClass(at, false, true);
                break;
            case RecordType::ClassWithMembersAndTypes:
                index = ReadClass(at, true, true);
                break;
            case RecordType::BinaryObjectString:
                index = ReadString(at);
                break;
            case RecordType::BinaryArray:
                index = ReadBinaryArray(at);
                break;
            case RecordType::ArraySinglePrimitive:
                index = ReadPrimitiveArray(at);
                break;
            case RecordType::ArraySingleObject:
                index = ReadSingleArray(at, ArrayRecord::SingleObject, BinaryType::Object);
                break;
            case RecordType::ArraySingleString:
                index = ReadSingleArray(at, ArrayRecord::SingleString, BinaryType::String);
                break;
            default:
                Fail(at, DescribeUnexpected(type));
        }
        // Set through the index after the record is done, because nested objects may have
        // reallocated doc.Objects in the meantime.
        doc.Objects[index].Inline = inlineObject;
        --nesting;
        return index;
    }

    static std::string DescribeUnexpected(uint8_t type) {
        // Tested first, since both numbers also lie above ArraySingleString and would otherwise be
        // reported as unknown.
        if (type == 21 || type == 22) {
            return "remoting record type " + std::to_string(type) + " is not supported";
        }
        if (type > uint8_t(RecordType::ArraySingleString)) {
            return "unknown record type " + std::to_string(type);
        }
        return "record type " + std::to_string(type) + " cannot stand here";
    }

    // Registers object `id` as the next object and appends `object` for it.
    uint32_t NewObject(int32_t id, size_t at, const Object& object) {
        // The index is the position the object is about to take, so nothing may be appended to
        // doc.Objects between here and the push. Containers are registered before their contents
        // are read and so have lower indices than the objects nested in them.
        const auto index = static_cast<uint32_t>(doc.Objects.size());
        if (!objectsById.Add(id, index)) [[unlikely]]
            FailDefinedTwice(id, at);
        doc.Objects.push_back(object);
        return index;
    }

    uint32_t ReadString(size_t at, bool inlineObject = false) {
        const int32_t id = I32("a string record");
        Object string{ObjectKind::String, inlineObject, Text("a string"), 0, 0, 0};
        return NewObject(id, at, string);
    }

    TypeInfo ReadTypeInfo(BinaryType binary) {
        switch (binary) {
            case BinaryType::Primitive:
            case BinaryType::PrimitiveArray:
                return {binary, ReadPrimitiveType("a member type"), {}, NoLibrary};
            case BinaryType::SystemClass: {
                TypeInfo type = TypeInfo::Of(binary);
                type.ClassName = Text("a class name");
                return type;
            }
            case BinaryType::Class: {
                TypeInfo type = TypeInfo::Of(binary);
                type.ClassName = Text("a class name");
                type.Library = Library("the library id of a member type");
                return type;
            }
            default:
                return TypeInfo::Of(binary);
        }
    }

    BinaryType ReadBinaryType(const char* what) {
        const size_t at = Pos();
        const uint8_t code = U8(what);
        if (code > uint8_t(BinaryType::PrimitiveArray)) {
            Fail(at, std::string(what) + ": " + std::to_string(code) + " is not a type kind");
        }
        return static_cast<BinaryType>(code);
    }

    // Reads a class record that brings its own member list, stores the class, then reads the
    // values of its first object. The order of the steps follows the stream: names, types if
    // present, library id if present, values.
    uint32_t ReadClass(size_t at, bool withLibrary, bool withTypes) {
        const int32_t id = I32("a class record");
        ClassInfo info;
        info.Name = Text("a class name");
        info.TypesInStream = withTypes;
        // Each member has a name of at least its length byte, so a count above the bytes left is
        // refused before the table grows.
        info.MemberCount = Count("the member count", 1);
        info.FirstMember = static_cast<uint32_t>(doc.Members.size());
        // The members of one class lie side by side from FirstMember on. The span below stays
        // valid because reading names and types adds no members; nested classes, which do, come
        // later, with the values.
        doc.Members.resize(doc.Members.size() + info.MemberCount);
        const std::span<MemberInfo> members(doc.Members.data() + info.FirstMember,
                                            info.MemberCount);
        for (auto& member : members)
            member.Name = Text("a member name");
        if (withTypes) {
            Need(members.size(), "the member types");
            // The stream lists the kinds of all members first and their details afterwards, so two
            // passes are needed. The first parks each kind in Type.Binary, where the second picks
            // it up.
            for (auto& member : members)
                member.Type.Binary = ReadBinaryType("a member type");
            for (auto& member : members)
                member.Type = ReadTypeInfo(member.Type.Binary);
        } else {
            for (auto& member : members)
                member.Type = ResolveType(doc.TextOf(info.Name), doc.TextOf(member.Name));
        }
        if (withLibrary) info.Library = Library("the library id of a class");
        const auto classIndex = static_cast<uint32_t>(doc.Classes.size());
        doc.Classes.push_back(info);
        // Must happen before the values are read, because a member may hold another object of this
        // same class whose record names this id. A repeated id is caught by NewObject, so the
        // result is not tested here.
        classesByObjectId.Add(id, classIndex);
        return ReadClassValues(id, at, classIndex);
    }

    // Supplies a type for a class record that carries none. The answer decides how the value is
    // read: a primitive is taken as raw bytes, Object as a record with a type byte. A wrong answer
    // from the resolver therefore shifts the reading of everything behind it.
    TypeInfo ResolveType(std::string_view className, std::string_view member) {
        if (resolver) {
            if (auto primitive = resolver(className, member)) return TypeInfo::Of(*primitive);
        }
        return TypeInfo::Of(BinaryType::Object);
    }

    uint32_t ReadClassWithId(size_t at) {
        const int32_t id = I32("a class record");
        const size_t metadataAt = Pos();
        const int32_t metadataId = I32("a class record");
        auto classIndex = classesByObjectId.Find(metadataId);
        if (!classIndex) {
            Fail(metadataAt,
                 "metadata id " + std::to_string(metadataId) + " names no earlier class record");
        }
        return ReadClassValues(id, at, *classIndex);
    }

    // Reads one object's values into consecutive slots, [first, first + count). With first = 10
    // and members int, string in place, reference, the first two are appended as 10 and 11; the
    // reference ends the leaf loop, slot 12 is made as null and ReadValue fills it.
    uint32_t ReadClassValues(int32_t id, size_t at, uint32_t classIndex) {
        const uint32_t count = doc.Classes[classIndex].MemberCount;
        const uint32_t firstMember = doc.Classes[classIndex].FirstMember;
        const auto first = static_cast<uint32_t>(doc.Values.size());
        const uint32_t index =
            NewObject(id, at, {ObjectKind::Class, false, {}, classIndex, first, count});
        ReserveSlots(count, at);
        // Primitives and strings in place add no values of their own, so theirs are appended
        // as they are read. From the first member that may nest a record, whose values would
        // come between, the remaining slots are made at once and filled by index.
        uint32_t i = 0;
        // ReadLeafMember reads nothing when it returns false, so the second loop can take up the
        // same member `i` again.
        for (Value v; i < count && ReadLeafMember(doc.Members[firstMember + i].Type, v); ++i)
            doc.Values.push_back(v);
        if (i == count) return index;
        AppendNulls(count - i);
        for (; i < count; ++i) {
            // By index each time: a nested class record may grow the member table.
            Value v;
            if (ReadLeafMember(doc.Members[firstMember + i].Type, v)) {
                doc.Values[first + i] = v;
            } else {
                // No run length is passed, so a run of nulls is refused here: each member needs a
                // record of its own.
                ReadValue(first + i, nullptr);
            }
        }
        return index;
    }

    // A member that needs no trip through ReadValue: a primitive, or a string in place (the
    // commonest member record). False, with nothing read, for any other record.
    bool ReadLeafMember(const TypeInfo& type, Value& v) {
        if (type.Binary == BinaryType::Primitive) {
            v = Primitive(type.Primitive);
            return true;
        }
        // At the depth limit this declines instead of failing; the caller then goes to ReadValue,
        // which meets the same record and raises the error.
        if (!Next(RecordType::BinaryObjectString) || nesting >= MaxNesting) return false;
        const size_t at = Pos();
        ++cur;
        ++counts[uint8_t(RecordType::BinaryObjectString)];
        v = Value::Ref(ReadString(at, true));
        return true;
    }

    // The next byte is there and is the record type `type`.
    bool Next(RecordType type) const { return cur != end && uint8_t(*cur) == uint8_t(type); }

    // `count` null values at the end of the document's values, one by one when they fit: a
    // class has few members, and a general resize costs more than the stores.
    void AppendNulls(uint32_t count) {
        std::vector<Value>& values = doc.Values;
        if (values.capacity() - values.size() < count) return values.resize(values.size() + count);
        for (uint32_t i = 0; i < count; ++i)
            values.emplace_back();
    }

    // Reads the record of one member value or array element into `slot`. With `nullRun`, a
    // run of nulls is allowed and its length stored there.
    void ReadValue(uint32_t slot, uint32_t* nullRun) {
        // Loops because a library record may stand in front of the value it belongs to. Such a
        // record fills no slot, so reading goes on until one does.
        for (;;) {
            const size_t at = Pos();
            const uint8_t type = RecordByte("a value record");
            switch (static_cast<RecordType>(type)) {
                case RecordType::BinaryObjectString: {
                    // The commonest value record, a leaf: straight here, with the same depth limit.
                    if (nesting >= MaxNesting) FailNested(at);
                    doc.Values[slot] = Value::Ref(ReadString(at, true));
                    return;
                }
                case RecordType::MemberReference:
                    // The slot holds null until ResolveReferences, since the object may not have
                    // been read yet.
                    fixups.push_back({slot, I32("a reference"), at});
                    doc.Values[slot] = Value::Null();
                    return;
                case RecordType::ObjectNull:
                    doc.Values[slot] = Value::Null();
                    return;
                case RecordType::BinaryLibrary:
                    ReadLibrary();
                    continue;
                case RecordType::ObjectNullMultiple256:
                case RecordType::ObjectNullMultiple: {
                    if (!nullRun) Fail(at, "a run of nulls stands in place of a member value");
                    const bool wide = type == uint8_t(RecordType::ObjectNullMultiple);
                    *nullRun = wide ? Count("a null count", 0) : U8("a null count");
                    doc.Values[slot] = Value::Null();
                    return;
                }
                case RecordType::MemberPrimitiveTyped:
                    doc.Values[slot] = Primitive(ReadPrimitiveType("a typed primitive"));
                    return;
                case RecordType::MessageEnd:
                case RecordType::SerializedStreamHeader:
                    Fail(at, DescribeUnexpected(type));
                default: {
                    const uint32_t object = ReadObjectRecord(type, at, true);
                    doc.Values[slot] = Value::Ref(object);
                    return;
                }
            }
        }
    }

    // Registers an array and makes its slots as nulls. The budget is charged before the resize, so
    // an excessive length is refused before memory is taken for it.
    uint32_t NewArray(int32_t id, size_t at, ArrayInfo info, uint32_t length) {
        const auto first = static_cast<uint32_t>(doc.Values.size());
        const auto arrayIndex = static_cast<uint32_t>(doc.Arrays.size());
        const uint32_t index =
            NewObject(id, at, {ObjectKind::Array, false, {}, arrayIndex, first, length});
        ReserveSlots(length, at);
        doc.Arrays.push_back(std::move(info));
        doc.Values.resize(doc.Values.size() + length);
        return index;
    }

    void ReadElements(uint32_t index, size_t at, const TypeInfo& element) {
        // Copied out, since objects nested in the elements may reallocate doc.Objects.
        const uint32_t first = doc.Objects[index].First, count = doc.Objects[index].Count;
        if (element.Binary == BinaryType::Primitive) {
            const int size = detail::FixedSize(element.Primitive);
            // Char and Decimal have no fixed size and count as one byte, the least they can take.
            // The test matters for arrays from ReadBinaryArray, whose length has not been held
            // against the input before.
            if (count > Left() / std::max(size, 1)) {
                Fail(at, "an array of " + std::to_string(count) +
                             " values needs more bytes than the " + std::to_string(Left()) +
                             " left");
            }
            for (uint32_t i = 0; i < count; ++i)
                doc.Values[first + i] = Primitive(element.Primitive);
            return;
        }
        for (uint32_t i = 0; i < count;) {
            const size_t elementAt = Pos();
            // Five bytes are the type and the id, so the I32 below cannot run short. With fewer
            // left, ReadValue takes the record and reports the error.
            if (Next(RecordType::MemberReference) && Left() >= 5) {
                // The commonest element of an object array; the slot stays null until resolved.
                ++cur;
                ++counts[uint8_t(RecordType::MemberReference)];
                fixups.push_back({first + i, I32("a reference"), elementAt});
                ++i;
                continue;
            }
            // ReadValue changes this only for a run of nulls; any other record fills one slot.
            uint32_t run = 1;
            ReadValue(first + i, &run);
            // A run of zero would never advance the loop, and one past the end would skip slots of
            // other objects. With 10 elements of which 8 are read, a run of 3 is refused and a run
            // of 2 ends the array.
            if (run == 0 || run > count - i) {
                Fail(elementAt, "a run of " + std::to_string(run) + " nulls overruns the array's " +
                                    std::to_string(count - i) + " remaining elements");
            }
            i += run;
        }
    }

    uint32_t ReadPrimitiveArray(size_t at) {
        const int32_t id = I32("an array record");
        const uint32_t length = Count("an array length", 0);
        ArrayInfo info{ArrayRecord::SinglePrimitive,
                       TypeInfo::Of(ReadPrimitiveType("an element type"))};
        const TypeInfo element = info.Element;
        const int size = std::max(detail::FixedSize(element.Primitive), 1);
        // Tested before NewArray makes the slots: 100 values of four bytes with 200 bytes left are
        // refused, since 200 / 4 = 50.
        if (length > Left() / size) {
            Fail(at, "an array of " + std::to_string(length) +
                         " values needs more bytes than the " + std::to_string(Left()) + " left");
        }
        const uint32_t index = NewArray(id, at, std::move(info), length);
        ReadElements(index, at, element);
        return index;
    }

    uint32_t ReadSingleArray(size_t at, ArrayRecord record, BinaryType elements) {
        const int32_t id = I32("an array record");
        const uint32_t length = Count("an array length", 0);
        const uint32_t index = NewArray(id, at, {record, TypeInfo::Of(elements)}, length);
        ReadElements(index, at, TypeInfo::Of(elements));
        return index;
    }

    uint32_t ReadBinaryArray(size_t at) {
        const int32_t id = I32("an array record");
        const size_t shapeAt = Pos();
        const uint8_t shape = U8("an array record");
        if (shape > uint8_t(BinaryArrayType::RectangularOffset)) {
            Fail(shapeAt, std::to_string(shape) + " is not an array shape");
        }
        ArrayInfo info;
        info.Record = ArrayRecord::Binary;
        info.Shape = static_cast<BinaryArrayType>(shape);
        const size_t rankAt = Pos();
        // Each dimension has a four-byte length, so the rank is held against the bytes left at
        // four per entry.
        const uint32_t rank = Count("an array rank", 4);
        if (rank == 0 || rank > 32)
            Fail(rankAt, "array rank " + std::to_string(rank) + " is out of range");
        uint64_t total = 1;
        const bool offsets = info.Shape >= BinaryArrayType::SingleOffset;
        if (rank == 1 && !offsets) {
            total = Count("an array length", 0);  // Lengths stays empty: one dimension of Count
        } else {
            for (uint32_t i = 0; i < rank; ++i) {
                info.Lengths.push_back(static_cast<int32_t>(Count("an array length", 0)));
                // Lengths of 3 and 4 give 12 elements. The total is at most UINT32_MAX before each
                // step and a length is below 2^31, so the 64-bit product cannot wrap before the
                // test sees it.
                total *= static_cast<uint64_t>(info.Lengths.back());
                if (total > UINT32_MAX) Fail(rankAt, "the array has too many elements");
            }
        }
        if (offsets) {
            Need(4 * size_t(rank), "the array's lower bounds");
            for (uint32_t i = 0; i < rank; ++i)
                info.LowerBounds.push_back(I32("a lower bound"));
        }
        info.Element = ReadTypeInfo(ReadBinaryType("an element type"));
        // A copy, because `info` is moved away on the next line, and a reference into doc.Arrays
        // could dangle once a nested array makes that vector grow.
        const TypeInfo element = info.Element;
        const uint32_t index = NewArray(id, at, std::move(info), static_cast<uint32_t>(total));
        ReadElements(index, at, element);
        return index;
    }

    // Runs after the last record, when each id the stream defines is known, so forward references
    // and cycles need no special care. An id that is still unknown fails with the offset of its
    // reference.
    void ResolveReferences() {
        for (const Fixup& fixup : fixups) {
            auto object = objectsById.Find(fixup.Id);
            if (!object) {
                Fail(fixup.Offset, "reference to object " + std::to_string(fixup.Id) +
                                       ", which the stream does not define");
            }
            doc.Values[fixup.Slot] = Value::Ref(*object);
        }
    }
};

}  // namespace

// Returns a document that holds its own copy of the source. On a Failure the partly filled `doc`
// is dropped and the result carries the error alone; other exceptions, such as one from the
// resolver, pass through to the caller.
ReadResult Read(std::string_view bytes, const MemberTypeResolver& resolver) {
    ReadResult result;
    Document doc;
    TablesLease tables;
    Reader reader(bytes, resolver, doc, tables.Get());
    try {
        reader.Run();
        doc.OwnSource();  // the result may outlive the caller's bytes
        result.Doc = std::move(doc);
        result.Consumed = reader.Position();
        result.RecordCounts = reader.RecordCounts();
    } catch (const Failure& failure) {
        result.Error = {failure.Offset, failure.What};
    }
    return result;
}

// Fills the caller's document, whose old contents are cleared first. OwnSource is not called, so
// the texts keep referring to `bytes`, which must stay alive and unchanged while they are used. On
// a Failure the document ends up cleared and `consumed` is left as it was; on success `error` is
// left as it was.
bool Read(std::string_view bytes, Document& doc, ReadError& error,
          const MemberTypeResolver& resolver, size_t* consumed) {
    TablesLease tables;
    Reader reader(bytes, resolver, doc, tables.Get());
    try {
        reader.Run();
        if (consumed) *consumed = reader.Position();
        return true;
    } catch (const Failure& failure) {
        error = {failure.Offset, failure.What};
        doc.Clear();
        return false;
    }
}

}  // namespace crumb::nrbf
