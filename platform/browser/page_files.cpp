// Implemented for the browser: the program's folder holds the files the page puts there before
// main (helvane_web_put_file), in the program's memory (emulation/memory_files.cpp, which gives
// the file calls), and libc's open, through which fopen looks for them. No file system is
// linked: the page's files are all the program can open.
// Where this differs from Windows: docs/platform-layer.md, "The browser".
#include "memory_files.h"

#include <emscripten.h>

#include <cerrno>
#include <fcntl.h>

namespace {

// Past standard input, output and error. Nothing reads through it: the program only learns from
// fopen that a file is there, and maps it through the file calls.
constexpr long kPageFileDescriptor = 3;

}  // namespace

// The page puts `name`, `size` bytes, and copies the bytes where this returns, before main.
extern "C" EMSCRIPTEN_KEEPALIVE unsigned char* helvane_web_put_file(const char* name, unsigned size) {
    return PutMemoryFile(name, size);
}

// libc's open. Without a file system, emscripten's own answers every open with descriptor 0.
extern "C" long __syscall_open(long path, long flags, ...) {
    if ((flags & O_ACCMODE) != O_RDONLY) {
        return -EROFS;
    }
    return IsMemoryFile(reinterpret_cast<const char*>(path)) ? kPageFileDescriptor : -ENOENT;
}
