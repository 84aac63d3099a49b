#include "engine/scene/Object.hpp"

#include "engine/scene/SmallBlocks.hpp"

namespace crumb {
namespace {

// One table for the process: everything runs on the main thread. In recycled memory, so that
// the table doubling when play makes more objects than ever (a building on its slot) finds its
// next size made ahead.
struct HandleTable {
    PooledVector<detail::HandleSlot> Slots = PooledVector<detail::HandleSlot>(1);  // 0 stays null
    PooledVector<uint32_t> Free;

    Handle Acquire(Object* target) {
        uint32_t index;
        if (!Free.empty()) {
            index = Free.back();
            Free.pop_back();
        } else {
            index = static_cast<uint32_t>(Slots.size());
            Slots.emplace_back();
            detail::handleSlots = {Slots.data(), Slots.size()};
            // Never more free than made: releasing then needs no memory.
            Free.reserve(Slots.capacity());
        }
        Slots[index].Target = target;
        return {index, Slots[index].Generation};
    }

    void Release(Handle handle) {
        detail::HandleSlot& slot = Slots[handle.Index];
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

}  // namespace crumb
