#pragma once
// The save store: one file per key in the data folder, DATA_FOLDER/KEY.data, each holding one
// record. It keeps nothing between calls.

#include <filesystem>
#include <optional>
#include <string>

#include "game/core/SaveRecords.hpp"

class SaveManager {
public:
    // Off in benchmarks and tests that measure the encoding alone; the game always syncs.
    static inline bool SyncWrites = true;

    // Replaces the file of `key` atomically with `data`; returns `data`. A write that fails
    // leaves the old file and prints a warning.
    template <typename T>
    static const T& SaveData(const T& data, const std::string& key) {
        thread_local std::string bytes;  // kept: a save after the first allocates no buffer
        bytes.clear();
        EncodeSaveRecord(data, bytes);
        WriteFile(key, bytes);
        return data;
    }

    // The record under `key`, or nothing when there is none. A file that can't be read or holds
    // another record is moved aside to KEY.data.corrupt-YYYYMMDD-HHMMSS (so the next save can't
    // destroy it) with one warning line, and reads as nothing.
    template <typename T>
    static std::optional<T> LoadData(const std::string& key) {
        const auto path = PathOf(key);
        std::string bytes, error;
        if (!ReadFile(path, bytes, error)) return std::nullopt;
        if (error.empty()) {
            if (auto record = DecodeSaveRecord<T>(bytes, &error)) return record;
        }
        MoveAside(path, error);
        return std::nullopt;
    }

    // Deletes the file of `key`, if there is one.
    static void RemoveData(const std::string& key);

    // DATA_FOLDER/KEY.data. Throws std::invalid_argument for a key that is empty or holds '/',
    // ".." or a NUL, so no key reaches outside the data folder.
    static std::filesystem::path PathOf(const std::string& key);
    static bool IsValidKey(const std::string& key);

private:
    static void CheckKey(const std::string& key);
    static void WriteFile(const std::string& key, const std::string& bytes);
    // False when there is no file; true with `error` set when it exists but can't be read.
    static bool ReadFile(const std::filesystem::path& path, std::string& bytes, std::string& error);
    static void MoveAside(const std::filesystem::path& path, const std::string& reason);
};
