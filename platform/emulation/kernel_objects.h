// The kernel objects behind file and mapping handles, for either way the layer keeps files
// (files.cpp over the system's files, memory_files.cpp over files in the program's memory).
// Each keeps its own record type, private to its file (an unnamed namespace, so the two never
// meet as one type when both are linked into one program), with an `isMapping` field; this
// gives out handles to them from the layer's handle table and checks every handle it is given
// with the layer's one lookup (handle_lookup.h) before anything reads it. One thread, as the
// rest of the layer.
#pragma once

#include "handle_lookup.h"
#include "handle_table.h"
#include "platform.h"
#include "platform_layer_calls.h"
#include "platform_results.h"

#include <memory>
#include <utility>

enum class KernelObjectKind { Any, File, Mapping };

template <typename Object>
class KernelObjects {
public:
    // A handle for a new object; null when the handle table has no room (the caller then
    // undoes what it opened for the object).
    static HANDLE Track(Object object) {
        auto entry = std::make_unique<Entry>(std::move(object));
        const HandleKind kind = entry->object.isMapping ? HandleKind::Mapping : HandleKind::File;
        if (!entry->handle.Open(kind, entry.get())) return nullptr;
        // Owned by the table's slot from here until Forget.
        return entry.release()->handle.Get();
    }

    // The live object `handle` names, when it is of `kind`; otherwise null, with the last
    // error Windows gives. The handle is a table index, never read as an address.
    static Object* Live(HANDLE handle, KernelObjectKind kind) {
        // No file call takes an optional handle: null is refused as any bad one is.
        if (handle == nullptr) SetLastError(ERROR_INVALID_HANDLE);
        Entry* entry = Find(handle, kind);
        return entry != nullptr ? &entry->object : nullptr;
    }

    // Ends the live object `handle` names; the handle names nothing from then on.
    static void Forget(HANDLE handle) { std::unique_ptr<Entry> gone(Find(handle, KernelObjectKind::Any)); }

private:
    struct Entry {
        explicit Entry(Object given) : object(std::move(given)) {}
        Object object;
        TableEntry<HANDLE> handle;
    };

    static Entry* Find(HANDLE handle, KernelObjectKind kind) {
        switch (kind) {
        case KernelObjectKind::File: return LiveRecord<Entry>(handle, ERROR_INVALID_HANDLE, HandleKind::File);
        case KernelObjectKind::Mapping: return LiveRecord<Entry>(handle, ERROR_INVALID_HANDLE, HandleKind::Mapping);
        case KernelObjectKind::Any:
            return LiveRecord<Entry>(handle, ERROR_INVALID_HANDLE, HandleKind::File, HandleKind::Mapping);
        }
        return nullptr;
    }
};
