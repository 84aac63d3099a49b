// Damaged input never crashes, hangs or allocates out of proportion: every truncation of every
// valid fixture, single-byte mutations of them, and random bytes. This executable counts the
// bytes each read allocates through the replaced operator new of tests/support/CountingNew.cpp.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <random>

#include "engine/storage/Nrbf.hpp"
#include "game/core/SaveRecords.hpp"
#include "tests/engine/storage/NrbfTestSupport.hpp"
#include "tests/engine/storage/TestFiles.hpp"
#include "tests/support/CountingNew.hpp"

namespace {

using crumb::test::Fixture;

// Allocations of one read (and of decoding it as the record its key names) may not exceed this
// multiple of the input size, plus a fixed allowance for the tables' first blocks.
constexpr size_t BytesPerInputByte = 64;
constexpr size_t FixedAllowance = 16 * 1024;

struct Outcome {
    bool Read;
    size_t Allocated;
};

// Reads `bytes`; with a record type, decodes them as that record too, since the record layer
// must cope with whatever graph the reader accepts. Gives the most one read allocated.
Outcome ReadCounting(std::string_view bytes, const std::string& type = "") {
    size_t before = crumb::test::HeapBytes();
    const bool read = crumb::nrbf::Read(bytes, crumb::test::RecordMemberTypes).Doc.has_value();
    size_t most = crumb::test::HeapBytes() - before;
    before = crumb::test::HeapBytes();
    if (type == "InventoryData") (void)DecodeSaveRecord<InventoryData>(bytes, nullptr);
    if (type == "PlayerData") (void)DecodeSaveRecord<PlayerData>(bytes, nullptr);
    if (type == "EventData") (void)DecodeSaveRecord<EventData>(bytes, nullptr);
    if (type == "LandData") (void)DecodeSaveRecord<LandData>(bytes, nullptr);
    if (type == "ConstractionData") (void)DecodeSaveRecord<ConstractionData>(bytes, nullptr);
    if (type == "BuildData") (void)DecodeSaveRecord<BuildData>(bytes, nullptr);
    return {read, std::max(most, crumb::test::HeapBytes() - before)};
}

void ExpectBounded(std::string_view bytes, const Outcome& outcome, const std::string& what) {
    const size_t limit = BytesPerInputByte * bytes.size() + FixedAllowance;
    if (outcome.Allocated > limit) {
        ADD_FAILURE() << what << ": " << outcome.Allocated << " bytes allocated for "
                      << bytes.size() << " bytes of input";
    }
}

// GameScripts/ holds the same streams as Crumbfield/ under a longer module name; once is enough.
std::vector<const Fixture*> DistinctFixtures() {
    auto all = crumb::test::ValidRecordFixtures();
    std::erase_if(all, [](const Fixture* f) { return f->File.starts_with("GameScripts/"); });
    return all;
}

TEST(NrbfRobustness, EveryTruncationIsRefusedWithinBounds) {
    for (const Fixture* f : DistinctFixtures()) {
        const size_t size = f->Bytes.size();
        const size_t step = std::max<size_t>(1, size / 1000);  // every cut for all but the largest
        for (size_t cut = 0; cut < size; cut += step) {
            const std::string_view prefix(f->Bytes.data(), cut);
            const Outcome outcome = ReadCounting(prefix);
            if (outcome.Read) ADD_FAILURE() << f->File << " cut at " << cut << " was accepted";
            ExpectBounded(prefix, outcome, f->File + " cut at " + std::to_string(cut));
        }
    }
}

TEST(NrbfRobustness, SingleByteMutationsNeverCrashOrOverAllocate) {
    std::mt19937 random(1234);
    size_t accepted = 0, refused = 0;
    for (const Fixture* f : DistinctFixtures()) {
        if (f->Bytes.size() > 4096) continue;
        std::string bytes = f->Bytes;
        for (int sample = 0; sample < 3; ++sample) {
            const size_t at = random() % bytes.size();
            const char original = bytes[at];
            for (int value = 0; value < 256; ++value) {
                bytes[at] = static_cast<char>(value);
                const Outcome outcome = ReadCounting(bytes, f->Entry["type"]);
                (outcome.Read ? accepted : refused)++;
                ExpectBounded(bytes, outcome, f->File + " byte " + std::to_string(at));
            }
            bytes[at] = original;
        }
    }
    // Both happen: many bytes are values (any value reads), many are structure.
    EXPECT_GT(accepted, 0u);
    EXPECT_GT(refused, 0u);
}

TEST(NrbfRobustness, RandomBytesNeverCrashOrOverAllocate) {
    std::mt19937 random(99);
    const std::string header("\x00\x01\x00\x00\x00\xff\xff\xff\xff\x01\x00\x00\x00\x00\x00\x00\x00",
                             17);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes = round % 2 ? header : std::string();
        const size_t length = random() % 256;
        // Small values make lengths, counts and record types that mean something.
        for (size_t i = 0; i < length; ++i)
            bytes.push_back(static_cast<char>(random() % (i % 3 ? 256 : 20)));
        const Outcome outcome = ReadCounting(bytes, "InventoryData");
        ExpectBounded(bytes, outcome, "random input " + std::to_string(round));
    }
}

TEST(NrbfRobustness, TheInvalidFixturesAreRefusedWithinBounds) {
    for (const Fixture& f : crumb::test::Fixtures()) {
        if (f.Valid()) continue;
        const Outcome outcome = ReadCounting(f.Bytes, "LandData");
        ExpectBounded(f.Bytes, outcome, f.File);
        EXPECT_FALSE(DecodeSaveRecord<LandData>(f.Bytes, nullptr)) << f.File;
    }
}

}  // namespace
