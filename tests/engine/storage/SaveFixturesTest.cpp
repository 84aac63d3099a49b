// Every fixture written by the .NET runtime loads to exactly its manifest value; what the
// runtime refuses, we refuse; a readable stream of another record under a key is refused.

#include <gtest/gtest.h>

#include "app/crumbfield-save/RecordJson.hpp"
#include "game/core/SaveRecords.hpp"
#include "tests/engine/storage/TestFiles.hpp"

namespace {

using crumb::test::Fixture;
using crumb::test::Fixtures;
using nlohmann::json;

// The record type a save key holds.
std::string TypeOfKey(const std::string& key) {
    if (key == "player") return "PlayerData";
    if (key == "inventory") return "InventoryData";
    if (key == "events") return "EventData";
    if (key.starts_with("land_")) return "LandData";
    if (key.starts_with("constraction_")) return "ConstractionData";
    if (key.starts_with("build_")) return "BuildData";
    return "";
}

bool DecodesAs(const std::string& type, std::string_view bytes) {
    if (type == "PlayerData") return DecodeSaveRecord<PlayerData>(bytes, nullptr).has_value();
    if (type == "InventoryData") return DecodeSaveRecord<InventoryData>(bytes, nullptr).has_value();
    if (type == "EventData") return DecodeSaveRecord<EventData>(bytes, nullptr).has_value();
    if (type == "LandData") return DecodeSaveRecord<LandData>(bytes, nullptr).has_value();
    if (type == "ConstractionData") {
        return DecodeSaveRecord<ConstractionData>(bytes, nullptr).has_value();
    }
    return DecodeSaveRecord<BuildData>(bytes, nullptr).has_value();
}

TEST(SaveFixtures, ValidStreamsLoadToTheirManifestValue) {
    const auto valid = crumb::test::ValidRecordFixtures();
    ASSERT_GE(valid.size(), 140u);
    for (const Fixture* f : valid) {
        SCOPED_TRACE(f->File);
        std::string error;
        auto loaded = RecordStreamToJson(f->Bytes, &error);
        ASSERT_TRUE(loaded) << error;
        EXPECT_EQ((*loaded)["type"], f->Entry["type"]);
        EXPECT_EQ((*loaded)["value"], f->Entry["value"]);
        if (f->Entry.contains("float_bits")) {
            EXPECT_EQ(FloatBitsOf(f->Bytes), f->Entry["float_bits"]);
        }
    }
}

TEST(SaveFixtures, StreamsTheRuntimeRefusesAreRefused) {
    int refused = 0;
    for (const Fixture& f : Fixtures()) {
        if (f.Valid()) continue;
        SCOPED_TRACE(f.File);
        std::string error;
        EXPECT_FALSE(RecordStreamToJson(f.Bytes, &error));
        EXPECT_FALSE(error.empty());
        ++refused;
    }
    EXPECT_GE(refused, 15);
}

// Damaged streams the runtime still reads (a patched header byte, a renamed member): refusing
// them is right too, but whatever loads must be the runtime's value.
TEST(SaveFixtures, DamagedStreamsTheRuntimeAcceptsLoadAsItDoesOrNotAtAll) {
    for (const Fixture& f : Fixtures()) {
        if (!f.Valid() || !f.File.starts_with("invalid/")) continue;
        SCOPED_TRACE(f.File);
        if (auto loaded = RecordStreamToJson(f.Bytes, nullptr)) {
            EXPECT_EQ((*loaded)["type"], f.Entry["type"]);
            EXPECT_EQ((*loaded)["value"], f.Entry["value"]);
        }
    }
}

TEST(SaveFixtures, AStreamOfAnotherTypeUnderAKeyIsRefused) {
    int checked = 0;
    for (const Fixture& f : Fixtures()) {
        if (!f.Valid() || !f.Entry.contains("key")) continue;
        const std::string expected = TypeOfKey(f.Entry["key"]);
        SCOPED_TRACE(f.File);
        ASSERT_FALSE(expected.empty());
        if (f.Entry["type"] != expected) {
            EXPECT_FALSE(DecodesAs(expected, f.Bytes));
        } else if (!f.File.starts_with("invalid/")) {  // damaged ones may be refused
            EXPECT_TRUE(DecodesAs(expected, f.Bytes));
        }
        // And the stream is refused under every other record's key.
        for (const char* other : {"PlayerData", "InventoryData", "EventData", "LandData",
                                  "ConstractionData", "BuildData"}) {
            if (other != f.Entry["type"]) {
                EXPECT_FALSE(DecodesAs(other, f.Bytes)) << other;
            }
        }
        ++checked;
    }
    EXPECT_GE(checked, 140);
}

TEST(SaveFixtures, RewrittenRecordsReadBackEqualAndMatchTheRuntimeBytes) {
    int identical = 0;
    for (const Fixture* f : crumb::test::ValidRecordFixtures()) {
        SCOPED_TRACE(f->File);
        const json record = *RecordStreamToJson(f->Bytes, nullptr);
        std::string rewritten = RecordStreamFromJson(record["type"], record["value"]);
        auto reread = RecordStreamToJson(rewritten, nullptr);
        ASSERT_TRUE(reread);
        if (!f->Entry.contains("float_bits")) {
            EXPECT_EQ(*reread, record);
        }
        // A loaded record keeps its list's capacity and version, so the runtime's own files
        // come out byte for byte, except where they share objects or use another module name.
        std::string bytes;
        const std::string type = record["type"];
        if (type == "InventoryData") {
            EncodeSaveRecord(*DecodeSaveRecord<InventoryData>(f->Bytes, nullptr), bytes);
        } else if (type == "EventData") {
            EncodeSaveRecord(*DecodeSaveRecord<EventData>(f->Bytes, nullptr), bytes);
        } else if (type == "PlayerData") {
            EncodeSaveRecord(*DecodeSaveRecord<PlayerData>(f->Bytes, nullptr), bytes);
        } else {
            bytes = rewritten;
        }
        const bool plain = f->File.starts_with("Crumbfield/") &&
                           f->File.find("shared") == std::string::npos &&
                           f->File.find("case_variants") == std::string::npos;
        if (plain) {
            EXPECT_EQ(bytes, f->Bytes);
            identical += bytes == f->Bytes;
        }
    }
    EXPECT_GE(identical, 50);
}

}  // namespace
