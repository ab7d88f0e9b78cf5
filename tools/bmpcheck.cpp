// bmpcheck: tells whether a picture will work as the logo, using the program's own decoder.
//
//   bmpcheck FILE             prints "FILE: W x H" and exits 0, or prints the message the
//                             program would show and exits 1
//   bmpcheck FILE --ppm OUT   also writes the decoded picture to OUT as a binary PPM
//
// Bad usage prints a usage line on stderr and exits 2.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "scene/bmp_decoder.h"

namespace {

constexpr int kDecodes = 0;
constexpr int kFails = 1;
constexpr int kBadUsage = 2;

// The whole file, or nothing when it cannot be read. An empty file reads as nothing too, as
// the decoder cannot tell it from an unreadable one.
bool ReadFileBytes(const char* path, std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    std::uint8_t chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    const bool complete = std::ferror(file) == 0;
    std::fclose(file);
    return complete;
}

// PPM holds the top row first; the decoded picture has the bottom row first.
bool WritePpm(const char* path, const RgbImage& image) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    bool written = std::fprintf(file, "P6\n%d %d\n255\n", image.width, image.height) > 0;
    const auto rowBytes = static_cast<std::size_t>(image.width) * 3;
    for (std::int32_t y = image.height - 1; written && y >= 0; --y) {
        const std::uint8_t* row = image.pixels + static_cast<std::size_t>(y) * rowBytes;
        written = std::fwrite(row, 1, rowBytes, file) == rowBytes;
    }
    return std::fclose(file) == 0 && written;
}

// The message ends its own line only when it already ends with one.
void PrintFailure(BmpFailure failure, const char* path) {
    const std::string message = BmpFailureMessage(failure, path);
    std::fputs(message.c_str(), stdout);
    if (message.empty() || message.back() != '\n') {
        std::fputc('\n', stdout);
    }
}

int Check(const char* path, const char* ppmPath) {
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(path, bytes) || bytes.empty()) {
        PrintFailure(BmpFailure::CannotOpen, path);
        return kFails;
    }
    const BmpDecodeResult decoded = DecodeBmp(bytes.data(), bytes.size());
    if (decoded.image == nullptr) {
        PrintFailure(decoded.failure, path);
        return kFails;
    }
    std::printf("%s: %d x %d\n", path, decoded.image->width, decoded.image->height);
    int result = kDecodes;
    if (ppmPath != nullptr && !WritePpm(ppmPath, *decoded.image)) {
        std::fprintf(stderr, "bmpcheck: cannot write %s\n", ppmPath);
        result = kFails;
    }
    FreeRgbImage(decoded.image);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2) {
        return Check(argv[1], nullptr);
    }
    if (argc == 4 && std::strcmp(argv[2], "--ppm") == 0) {
        return Check(argv[1], argv[3]);
    }
    std::fputs("usage: bmpcheck FILE [--ppm OUT]\n", stderr);
    return kBadUsage;
}
