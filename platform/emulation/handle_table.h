// The one table behind every handle the layer gives out (windows, device contexts, rendering
// contexts, files and file mappings). A handle is a slot's index and the slot's generation,
// never an address: the kind is stored once, in the slot, and a handle is taken back only
// with the kind the call expects and only while the slot still holds the object it was given
// for. A released slot is reused by the next object of any kind with a new generation, so a
// stale handle is refused even when its slot holds a live object again, as Windows refuses a
// stale window handle. The records are owned where they are made; the table only names them.
// One thread, as the rest of the layer.
#pragma once

#include <cstdint>
#include <vector>

enum class HandleKind : std::uint8_t { Free, Window, DeviceContext, RenderContext, File, Mapping };

class HandleTable {
public:
    // A new handle naming `object` as `kind`; 0 when every slot is taken.
    std::uintptr_t Add(HandleKind kind, void* object);
    // The object `handle` names, when it is live and of `kind`; otherwise null.
    void* Find(std::uintptr_t handle, HandleKind kind) const;
    // The kind of the live object `handle` names, or Free.
    HandleKind KindOf(std::uintptr_t handle) const;
    // Ends a live handle; it and every copy of it name nothing from then on.
    void Remove(std::uintptr_t handle);

    // The most slots the table holds: every index below it, plus one, fits the handle's low
    // 16 bits without giving 0 or 0xFFFF (so no handle is null or INVALID_HANDLE_VALUE).
    static constexpr std::uint32_t kMaxSlots = 0xFFFE;

private:
    struct Slot {
        void* object = nullptr;
        std::uint16_t generation = 0;
        HandleKind kind = HandleKind::Free;
    };
    const Slot* SlotOf(std::uintptr_t handle) const;

    std::vector<Slot> slots_;
    std::vector<std::uint32_t> freeSlots_;  // the most recently released last
};

// The process's table, shared by every area of the layer.
HandleTable& Handles();

// Handles are typed as pointers to types nobody defines (platform.h); these convert.
template <typename Handle>
Handle HandleFromValue(std::uintptr_t value) {
    return reinterpret_cast<Handle>(value);
}
template <typename Handle>
std::uintptr_t ValueOf(Handle handle) {
    return reinterpret_cast<std::uintptr_t>(handle);
}

// A record's handle, given out while the record lives: the handle names nothing once the
// record is gone, however the record ends (destroyed, closed, or at shutdown).
template <typename Handle>
class TableEntry {
public:
    TableEntry() = default;
    TableEntry(const TableEntry&) = delete;
    TableEntry& operator=(const TableEntry&) = delete;
    ~TableEntry() {
        if (handle_ != nullptr) Handles().Remove(ValueOf(handle_));
    }

    // Names `record` as `kind`, once; false when the table has no room.
    bool Open(HandleKind kind, void* record) {
        if (handle_ == nullptr) handle_ = HandleFromValue<Handle>(Handles().Add(kind, record));
        return handle_ != nullptr;
    }
    Handle Get() const { return handle_; }

private:
    Handle handle_ = nullptr;
};
