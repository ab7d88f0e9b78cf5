// Implemented: GetLastError and SetLastError; the layer sets it only where it refuses a handle
// (ERROR_INVALID_HANDLE, ERROR_INVALID_WINDOW_HANDLE); other failures leave it as it was.
// Where this differs from Windows: docs/platform-layer.md, "Handles, start and end".
#include "platform_layer_calls.h"
#include "platform_testing.h"

namespace {

// One thread runs the layer (backend.h), so one value serves.
DWORD lastError = 0;

}  // namespace

void SetLastError(DWORD error) {
    lastError = error;
}

DWORD GetLastError() {
    return lastError;
}
