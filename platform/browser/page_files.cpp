// Implemented for the browser: the program's folder holds the files the page puts there before
// main (helvane_web_put_file), in the program's memory (emulation/memory_files.cpp, which gives
// the file calls the program reads them with). No file system is linked: the page's files are
// all the program can open.
// Where this differs from Windows: docs/platform-layer.md, "The browser".
#include "memory_files.h"

#include <emscripten.h>

// The page puts `name`, `size` bytes, and copies the bytes where this returns, before main.
extern "C" EMSCRIPTEN_KEEPALIVE unsigned char* helvane_web_put_file(const char* name, unsigned size) {
    return PutMemoryFile(name, size);
}
