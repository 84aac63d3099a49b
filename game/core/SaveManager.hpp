#pragma once
// The save store: one file per key in the data folder, DATA_FOLDER/KEY.data, each holding one
// record. It keeps nothing between calls. No call throws for what it finds on the disk: a store
// that cannot read or write says so in one warning and the game plays on.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "game/core/SaveRecords.hpp"

class SaveManager {
public:
    // Off in benchmarks and tests that measure the encoding alone; the game always syncs.
    static inline bool SyncWrites = true;
    // Our records are a few hundred bytes; a larger file is refused before it is read, so that a
    // stray huge file costs no memory.
    static constexpr size_t MaxFileBytes = size_t{16} << 20;

    // Replaces the file of `key` atomically with `data`; returns `data`. A write that fails
    // leaves the old file and warns.
    template <typename T>
    static const T& SaveData(const T& data, const std::string& key) {
        TrySave(data, key);
        return data;
    }

    // SaveData for a caller that tells the player about the save: false when nothing was written.
    template <typename T>
    static bool TrySave(const T& data, const std::string& key) {
        std::string& bytes = EncodingBuffer<T>();
        bytes.clear();
        EncodeSaveRecord(data, bytes);
        return WriteFile(key, bytes);
    }

    // Makes the encoder of T and its buffers ready, so that saving a T in play allocates
    // nothing. LoadData does it: whatever is loaded at start is saved later.
    template <typename T>
    static void PrepareToSave() {
        std::string& bytes = EncodingBuffer<T>();
        EncodeSaveRecord(T(), bytes);
        bytes.clear();
    }

    // The record under `key`, or nothing when there is none. A file that can't be read, holds
    // another record or more than its stream is moved aside to KEY.data.corrupt-YYYYMMDD-HHMMSS
    // (so the next save can't destroy it), and the previous version the last save left behind
    // (SpareFileOf) takes its place when it reads. One warning tells what was found and done.
    template <typename T>
    static std::optional<T> LoadData(const std::string& key) {
        PrepareToSave<T>();
        std::optional<T> record;
        Load(key, [&record](std::string_view bytes, std::string& error) {
            record = DecodeSaveRecord<T>(bytes, &error, crumb::nrbf::TrailingBytes::Refused);
            return record.has_value();
        });
        return record;
    }

    // Deletes the file of `key` and its previous version, if there are any.
    static void RemoveData(const std::string& key);

    // A set: the records saved between BeginSet and CommitSet reach their files together, so a
    // kill or a power loss at any moment leaves either all of them or none of them. Each is
    // written whole beside its file (KEY.data.pending) and the file stays as it is; CommitSet
    // writes the list of the set (SetFileName) as the moment the set counts, moves every record
    // into its file the way a single save does and deletes the list. The first load of a start
    // finishes a set that counted and deletes the records of one that did not.
    // A BeginSet while a set is open commits that one first.
    static void BeginSet();
    static void CommitSet();
    static bool InSet() { return setOpen; }
    static constexpr std::string_view SetFileName = "records.set";

    // For tests of a kill in a set: how many more file steps (a record written, the list written,
    // a record moved in, the list deleted) are made; the ones after are skipped as a killed
    // process would. Negative: all of them.
    static inline int SetStepsLeft = -1;

    // False for a key that is empty or holds '/', ".." or a NUL, which could reach outside the
    // data folder; the calls above throw std::invalid_argument for it.
    static bool IsValidKey(const std::string& key);

private:
    // Our records are a few hundred bytes; this leaves them room to grow in play.
    static constexpr size_t EncodingRoom = 4096;

    template <typename T>
    static std::string& EncodingBuffer() {
        thread_local std::string bytes = [] {
            std::string room;
            room.reserve(EncodingRoom);
            return room;
        }();
        return bytes;
    }

    // Decodes the bytes of a file into the caller's record; false with `error` set.
    using RecordReader = std::function<bool(std::string_view bytes, std::string& error)>;

    static void CheckKey(const std::string& key);
    // DATA_FOLDER/KEY.data, in a buffer of the calling thread that the next call reuses; nothing,
    // after a warning that says "KEY `failed`" and why, when no data folder can be named.
    static const std::string* NameOf(const std::string& key, std::string_view failed);
    static bool WriteFile(const std::string& key, const std::string& bytes);
    static void Load(const std::string& key, const RecordReader& read);
    static void Recover(const std::filesystem::path& path, const RecordReader& read,
                        const std::string& reason);
    static bool WritePending(const std::string& key, const std::string& bytes);
    // Both true when no list of a set is left in the data folder.
    static bool FinishInterruptedSet();
    static bool MoveSetInPlace(std::string_view list);
    static bool TakeSetStep();

    static inline bool setOpen = false;
    // The set's list as it will be written: one "LENGTH KEY" line for each key saved in it.
    static inline std::string setList;
};
