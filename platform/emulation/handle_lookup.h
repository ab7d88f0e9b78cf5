// Private to the layer: the one way it takes back a handle the program hands it, for every kind
// (window.cpp, gl_context.cpp, and the file calls through kernel_objects.h). The handle is
// checked in the handle table (handle_table.h) with its generation and kind, never read as an
// address; a stale, reused, foreign or other kind's one is refused with the last error Windows
// gives.
#pragma once

#include "handle_table.h"
#include "platform.h"

// The record `handle` names, when it is live and of `kind` (or of `alsoKind`, where given);
// otherwise null, with `error` as the last error. A null handle is refused without one: the calls
// that take an optional handle (a box's owner, the current context) are given null.
void* LiveRecordOf(std::uintptr_t handle, DWORD error, HandleKind kind, HandleKind alsoKind = HandleKind::Free);

template <typename Record, typename Handle>
Record* LiveRecord(Handle handle, DWORD error, HandleKind kind, HandleKind alsoKind = HandleKind::Free) {
    return static_cast<Record*>(LiveRecordOf(ValueOf(handle), error, kind, alsoKind));
}
