#include "scene/texture.h"

#include <string>

#include "bmp/bmp_decoder.h"
#include "bmp/picture_file.h"

Texture logoTexture;

namespace {

// The decoded picture, or nothing after an "Error" box that says why.
RgbImage* ReportedImage(const BmpDecodeResult& decoded, const char* path) {
    if (decoded.image == nullptr) {
        const std::string message = BmpFailureMessage(decoded.failure, path);
        MessageBoxA(GetFocus(), message.c_str(), "Error", MB_OK);
    }
    return decoded.image;
}

}  // namespace

// The file is decoded where it lies, with one open: its bytes are never copied, so the picture
// is held once, in the decoded block.
RgbImage* ReadBmpImage(const char* path) {
    return ReportedImage(DecodeBmpFile(path), path);
}

RgbImage* OpenBitmap(const char* path) {
    const BmpDecodeResult decoded = DecodeBmpFile(path);
    // No file the program may read is no logo, and no error: the cube is white, nothing said.
    if (decoded.reason == BmpReason::NoFile) {
        return nullptr;
    }
    return ReportedImage(decoded, path);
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
