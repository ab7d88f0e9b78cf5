#include "scene/texture.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "scene/bmp_decoder.h"

Texture logoTexture;

namespace {

struct FileBytes {
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    BmpFailure failure = BmpFailure::None;
};

// Reads the whole file into one heap block. The open denies other writers, so a picture
// that another process is still writing counts as unreadable rather than half read.
FileBytes ReadFileBytes(const char* path) {
    FileBytes bytes;
    std::FILE* file = _fsopen(path, "rb", _SH_DENYWR);
    if (file == nullptr) {
        bytes.failure = BmpFailure::CannotOpen;
        return bytes;
    }
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        length = std::ftell(file);
    }
    if (length <= 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        bytes.failure = BmpFailure::CannotOpen;  // empty, or not a seekable file
    } else if ((bytes.data = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(length)))) ==
               nullptr) {
        bytes.failure = BmpFailure::OutOfMemory;
    } else if (std::fread(bytes.data, 1, static_cast<std::size_t>(length), file) !=
               static_cast<std::size_t>(length)) {
        std::free(bytes.data);
        bytes.data = nullptr;
        bytes.failure = BmpFailure::CannotOpen;
    } else {
        bytes.size = static_cast<std::size_t>(length);
    }
    std::fclose(file);
    return bytes;
}

void ShowLoadError(BmpFailure failure, const char* path) {
    const std::string message = BmpFailureMessage(failure, path);
    MessageBoxA(GetFocus(), message.c_str(), "Error", MB_OK);
}

}  // namespace

RgbImage* ReadBmpImage(const char* path) {
    FileBytes bytes = ReadFileBytes(path);
    if (bytes.failure != BmpFailure::None) {
        ShowLoadError(bytes.failure, path);
        return nullptr;
    }
    const BmpDecodeResult decoded = DecodeBmp(bytes.data, bytes.size);
    std::free(bytes.data);  // the file's bytes go before anyone else needs memory
    if (decoded.image == nullptr) {
        ShowLoadError(decoded.failure, path);
    }
    return decoded.image;
}

RgbImage* OpenBitmap(const char* path) {
    if (path == nullptr) {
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
