// Save records in memory (encode, decode) and a whole game's saves to disk without fsync.
// Targets: inventory of 20 items <= 2 us each way; small records <= 1 us; ~30 files <= 2 ms.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "engine/storage/AtomicFile.hpp"
#include "engine/storage/DataFolder.hpp"
#include "engine/storage/Nrbf.hpp"
#include "game/core/SaveManager.hpp"

namespace {

InventoryData Inventory(int items) {
    InventoryData inventory;
    for (int i = 0; i < items; ++i)
        inventory.FindItem("Good" + std::to_string(i)).Amount = i * 7;
    return inventory;
}

EventData Events() {
    EventData events;
    for (const char* name : {"tree_shaking", "tree_chopping", "farmland_harvest", "bread_cooking",
                             "oven_upgrade", "land_opened", "construction_done", "selling"}) {
        events.AddEvent(name);
    }
    return events;
}

PlayerData Player() {
    return PlayerData(std::vector<float>{1, 2, 3}, std::vector<float>{0, 90, 0});
}

template <typename T>
void Encode(benchmark::State& state, const T& record) {
    std::string out;
    for (auto _ : state) {
        out.clear();
        EncodeSaveRecord(record, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}

template <typename T>
void Decode(benchmark::State& state, const T& record) {
    const std::string bytes = EncodeSaveRecord(record);
    for (auto _ : state) {
        auto decoded = DecodeSaveRecord<T>(bytes, nullptr);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The reader alone, into a reused document: what decoding costs before the record is built.
void ReadStream(benchmark::State& state, const std::string& bytes) {
    crumb::nrbf::Document doc;
    crumb::nrbf::ReadError error;
    for (auto _ : state) {
        benchmark::DoNotOptimize(crumb::nrbf::Read(bytes, doc, error));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK_CAPTURE(Encode, Inventory20, Inventory(20));
BENCHMARK_CAPTURE(ReadStream, Inventory20, EncodeSaveRecord(Inventory(20)));
BENCHMARK_CAPTURE(Decode, Inventory20, Inventory(20));
BENCHMARK_CAPTURE(Encode, Player, Player());
BENCHMARK_CAPTURE(Decode, Player, Player());
BENCHMARK_CAPTURE(Encode, Events8, Events());
BENCHMARK_CAPTURE(Decode, Events8, Events());
BENCHMARK_CAPTURE(Encode, Land, LandData{true, 250});
BENCHMARK_CAPTURE(Decode, Land, LandData{true, 250});
BENCHMARK_CAPTURE(Encode, Constraction, ConstractionData{40});
BENCHMARK_CAPTURE(Decode, Constraction, ConstractionData{40});
BENCHMARK_CAPTURE(Encode, Build, BuildData{BuildData::BuildType::OVEN_SMALL});
BENCHMARK_CAPTURE(Decode, Build, BuildData{BuildData::BuildType::OVEN_SMALL});

// What a pause saves: player, inventory, events, 10 plots, 8 sites, 10 slots = 30 files.
// Arg 1: with the fsyncs, what a pause costs on this disk (for comparison; the target excludes
// them).
void SaveWholeGame(benchmark::State& state) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("crumb-bench-" + std::to_string(::getpid()));
    crumb::SetDataFolderOverride(folder);
    SaveManager::SyncWrites = state.range(0) != 0;
    const PlayerData player = Player();
    const InventoryData inventory = Inventory(20);
    const EventData events = Events();
    for (auto _ : state) {
        SaveManager::SaveData(player, "player");
        SaveManager::SaveData(inventory, "inventory");
        SaveManager::SaveData(events, "events");
        for (int i = 0; i < 10; ++i)
            SaveManager::SaveData(LandData{i % 2 == 0, 100 * i}, "land_" + std::to_string(i));
        for (int i = 0; i < 8; ++i)
            SaveManager::SaveData(ConstractionData{i}, "constraction_" + std::to_string(i));
        for (int i = 0; i < 10; ++i) {
            SaveManager::SaveData(BuildData{static_cast<BuildData::BuildType>(i % 6)},
                                  "build_" + std::to_string(i));
        }
    }
    SaveManager::SyncWrites = true;
    crumb::ClearDataFolderOverride();
    std::filesystem::remove_all(folder);
}
BENCHMARK(SaveWholeGame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The file system's share of a whole save: 30 atomic replacements of 100 bytes, no fsync.
void ReplaceThirtyFiles(benchmark::State& state) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("crumb-files-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<std::filesystem::path> paths;
    for (int i = 0; i < 30; ++i)
        paths.push_back(folder / ("file_" + std::to_string(i) + ".data"));
    const std::string bytes(100, 'x');
    for (auto _ : state) {
        for (const auto& path : paths)
            crumb::WriteFileAtomically(path, bytes, false);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(ReplaceThirtyFiles)->Unit(benchmark::kMillisecond);

// For comparison, what the common way of replacing files costs as bare system calls: a new
// temporary file renamed over the old one, which the file system must then free.
void RenameOverThirtyFiles(benchmark::State& state) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("crumb-bare-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<std::pair<std::string, std::string>> names;  // temporary, final
    for (int i = 0; i < 30; ++i) {
        const std::string path = (folder / ("file_" + std::to_string(i) + ".data")).string();
        names.emplace_back(path + ".tmp", path);
    }
    const std::string bytes(100, 'x');
    for (auto _ : state) {
        for (const auto& [temporary, path] : names) {
            const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) < 0) state.SkipWithError("write");
            ::close(fd);
            ::rename(temporary.c_str(), path.c_str());
        }
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(RenameOverThirtyFiles)->Unit(benchmark::kMillisecond);

}  // namespace
