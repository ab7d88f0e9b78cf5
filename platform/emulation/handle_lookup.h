// Private to the layer: the one way it takes back a handle the program hands it, for every kind
// (window.cpp, gl_context.cpp, and the file calls through kernel_objects.h). The handle is
// checked in the handle table (handle_table.h) with its generation and kind, never read as an
// address; a stale, reused, foreign or other kind's one is refused with the last error Windows
// gives.
#pragma once

#include "handle_table.h"
#include "platform.h"
#include "platform_layer_calls.h"

// The record `handle` names, when it is live and of one of `kinds`; otherwise null, with `error`
// as the last error. A null handle is refused without one: the calls that take an optional
// handle (a box's owner, the current context) are given null.
template <typename Record, typename Handle, typename... Kinds>
Record* LiveRecord(Handle handle, DWORD error, Kinds... kinds) {
    if (handle == nullptr) return nullptr;
    const std::uintptr_t value = ValueOf(handle);
    const HandleKind found = Handles().KindOf(value);
    if (((found == kinds) || ...)) return static_cast<Record*>(Handles().Find(value, found));
    SetLastError(error);
    return nullptr;
}
