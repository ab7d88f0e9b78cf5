#include "scene/texture.h"

#include <cstdio>
#include <string>

#include "bmp/bmp_decoder.h"
#include "bmp/picture_file.h"

Texture logoTexture;

namespace {

void ShowLoadError(BmpFailure failure, const char* path) {
    const std::string message = BmpFailureMessage(failure, path);
    MessageBoxA(GetFocus(), message.c_str(), "Error", MB_OK);
}

}  // namespace

RgbImage* ReadBmpImage(const char* path) {
    // The file is decoded where it lies: its bytes are never copied, so the picture is held
    // once, in the decoded block.
    const BmpDecodeResult decoded = DecodeBmpFile(path);
    if (decoded.image == nullptr) {
        ShowLoadError(decoded.failure, path);
    }
    return decoded.image;
}

RgbImage* OpenBitmap(const char* path) {
    if (path == nullptr) {
        return nullptr;
    }
    // A folder, FIFO or device named like the logo is no picture, and fopen must not see it:
    // it would block on a FIFO until a writer came, and open a folder here as a file.
    if (!MayNamePicture(path)) {
        return nullptr;
    }
    // The open only tells whether the file exists and is readable: a missing logo is not an error.
    std::FILE* probe = std::fopen(path, "r");
    if (probe == nullptr) {
        return nullptr;
    }
    std::fclose(probe);
    return ReadBmpImage(path);
}

bool Texture::Load(const char* path) {
    RgbImage* TextureImage = OpenBitmap(path);
    if (TextureImage == nullptr) {
        return false;
    }
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Rows are tightly packed: with the default 4-byte alignment a row of width * 3 bytes would
    // be read past its end whenever width * 3 is not a multiple of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, TextureImage->width, TextureImage->height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                 TextureImage->pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    FreeRgbImage(TextureImage);
    return true;
}

void Texture::Bind() const {
    glBindTexture(GL_TEXTURE_2D, name);
}
