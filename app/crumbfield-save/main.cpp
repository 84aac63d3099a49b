// crumbfield-save: looks into save files. dump prints one as JSON, write makes one from JSON,
// check tells which files of a folder can be read.
// Exit codes: 0 ok, 1 a file can't be read or holds a number the game refuses (NaN, infinity),
// 2 bad arguments or bad JSON.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <iterator>

#include "app/crumbfield-save/RecordJson.hpp"
#include "engine/storage/AtomicFile.hpp"
#include "game/core/SaveManager.hpp"

namespace {

// Also the result of write when standard output fails.
constexpr int Unreadable = 1;
constexpr int Usage = 2;

// More lenient than check: trailing bytes are ignored by default, and a NaN is printed as a string
// with exit code 0.
int Dump(const std::string& file, bool pretty) {
    std::string bytes, error;
    if (!crumb::ReadWholeFile(file, bytes, &error)) {
        std::cerr << "crumbfield-save: " << error << "\n";
        return Unreadable;
    }
    auto record = RecordStreamToJson(bytes, &error);
    if (!record) {
        std::cerr << "crumbfield-save: " << file << ": " << error << "\n";
        return Unreadable;
    }
    // An indent of -1 puts the whole JSON on one line.
    std::cout << record->dump(pretty ? 2 : -1) << "\n";
    return 0;
}

int WriteRecord(const std::string& type) {
    const std::string input{std::istreambuf_iterator<char>(std::cin), {}};
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(input);
    } catch (const nlohmann::json::parse_error& e) {
        std::cerr << "crumbfield-save: standard input: invalid JSON at byte " << e.byte << ": "
                  << e.what() << "\n";
        return Usage;
    }
    // The output of dump works as input too.
    if (value.is_object() && value.size() == 2 && value.contains("type") &&
        value.contains("value") && value["type"] == type) {
        // Unwrapped only when the type matches. A BuildData dump given to `write LandData` stays
        // wrapped and is refused for its missing "IsOpen". The assignment copies the inner value
        // before the outer one is released.
        value = value["value"];
    }
    try {
        // The stream is complete before the first byte goes out, so a bad value leaves standard
        // output empty.
        const std::string stream = RecordStreamFromJson(type, value);
        std::cout.write(stream.data(), static_cast<std::streamsize>(stream.size()));
        // Without the flush, a failed write could still sit in the buffer when the stream's state
        // is tested below.
        std::cout.flush();
    } catch (const RecordJsonError& e) {
        std::cerr << "crumbfield-save: standard input: " << e.what() << "\n";
        return Usage;
    }
    return std::cout ? 0 : Unreadable;
}

// One bad file sets the result for good, but the remaining files are still reported.
int Check(const std::string& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        std::cerr << "crumbfield-save: " << folder << " is not a folder\n";
        return Usage;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        // extension() gives only the last suffix, so a spare named KEY.data.previous is passed
        // over.
        if (entry.path().extension() == ".data") files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting keeps the report the same from run to run.
    std::sort(files.begin(), files.end());
    int result = 0;
    for (const auto& file : files) {
        std::string bytes, error;
        std::optional<nlohmann::json> record;
        // Judged as the game judges it when it loads the file.
        if (crumb::ReadWholeFile(file, bytes, &error, SaveManager::MaxFileBytes)) {
            record = RecordStreamToJson(bytes, &error, crumb::nrbf::TrailingBytes::Refused);
        }
        const std::string name = file.filename().string();
        if (!record) {
            std::cout << name << ": " << error << "\n";
            result = Unreadable;
        } else if (const auto odd = NonFiniteNumberOf(bytes)) {
            // Reached only once the stream has decoded, so an empty answer from NonFiniteNumberOf
            // cannot mean an unreadable file here.
            std::cout << name << ": holds a number that is not finite (" << *odd << ")\n";
            result = Unreadable;
        } else {
            std::cout << name << ": ok (" << (*record)["type"].get<std::string>() << ")\n";
        }
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Reads and writes Crumbfield save files (.data)"};
    app.require_subcommand(1);
    std::string file, type, folder;
    bool pretty = false;
    auto* dump = app.add_subcommand("dump", "print a save file as JSON");
    dump->add_option("file", file, "the .data file")->required();
    dump->add_flag("--pretty", pretty, "indent the JSON");
    auto* write =
        app.add_subcommand("write", "write a save file: JSON value on stdin, stream on stdout");
    // The name is not checked during parsing; an unknown one is refused by RecordStreamFromJson,
    // after standard input has been read.
    write
        ->add_option(
            "type", type,
            "PlayerData, InventoryData, EventData, LandData, ConstractionData or BuildData")
        ->required();
    auto* check =
        app.add_subcommand("check", "report every .data file of a folder as ok or unreadable");
    check->add_option("folder", folder, "the data folder")->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // A request for help arrives as a ParseError too; app.exit prints it and returns 0. The
        // library's other codes are folded into 2.
        return app.exit(e) == 0 ? 0 : Usage;
    }
    if (*dump) return Dump(file, pretty);
    if (*write) return WriteRecord(type);
    // Exactly one subcommand is required, so with dump and write ruled out this must be check.
    return Check(folder);
}
