/*
 * Supplies the storage tests with member types for streams that omit them, a comparison of two
 * documents as graphs, and a document that makes the writer use every record kind. The comparison
 * starts at both roots and follows references in step, pairing objects as it meets them, so
 * indices and ids may differ between the documents. The document is assembled from small builders
 * that add to one shared Document and return values, which are collected in order and finally
 * copied into a root array. That order matters, because it decides which record kinds are written.
 */
#include "tests/engine/storage/NrbfTestSupport.hpp"

#include <unordered_map>

namespace crumb::test {

using namespace nrbf;

// Answers for classes whose records carry names but no member types, where the reader could not
// tell how many bytes a primitive member takes. No value means that this table knows no primitive
// type for the member.
std::optional<PrimitiveType> RecordMemberTypes(std::string_view cls, std::string_view member) {
    // A prefix is compared because the full name goes on with the element type, so one rule serves
    // lists of whatever type.
    if (cls.starts_with("System.Collections.Generic.List`1") &&
        (member == "_size" || member == "_version")) {
        return PrimitiveType::Int32;
    }
    if (cls == "LandData" && member == "IsOpen") return PrimitiveType::Boolean;
    if ((cls == "LandData" || cls == "ConstractionData" || cls == "InventoryData+Item") &&
        member == "Amount") {
        return PrimitiveType::Int32;
    }
    if (cls == "BuildData+BuildType" && member == "value__") return PrimitiveType::Int32;
    return std::nullopt;
}

namespace {

// Holds references to both documents and remembers the pairs found so far, so an instance serves
// one comparison while both documents are alive. The first argument of each method belongs to `a`,
// the second to `b`.
class GraphComparison {
public:
    GraphComparison(const Document& a, const Document& b) : a(a), b(b) {}

    bool Values(const Value& x, const Value& y) {
        if (x.Kind != y.Kind) return false;
        switch (x.Kind) {
            case ValueKind::Null:
                return true;
            case ValueKind::Primitive:
                if (x.Type != y.Type) return false;
                // Decimals are compared by the text each document gives for them, not by Bits,
                // which need not agree between two documents.
                if (x.Type == PrimitiveType::Decimal) return a.DecimalText(x) == b.DecimalText(y);
                // Comparing bits instead of numbers lets a NaN match itself and keeps 0.0 and -0.0
                // apart.
                return x.Bits == y.Bits;
            case ValueKind::Object:
                return Objects(x.Object, y.Object);
        }
        return false;
    }

private:
    const Document& a;
    const Document& b;
    // Maps an object index in `a` to its partner in `b`.
    std::unordered_map<uint32_t, uint32_t> matched;

    bool Objects(uint32_t x, uint32_t y) {
        // The pair is recorded before the contents are compared, so a cycle ends on its second
        // visit instead of recursing forever. If object 5 was paired with 9, meeting 5 again
        // requires 9 again; an equal copy at 12 does not match.
        auto [it, isNew] = matched.try_emplace(x, y);
        if (!isNew) return it->second == y;  // shared in one means shared in the other
        const Object& ox = a.Objects[x];
        const Object& oy = b.Objects[y];
        // Equal counts are required first, since the loop over the slots uses one count for both
        // sides.
        if (ox.Kind != oy.Kind || ox.Count != oy.Count) return false;
        if (ox.Kind == ObjectKind::String) return a.TextOf(ox) == b.TextOf(oy);
        if (ox.Kind == ObjectKind::Class && !Classes(a.ClassOf(ox), b.ClassOf(oy))) return false;
        if (ox.Kind == ObjectKind::Array && !Arrays(a.ArrayOf(ox), b.ArrayOf(oy), ox.Count)) {
            return false;
        }
        for (uint32_t i = 0; i < ox.Count; ++i) {
            // The slots of an object lie side by side in Values, starting at First, for class
            // members and array elements alike.
            if (!Values(a.Values[ox.First + i], b.Values[oy.First + i])) return false;
        }
        return true;
    }

    bool Libraries(uint32_t x, uint32_t y) const {
        // The marker for no library has no name to look up, so it is settled before the names are
        // compared, and it matches only itself.
        if (x == NoLibrary || y == NoLibrary) return x == y;
        return a.LibraryName(x) == b.LibraryName(y);
    }

    bool Types(const TypeInfo& x, const TypeInfo& y) const {
        // The primitive type counts only where the binary type says that there is one; for the
        // rest a difference in that field is ignored.
        return x.Binary == y.Binary && a.TextOf(x.ClassName) == b.TextOf(y.ClassName) &&
               Libraries(x.Library, y.Library) &&
               ((x.Binary != BinaryType::Primitive && x.Binary != BinaryType::PrimitiveArray) ||
                x.Primitive == y.Primitive);
    }

    bool Classes(const ClassInfo& x, const ClassInfo& y) const {
        if (a.NameOf(x) != b.NameOf(y) || !Libraries(x.Library, y.Library) ||
            x.MemberCount != y.MemberCount || x.TypesInStream != y.TypesInStream) {
            return false;
        }
        // The member counts were found equal above, so one index is good for both lists.
        const auto mx = a.MembersOf(x), my = b.MembersOf(y);
        for (size_t i = 0; i < mx.size(); ++i) {
            const TypeInfo &tx = mx[i].Type, &ty = my[i].Type;
            if (a.TextOf(mx[i].Name) != b.TextOf(my[i].Name)) return false;
            // Without member types in the stream only the primitive ones are known.
            const bool comparable = x.TypesInStream || tx.Binary == BinaryType::Primitive ||
                                    ty.Binary == BinaryType::Primitive;
            // Without types in the stream, a member known as primitive on one side only still
            // fails, because one primitive side is enough to compare them.
            if (comparable && !Types(tx, ty)) return false;
        }
        return true;
    }

    // An empty list of lengths stands for one dimension holding all the elements, so with a count
    // of 3 it equals {3}. Arrays of the other record kinds have no such list and give an empty
    // one.
    static std::vector<int32_t> Lengths(const ArrayInfo& info, uint32_t count) {
        if (info.Record != ArrayRecord::Binary) return {};
        return info.Lengths.empty() ? std::vector<int32_t>{int32_t(count)} : info.Lengths;
    }

    // One count serves both sides, as Objects compares the counts before it calls this.
    bool Arrays(const ArrayInfo& x, const ArrayInfo& y, uint32_t count) const {
        return x.Record == y.Record && Types(x.Element, y.Element) && x.Shape == y.Shape &&
               Lengths(x, count) == Lengths(y, count) && x.LowerBounds == y.LowerBounds;
    }
};

}  // namespace

bool SameGraph(const Document& a, const Document& b) {
    // Only what can be reached from the roots is compared; an object or class that nothing refers
    // to makes no difference.
    return GraphComparison(a, b).Values(a.Root, b.Root);
}

namespace {

// Builders for the document below. Each one adds its objects to Doc and returns a value that
// refers to them, but the value becomes part of the graph only when it is stored in a slot.
struct KindDocument {
    Document Doc;
    // Initialised by a call on Doc, so Doc has to be declared before it.
    uint32_t Game =
        Doc.AddLibrary("Crumbfield, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
    std::vector<Value> Elements;

    // Gives a reference into the document's storage, so use it at once and do not keep it while
    // adding further objects.
    Value& Slot(uint32_t object, size_t i) { return Doc.Values[Doc.Objects[object].First + i]; }

    // Each call adds a class of its own. Objects share a class only if they are made with the same
    // returned index.
    uint32_t Land(bool withTypes) {
        return Doc.AddClass("LandData", Game,
                            {{"IsOpen", TypeInfo::Of(PrimitiveType::Boolean)},
                             {"Amount", TypeInfo::Of(PrimitiveType::Int32)}},
                            withTypes);
    }

    Value LandObject(uint32_t cls, bool open, int32_t amount, bool inlineObject) {
        const uint32_t o = Doc.AddClassObject(cls, inlineObject);
        // The slot numbers follow the member order in Land: 0 is IsOpen, 1 is Amount.
        Slot(o, 0) = Value::Bool(open);
        Slot(o, 1) = Value::Int32(amount);
        return Value::Ref(o);
    }

    // `capacity` must be at least the number of names, as each name goes into a slot of the array.
    // With two names and a capacity of 4, two slots stay as AddArray made them while _size says 2.
    Value StringList(bool withTypes, std::vector<std::string> names, uint32_t capacity) {
        // Starts with the prefix that RecordMemberTypes knows, which is how _size and _version can
        // be read back when the types are left out.
        const std::string name =
            "System.Collections.Generic.List`1[[System.String, mscorlib, Version=4.0.0.0, "
            "Culture=neutral, PublicKeyToken=b77a5c561934e089]]";
        const uint32_t cls = Doc.AddClass(name, NoLibrary,
                                          {{"_items", TypeInfo::Of(BinaryType::StringArray)},
                                           {"_size", TypeInfo::Of(PrimitiveType::Int32)},
                                           {"_version", TypeInfo::Of(PrimitiveType::Int32)}},
                                          withTypes);
        const uint32_t list = Doc.AddClassObject(cls);
        const uint32_t array =
            Doc.AddArray({ArrayRecord::SingleString, TypeInfo::Of(BinaryType::String)}, capacity);
        for (size_t i = 0; i < names.size(); ++i) {
            // The right side of an assignment is evaluated first, so the string has been added
            // before the reference to the slot is taken.
            Slot(array, i) = Value::Ref(Doc.AddString(names[i]));
        }
        Slot(list, 0) = Value::Ref(array);
        Slot(list, 1) = Value::Int32(static_cast<int32_t>(names.size()));
        Slot(list, 2) = Value::Int32(static_cast<int32_t>(names.size()));
        return Value::Ref(list);
    }

    // Takes raw bits so that one builder serves all the primitive types. Narrow values sit in the
    // low bits without sign extension: the Int16 -1 is passed as 0xffff.
    Value Primitives(PrimitiveType type, std::vector<uint64_t> bits) {
        const uint32_t array =
            Doc.AddArray({ArrayRecord::SinglePrimitive, TypeInfo::Of(type)}, uint32_t(bits.size()));
        for (size_t i = 0; i < bits.size(); ++i) {
            Slot(array, i) = {ValueKind::Primitive, type, 0, bits[i]};
        }
        return Value::Ref(array);
    }

    Value IntMatrix() {  // int[2,3] as a rectangular BinaryArray
        ArrayInfo info{ArrayRecord::Binary,
                       TypeInfo::Of(PrimitiveType::Int32),
                       BinaryArrayType::Rectangular,
                       {2, 3}};
        // The element count has to be the product of the lengths, 2 * 3 = 6.
        const uint32_t array = Doc.AddArray(std::move(info), 6);
        for (int i = 0; i < 6; ++i)
            Slot(array, i) = Value::Int32(i * 10);
        return Value::Ref(array);
    }

    // The same kind of content that Primitives stores in a SinglePrimitive array, here described
    // by a BinaryArray record.
    Value FloatsAsBinaryArray() {
        ArrayInfo info{
            ArrayRecord::Binary, TypeInfo::Of(PrimitiveType::Single), BinaryArrayType::Single, {3}};
        const uint32_t array = Doc.AddArray(std::move(info), 3);
        for (int i = 0; i < 3; ++i)
            Slot(array, i) = Value::Single(1.5f * i);
        return Value::Ref(array);
    }
};

}  // namespace

Document EveryRecordKindDocument() {
    KindDocument k;
    auto& e = k.Elements;
    const uint32_t typed = k.Land(true);
    e.push_back(k.LandObject(typed, true, 250, false));         // ClassWithMembersAndTypes
    // Uses the class of the element before it, so the definition need not be written again and the
    // id of an earlier object is enough.
    e.push_back(k.LandObject(typed, false, -7, true));          // ClassWithId, in place
    // The second class has the same name and members but no types, so reading it back depends on
    // RecordMemberTypes.
    e.push_back(k.LandObject(k.Land(false), true, 77, false));  // ClassWithMembers
    e.push_back(k.StringList(false, {"a", "b"}, 4));            // SystemClassWithMembers
    e.push_back(k.StringList(true, {"first_start"}, 1));        // SystemClassWithMembersAndTypes
    const Value shared = Value::Ref(k.Doc.AddString("shared"));
    e.push_back(shared);                  // BinaryObjectString
    e.push_back(Value::Null());           // ObjectNull
    // Besides repeating the string, this separates the single null before it from the two after
    // it, which would otherwise form one run of three.
    e.push_back(shared);                  // MemberReference
    e.insert(e.end(), 2, Value::Null());  // ObjectNullMultiple256
    // Keeps the run of 2 apart from the run of 300; joined, they would leave no run short enough
    // for the kind with a one-byte count.
    e.push_back(k.IntMatrix());
    // More than 255, the most that a one-byte count can hold.
    e.insert(e.end(), 300, Value::Null());  // ObjectNullMultiple
    e.push_back(k.FloatsAsBinaryArray());
    e.push_back(Value::Int32(42));  // MemberPrimitiveTyped
    // Has to be added before the decimal array, whose only element has the bits 0 and relies on
    // this entry.
    k.Doc.AddDecimal("12.5");
    e.push_back(k.Primitives(PrimitiveType::Boolean, {0, 1}));
    e.push_back(k.Primitives(PrimitiveType::Byte, {0, 255}));
    e.push_back(k.Primitives(PrimitiveType::Char, {'A', 0xe9, 0x20ac, 0x4e2d}));
    e.push_back(k.Primitives(PrimitiveType::Decimal, {0}));
    e.push_back(k.Primitives(PrimitiveType::Double, {0x400921fb54442d18}));
    e.push_back(k.Primitives(PrimitiveType::Int16, {0xffff}));
    e.push_back(k.Primitives(PrimitiveType::Int32, {0x80000000}));
    e.push_back(k.Primitives(PrimitiveType::Int64, {0x8000000000000000}));
    e.push_back(k.Primitives(PrimitiveType::SByte, {0x80}));
    e.push_back(k.Primitives(PrimitiveType::Single, {0x7fc00001, 0x80000000}));
    e.push_back(k.Primitives(PrimitiveType::TimeSpan, {36000000000}));
    e.push_back(k.Primitives(PrimitiveType::DateTime, {630822816000000000}));
    e.push_back(k.Primitives(PrimitiveType::UInt16, {65535}));
    e.push_back(k.Primitives(PrimitiveType::UInt32, {0xffffffff}));
    e.push_back(k.Primitives(PrimitiveType::UInt64, {0xffffffffffffffff}));
    // Built last because its length is the number of elements collected: 328, of which 303 are
    // nulls.
    const uint32_t root =
        k.Doc.AddArray({ArrayRecord::SingleObject, TypeInfo::Of(BinaryType::Object)},
                       static_cast<uint32_t>(e.size()));
    for (size_t i = 0; i < e.size(); ++i)
        k.Slot(root, i) = e[i];
    k.Doc.Root = Value::Ref(root);
    // A member of a local variable is not moved implicitly on return, so without std::move the
    // whole document would be copied.
    return std::move(k.Doc);
}

std::map<int, int> RecordKinds(std::string_view bytes) {
    std::map<int, int> kinds;
    // A stream that cannot be read gives an empty map, so a caller looking for kinds finds each of
    // them missing.
    auto read = Read(bytes, RecordMemberTypes);
    if (!read) return kinds;
    for (size_t i = 0; i < read.RecordCounts.size(); ++i) {
        // Kinds that did not occur get no entry, which lets a caller test for presence with
        // count().
        if (read.RecordCounts[i])
            kinds[static_cast<int>(i)] = static_cast<int>(read.RecordCounts[i]);
    }
    return kinds;
}

}  // namespace crumb::test
