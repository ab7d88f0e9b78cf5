// The logo texture: one OpenGL texture name, loaded once from a bitmap file.
#pragma once

#include "platform.h"
#include "bmp/rgb_image.h"

class Texture {
public:
    // Reads the bitmap at `path` into this texture; true when an image was read and handed to
    // OpenGL (whether OpenGL accepted its size is not checked). Needs a current GL context.
    bool Load(const char* path);
    // Makes this texture the current GL_TEXTURE_2D texture (name 0 before a load).
    void Bind() const;
    GLuint Name() const { return name; }

private:
    GLuint name = 0;
};

extern Texture logoTexture;

// The picture at `path`, or nothing. Nothing, silently, when `path` names no file the program
// may read (null, nothing there, a folder, a pipe or a device, a file it may not open);
// otherwise as ReadBmpImage (the file is opened once either way).
RgbImage* OpenBitmap(const char* path);

// Reads and decodes the bitmap at `path`. On failure shows the user an "Error" box owned by
// the focused window and returns nothing.
RgbImage* ReadBmpImage(const char* path);
