// Decoding a picture file in place: the file is mapped, never copied, and decoded straight
// from the mapping. The program's logo loader and bmpcheck both read pictures this way.
#pragma once

#include "bmp/bmp_decoder.h"

// Decodes the file at `path` as DecodeBmp decodes bytes, with one open of the file. Its
// refusals of the file itself are CannotOpen: NoFile when the path names no regular file that
// its reader may open (null, nothing there, a folder, a pipe, a socket, a device, no right to
// read it), which the program's logo loader does not report; FileUnreadable for a file another
// process holds open for writing; FileEmpty for an empty one. OutOfMemory when it is too large
// to map.
BmpDecodeResult DecodeBmpFile(const char* path);
