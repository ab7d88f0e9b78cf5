// Files held in the program's memory, for a system that hands the program its files itself
// (the browser's page) instead of giving it a file system. memory_files.cpp implements the
// contract's file calls over them, in place of files.cpp; the backend puts the files there.
#pragma once

#include <cstddef>

// Puts a file of `size` bytes called `name` in the program's folder, replacing any file of that
// name (views of the old one keep its bytes), and returns where its bytes go, for the caller to
// fill before the program reads them. Null when they have no place: for a name that is no
// file's (empty, "." or "..", or holding a separator), which puts nothing, and for `size` bytes
// the program has no room for, which puts a file that opens but cannot be mapped, as a file
// larger than a desktop's free address space.
unsigned char* PutMemoryFile(const char* name, std::size_t size);
