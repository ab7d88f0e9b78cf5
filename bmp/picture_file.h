// Decoding a picture file in place: the file is mapped, never copied, and decoded straight
// from the mapping. The program's logo loader and bmpcheck both read pictures this way.
#pragma once

#include "bmp/bmp_decoder.h"

// Whether `path` may name a picture: false for a folder, a FIFO, a socket or a device, which
// are never opened (a FIFO's open could wait forever). True for a regular file, and for a
// path that names nothing, which the caller's own open then finds missing.
bool MayNamePicture(const char* path);

// Decodes the file at `path` as DecodeBmp decodes bytes. CannotOpen when the path is no
// regular file that can be opened for reading with other writers kept out, or the file is
// empty; OutOfMemory when it is too large to map.
BmpDecodeResult DecodeBmpFile(const char* path);
