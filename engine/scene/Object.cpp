#include "engine/scene/Object.hpp"

#include <vector>

namespace crumb {
namespace {

struct Slot {
    Object* Target = nullptr;
    uint32_t Generation = 1;
};

// One table for the process: everything runs on the main thread.
struct HandleTable {
    std::vector<Slot> Slots = std::vector<Slot>(1);  // slot 0 stays null
    std::vector<uint32_t> Free;

    Handle Acquire(Object* target) {
        uint32_t index;
        if (!Free.empty()) {
            index = Free.back();
            Free.pop_back();
        } else {
            index = static_cast<uint32_t>(Slots.size());
            Slots.emplace_back();
        }
        Slots[index].Target = target;
        return {index, Slots[index].Generation};
    }

    void Release(Handle handle) {
        Slot& slot = Slots[handle.Index];
        slot.Target = nullptr;
        ++slot.Generation;
        Free.push_back(handle.Index);
    }
};

HandleTable& Table() {
    static HandleTable* table = new HandleTable();  // outlives every static Object
    return *table;
}

}  // namespace

Object::Object() : handle(Table().Acquire(this)) {}

Object::~Object() {
    Table().Release(handle);
}

Object* Object::Resolve(Handle h) {
    if (h.Index == 0) return nullptr;
    const auto& slots = Table().Slots;
    if (h.Index >= slots.size()) return nullptr;
    const Slot& slot = slots[h.Index];
    return slot.Generation == h.Generation ? slot.Target : nullptr;
}

}  // namespace crumb
