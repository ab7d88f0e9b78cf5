// Implemented: the layer's one handle lookup (handle_lookup.h), out of line: every call that
// takes a handle goes through it.
#include "handle_lookup.h"

#include "platform_layer_calls.h"

void* LiveRecordOf(std::uintptr_t handle, DWORD error, HandleKind kind, HandleKind alsoKind) {
    if (handle == 0) return nullptr;
    const HandleKind found = Handles().KindOf(handle);
    if (found != HandleKind::Free && (found == kind || found == alsoKind)) return Handles().Find(handle, found);
    SetLastError(error);
    return nullptr;
}
