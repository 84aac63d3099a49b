#pragma once
// A list as the .NET runtime's List<T> keeps it in a save file: its entries, the length of its
// backing array (capacity) and its modification count (version). Growing and counting the way
// List<T> does makes a file we write match one the runtime writes for the same changes.

#include <cstdint>
#include <vector>

template <typename T>
class RecordList {
public:
    RecordList() = default;
    // A list as stored: `capacity` below the entry count is raised to it.
    RecordList(std::vector<T> entries, int32_t capacity, int32_t version)
        : entries(std::move(entries)), capacity(capacity), version(version) {
        if (this->capacity < Count()) this->capacity = Count();
    }
    // The stored list was null; the first change makes it an empty list.
    static RecordList Null() {
        RecordList list;
        list.isNull = true;
        return list;
    }

    void Add(T entry) {
        isNull = false;
        if (Count() == capacity) capacity = capacity == 0 ? 4 : capacity * 2;
        entries.push_back(std::move(entry));
        ++version;
    }
    void RemoveAt(size_t index) {
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
        ++version;
    }

    // Room for `count` entries in memory; the stored capacity is List<T>'s and stays as it is.
    void Reserve(size_t count) { entries.reserve(count); }

    int32_t Count() const { return static_cast<int32_t>(entries.size()); }
    int32_t Capacity() const { return capacity; }
    int32_t Version() const { return version; }
    bool IsNull() const { return isNull; }
    const T& operator[](size_t index) const { return entries[index]; }
    auto begin() const { return entries.begin(); }
    auto end() const { return entries.end(); }

    bool operator==(const RecordList&) const = default;

private:
    std::vector<T> entries;
    int32_t capacity = 0;
    int32_t version = 0;
    bool isNull = false;
};
