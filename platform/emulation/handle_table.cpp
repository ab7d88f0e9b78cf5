// Implemented: the handle table (handle_table.h). A handle's low 16 bits are its slot's index
// plus one, the next 16 its slot's generation, which grows by one each time the slot is
// released. A handle kept while its slot is released and reused 65536 times names the slot's
// object again, as a 16-bit uniqueness count does on Windows.
#include "handle_table.h"

namespace {

constexpr unsigned kIndexBits = 16;
constexpr std::uintptr_t kIndexMask = (std::uintptr_t{1} << kIndexBits) - 1;

std::uintptr_t Encode(std::uint32_t index, std::uint16_t generation) {
    return (std::uintptr_t{generation} << kIndexBits) | (std::uintptr_t{index} + 1);
}

}  // namespace

std::uintptr_t HandleTable::Add(HandleKind kind, void* object) {
    if (kind == HandleKind::Free || object == nullptr) return 0;
    std::uint32_t index = 0;
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else if (slots_.size() < kMaxSlots) {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
    } else {
        return 0;
    }
    Slot& slot = slots_[index];
    slot.object = object;
    slot.kind = kind;
    return Encode(index, slot.generation);
}

const HandleTable::Slot* HandleTable::SlotOf(std::uintptr_t handle) const {
    // Values above 32 bits (foreign addresses on a 64-bit system) name no slot.
    if ((static_cast<std::uint64_t>(handle) >> (2 * kIndexBits)) != 0) return nullptr;
    const std::uintptr_t low = handle & kIndexMask;
    if (low == 0 || low > slots_.size()) return nullptr;
    const Slot& slot = slots_[low - 1];
    if (slot.kind == HandleKind::Free || Encode(static_cast<std::uint32_t>(low - 1), slot.generation) != handle) {
        return nullptr;
    }
    return &slot;
}

void* HandleTable::Find(std::uintptr_t handle, HandleKind kind) const {
    const Slot* slot = SlotOf(handle);
    return slot != nullptr && slot->kind == kind ? slot->object : nullptr;
}

HandleKind HandleTable::KindOf(std::uintptr_t handle) const {
    const Slot* slot = SlotOf(handle);
    return slot != nullptr ? slot->kind : HandleKind::Free;
}

void HandleTable::Remove(std::uintptr_t handle) {
    if (SlotOf(handle) == nullptr) return;
    const auto index = static_cast<std::uint32_t>((handle & kIndexMask) - 1);
    Slot& slot = slots_[index];
    slot = Slot{nullptr, static_cast<std::uint16_t>(slot.generation + 1), HandleKind::Free};
    freeSlots_.push_back(index);
}

// Never destroyed: handles may be checked by exit-time code after static destruction began.
HandleTable& Handles() {
    static HandleTable& table = *new HandleTable;
    return table;
}
