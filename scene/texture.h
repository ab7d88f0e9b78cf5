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

// Nothing when `path` is null or the file cannot be opened; no message then.
RgbImage* OpenBitmap(const char* path);

// Reads and decodes the bitmap at `path`. On failure shows the user an "Error" box owned by
// the focused window and returns nothing.
RgbImage* ReadBmpImage(const char* path);
