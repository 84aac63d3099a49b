// The general reader and writer: every arrangement in the fixtures, every record kind, and the
// reasons a damaged stream is refused with.

#include <gtest/gtest.h>

#include <map>

#include "engine/storage/Nrbf.hpp"
#include "tests/engine/storage/NrbfTestSupport.hpp"
#include "tests/engine/storage/TestFiles.hpp"

namespace {

using namespace crumb::nrbf;
using crumb::test::Fixtures;
using crumb::test::StreamBuilder;

TEST(Nrbf, WritingWhatWasReadGivesTheRuntimeBytesBack) {
    int count = 0;
    for (const auto& f : Fixtures()) {
        // Only these groups are held to identical bytes. Other fixtures may use an arrangement the
        // writer would not choose, and they are compared as graphs in the next test.
        const bool runtimeWritten = f.File.starts_with("Crumbfield/") ||
                                    f.File.starts_with("GameScripts/") ||
                                    f.File.starts_with("variants/");
        if (!runtimeWritten) continue;
        SCOPED_TRACE(f.File);
        auto read = Read(f.Bytes, crumb::test::RecordMemberTypes);
        ASSERT_TRUE(read) << read.Error.Message();
        // The reader must use up the whole stream; stopping early could hide bytes that were never
        // looked at.
        EXPECT_EQ(read.Consumed, f.Bytes.size());
        EXPECT_EQ(Write(*read.Doc), f.Bytes);
        ++count;
    }
    // An exact count keeps the test from passing on few or no fixtures. Adding one under these
    // prefixes means changing the number.
    EXPECT_EQ(count, 124);
}

// Other arrangements (odd ids, objects out of order, inline objects, libraries in value
// positions, BinaryArray for floats, ...) read to the same graph after a rewrite.
TEST(Nrbf, EveryReadableArrangementSurvivesARewrite) {
    int count = 0;
    for (const auto& f : Fixtures()) {
        auto read = Read(f.Bytes, crumb::test::RecordMemberTypes);
        // Streams that cannot be read are skipped here, so the lower bound after the loop is what
        // catches a reader that begins to refuse valid ones.
        if (!read) continue;
        SCOPED_TRACE(f.File);
        const std::string written = Write(*read.Doc);
        auto reread = Read(written, crumb::test::RecordMemberTypes);
        ASSERT_TRUE(reread) << reread.Error.Message();
        EXPECT_TRUE(crumb::test::SameGraph(*read.Doc, *reread.Doc));
        // The first rewrite may change the layout, but a second must change nothing: the writer's
        // own output is a fixed point.
        EXPECT_EQ(Write(*reread.Doc), written);
        ++count;
    }
    EXPECT_GE(count, 145);
}

TEST(Nrbf, EveryRecordKindIsWrittenAndReadBack) {
    // The document is built in memory, not read from a fixture, so this covers the writer even for
    // kinds that the reader never produced.
    const Document doc = crumb::test::EveryRecordKindDocument();
    const std::string bytes = Write(doc);
    const auto kinds = crumb::test::RecordKinds(bytes);
    // The range includes the header, kind 0, and the message end, kind 11, which belong to the
    // stream and not to an element of the document.
    for (int kind = 0; kind <= 17; ++kind)
        EXPECT_TRUE(kinds.count(kind)) << "record kind " << kind;
    auto read = Read(bytes, crumb::test::RecordMemberTypes);
    ASSERT_TRUE(read) << read.Error.Message();
    EXPECT_TRUE(crumb::test::SameGraph(doc, *read.Doc));
}

TEST(Nrbf, AReferenceToALaterObjectResolves) {
    StreamBuilder s;
    s.Header(1).Library(2, "Game");
    s.U8(5).I32(1).Str("Box").I32(1).Str("Label").U8(1).I32(2);  // member Label: String
    s.U8(9).I32(7);                                              // Label -> object 7
    s.U8(6).I32(7).Str("later").U8(11);
    auto read = Read(s.Bytes());
    ASSERT_TRUE(read) << read.Error.Message();
    const Document& doc = *read.Doc;
    // Following the reference takes two steps: Member finds the slot by name, and Deref turns its
    // value into the object, provided that it is of the kind asked for.
    const Value* label = doc.Member(doc.At(doc.Root), "Label");
    ASSERT_TRUE(label);
    const Object* text = doc.Deref(*label, ObjectKind::String);
    ASSERT_TRUE(text);
    EXPECT_EQ(doc.TextOf(*text), "later");
}

TEST(Nrbf, BytesAfterTheMessageEndAreNotRead) {
    StreamBuilder s;
    s.Header(1).U8(6).I32(1).Str("root").U8(11);
    // Taken before the two extra bytes go in: 17 bytes of header, 10 for the string record and 1
    // for the message end make 28 of the final 30.
    const size_t end = s.Bytes().size();
    s.U8(0xff).U8(0x42);
    auto read = Read(s.Bytes());
    ASSERT_TRUE(read);
    EXPECT_EQ(read.Consumed, end);
}

struct BadStream {
    const char* Name;
    std::string Bytes;
    // Where the reader must report the problem, counted in bytes from the start of the stream.
    // Depending on the case this is the start of a record or a field within it.
    size_t Offset;
    // A part of the expected reason, not the whole message.
    const char* What;
};

// Each entry is otherwise kept as small as possible, so that the named damage is what the reader
// meets. Changing a builder call shifts the offsets that follow from it.
std::vector<BadStream> BadStreams() {
    using S = StreamBuilder;
    // The builder is taken by value, so each case starts from its own copy. The header is 17 bytes
    // long, which puts the first record at offset 17.
    auto root = [](S s) { return s.Header(1); };
    // Offsets are sums of the fields before the damage. For the duplicate id, the first string
    // record takes 1 + 4 + 1 + 1 = 7 bytes after the header, so the second starts at 24. For the
    // null run as a member, the library takes 7 bytes and the class 18, giving 17 + 7 + 18 = 42. A
    // missing root object is reported at 1, where the header holds the root id.
    return {
        {"empty", "", 0, "empty"},
        {"header cut", S().U8(0).I32(1).I32(-1).Bytes(), 9, "ends inside the header"},
        {"not a header", S().U8(12).I32(1).I32(-1).I32(1).I32(0).Bytes(), 0,
         "serialization header"},
        {"version 2.0", S().U8(0).I32(1).I32(-1).I32(2).I32(0).U8(11).Bytes(), 9, "version 2.0"},
        {"no message end", root(S()).U8(6).I32(1).Str("x").Bytes(), 24, "ends inside a record"},
        {"unknown record", root(S()).U8(31).Bytes(), 17, "unknown record type 31"},
        {"remoting record", root(S()).U8(21).Bytes(), 17, "remoting record type 21"},
        {"top-level null", root(S()).U8(10).U8(11).Bytes(), 17, "record type 10 cannot stand here"},
        {"no root object", root(S()).U8(6).I32(2).Str("x").U8(11).Bytes(), 1, "root object 1"},
        {"duplicate id", root(S()).U8(6).I32(1).Str("a").U8(6).I32(1).Str("b").U8(11).Bytes(), 24,
         "object id 1 is defined twice"},
        {"bad utf-8", root(S()).U8(6).I32(1).U8(2).U8(0xc3).U8(0x28).U8(11).Bytes(), 23, "UTF-8"},
        {"overlong utf-8", root(S()).U8(6).I32(1).U8(2).U8(0xc0).U8(0x80).U8(11).Bytes(), 23,
         "UTF-8"},
        {"string longer than the stream", root(S()).U8(6).I32(1).U8(0x7f).U8('a').Bytes(), 23,
         "ends inside a string"},
        {"length prefix too long",
         root(S()).U8(6).I32(1).U8(0xff).U8(0xff).U8(0xff).U8(0xff).U8(0x7f).Bytes(), 22,
         "too large"},
        {"negative array length", root(S()).U8(15).I32(1).I32(-1).U8(11).Bytes(), 22, "negative"},
        {"array longer than the stream",
         root(S()).U8(15).I32(1).I32(1000).U8(11).I32(0).U8(11).Bytes(), 17, "needs more bytes"},
        {"not a primitive type", root(S()).U8(15).I32(1).I32(1).U8(18).U8(11).Bytes(), 26,
         "not a primitive type"},
        {"null run overruns the array", root(S()).U8(16).I32(1).I32(3).U8(13).U8(4).U8(11).Bytes(),
         26, "overruns"},
        {"huge null run in a tiny stream",
         root(S()).U8(16).I32(1).I32(100000000).U8(14).I32(100000000).U8(11).Bytes(), 17,
         "out of proportion"},
        {"null run as a member",
         root(S())
             .Library(2, "G")
             .U8(5)
             .I32(1)
             .Str("C")
             .I32(1)
             .Str("m")
             .U8(2)
             .I32(2)
             .U8(13)
             .U8(2)
             .U8(11)
             .Bytes(),
         42, "run of nulls"},
        {"dangling reference", root(S()).U8(16).I32(1).I32(1).U8(9).I32(99).U8(11).Bytes(), 26,
         "object 99"},
        {"unknown library", root(S()).U8(5).I32(1).Str("C").I32(0).I32(9).U8(11).Bytes(), 28,
         "library id of a class 9"},
        {"unknown metadata", root(S()).U8(1).I32(1).I32(4).U8(11).Bytes(), 22, "metadata id 4"},
        {"bad member type", root(S()).U8(4).I32(1).Str("C").I32(1).Str("m").U8(9).U8(11).Bytes(),
         30, "not a type kind"},
        {"bad array rank", root(S()).U8(7).I32(1).U8(0).I32(0).U8(11).Bytes(), 23, "rank 0"},
        {"message end as a value", root(S()).U8(16).I32(1).I32(1).U8(11).Bytes(), 26,
         "record type 11 cannot stand here"},
    };
}

TEST(Nrbf, DamagedStreamsAreRefusedWithThePlaceAndTheReason) {
    for (const auto& bad : BadStreams()) {
        SCOPED_TRACE(bad.Name);
        // No member types are passed, so each refusal has to come from the stream alone.
        auto read = Read(bad.Bytes);
        ASSERT_FALSE(read);
        // The offset is compared exactly, since a right reason at the wrong place would mislead
        // whoever examines a damaged file.
        EXPECT_EQ(read.Error.Offset, bad.Offset) << read.Error.Message();
        EXPECT_NE(read.Error.What.find(bad.What), std::string::npos) << read.Error.Message();
    }
}

// Texts are checked a word at a time with overlapping loads: a stray byte or a multi-byte
// character must be seen wherever it falls, in texts shorter and longer than a word.
TEST(Nrbf, StringsAreCheckedForUtf8AtEveryPosition) {
    // The text is the root object itself, so it can be read back without going through a class or
    // an array.
    auto stringStream = [](const std::string& text) {
        return StreamBuilder().Header(1).U8(6).I32(1).Str(text).U8(11).Bytes();
    };
    // Lengths up to 20 cover texts below eight bytes, exactly eight, and ones that take two words
    // and a remainder.
    for (size_t length = 1; length <= 20; ++length) {
        for (size_t at = 0; at < length; ++at) {
            SCOPED_TRACE("length " + std::to_string(length) + ", byte " + std::to_string(at));
            std::string stray(length, 'a');
            // The byte 0xff occurs nowhere in valid UTF-8, so it must be refused at each position
            // regardless of its neighbours.
            stray[at] = static_cast<char>(0xff);
            auto refused = Read(stringStream(stray));
            ASSERT_FALSE(refused);
            EXPECT_NE(refused.Error.What.find("UTF-8"), std::string::npos);

            // The accented character takes two bytes and does not fit at the last position.
            if (at + 1 == length) continue;
            std::string accented(length, 'a');
            // Two letters make way for the two bytes, so the length stays the same: length 3 at
            // position 1 gives "a" followed by the character.
            accented.replace(at, 2, "\xc3\xa9");
            auto read = Read(stringStream(accented));
            ASSERT_TRUE(read) << read.Error.Message();
            EXPECT_EQ(read.Doc->TextOf(read.Doc->At(read.Doc->Root)), accented);
        }
    }
}

TEST(Nrbf, DeeplyNestedInlineObjectsAreRefused) {
    StreamBuilder s;
    s.Header(1);
    // Each array has one element, and the next array stands in place as that element, so the depth
    // grows by one per round.
    for (int i = 0; i < 200; ++i)
        s.U8(16).I32(i + 1).I32(1);  // object[] holding object[] ...
    // The null fills the innermost array. The stream has no message end, so the check on the
    // reason tells a refusal for depth from one for a stream that ends too soon.
    s.U8(10);
    auto read = Read(s.Bytes());
    ASSERT_FALSE(read);
    EXPECT_NE(read.Error.What.find("nested too deeply"), std::string::npos);
}

TEST(Nrbf, ErrorMessagesGiveTheOffsetInHex) {
    // Decimal 26 is 1a in hex.
    EXPECT_EQ((ReadError{0x1a, "bad"}).Message(), "offset 0x1a: bad");
}

}  // namespace
