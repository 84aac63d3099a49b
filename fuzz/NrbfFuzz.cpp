// Feeds arbitrary bytes to the reader and to every record decoder; anything the reader accepts
// must also survive a rewrite and read back, and no reading may allocate far beyond the input.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/storage/Nrbf.hpp"
#include "fuzz/AllocationLimit.hpp"
#include "game/core/SaveRecords.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const fuzz::AllocationLimit limit(size);
    if (auto read = crumb::nrbf::Read(bytes)) {
        const std::string written = crumb::nrbf::Write(*read.Doc);
        if (!crumb::nrbf::Read(written)) std::abort();  // our own output must read back
    }
    (void)DecodeSaveRecord<PlayerData>(bytes, nullptr);
    (void)DecodeSaveRecord<InventoryData>(bytes, nullptr);
    (void)DecodeSaveRecord<EventData>(bytes, nullptr);
    (void)DecodeSaveRecord<LandData>(bytes, nullptr);
    (void)DecodeSaveRecord<ConstractionData>(bytes, nullptr);
    (void)DecodeSaveRecord<BuildData>(bytes, nullptr);
    return 0;
}
