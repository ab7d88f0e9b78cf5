// Implemented: _fsopen as a plain fopen.
// Approximates: Linux has no share modes, so the share flag is ignored and a file that
// another process holds open for writing still opens here.
#include "platform.h"

std::FILE* _fsopen(const char* path, const char* mode, int /*shareFlag*/) {
    return std::fopen(path, mode);
}
