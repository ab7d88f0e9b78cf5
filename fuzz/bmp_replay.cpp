// Runs the picture decoder over saved inputs (the fuzz corpus and every crasher found so far)
// without libFuzzer, so the Windows build and the sanitizer build replay them as a plain test.
// Usage: bmp_replay [-v] FILE_OR_FOLDER...  (-v prints each outcome). Exits non-zero if any input breaks the decoder's promise.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string_view>
#include <system_error>
#include <vector>

#include "scene/bmp_decoder.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Folders are walked in name order so that two runs visit the same files in the same order.
std::vector<fs::path> CollectInputs(const fs::path& root) {
    std::vector<fs::path> inputs;
    std::error_code error;
    if (!fs::is_directory(root, error)) {
        inputs.push_back(root);
        return inputs;
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root, error)) {
        if (entry.is_regular_file()) {
            inputs.push_back(entry.path());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

// Touches every output byte, so a sanitizer build notices a picture shorter than it claims.
unsigned SumPixels(const RgbImage& image) {
    const std::size_t bytes = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3;
    unsigned sum = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        sum += image.pixels[i];
    }
    return sum;
}

bool KeepsPromise(const BmpDecodeResult& result) {
    if (result.image == nullptr) {
        return result.failure == BmpFailure::CannotOpen || result.failure == BmpFailure::UnknownFormat ||
               result.failure == BmpFailure::ConversionError || result.failure == BmpFailure::OutOfMemory;
    }
    return result.failure == BmpFailure::None && result.image->width > 0 && result.image->height > 0 &&
           result.image->pixels != nullptr;
}

// Decodes from an exactly sized heap copy, so that reading one byte past the input is caught.
const char* OutcomeName(const BmpDecodeResult& result) {
    switch (result.failure) {
    case BmpFailure::None:
        return "picture";
    case BmpFailure::CannotOpen:
        return "CannotOpen";
    case BmpFailure::UnknownFormat:
        return "UnknownFormat";
    case BmpFailure::ConversionError:
        return "ConversionError";
    case BmpFailure::OutOfMemory:
        return "OutOfMemory";
    }
    return "?";
}

bool ReplayOne(const fs::path& path, bool verbose, unsigned& checksum) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        std::fprintf(stderr, "cannot read %s\n", path.string().c_str());
        return false;
    }
    const std::vector<std::uint8_t> bytes = ReadWholeFile(path);
    const BmpDecodeResult result = DecodeBmp(bytes.empty() ? nullptr : bytes.data(), bytes.size());
    const bool kept = KeepsPromise(result);
    if (verbose) {
        std::cout << path.string() << ": " << OutcomeName(result);
        if (result.image != nullptr) {
            std::cout << ' ' << result.image->width << 'x' << result.image->height;
        }
        std::cout << '\n';
    }
    if (!kept) {
        std::fprintf(stderr, "broken result for %s\n", path.string().c_str());
    } else if (result.image != nullptr) {
        checksum += SumPixels(*result.image);
    }
    FreeRgbImage(result.image);
    return kept;
}

}  // namespace

int main(int argc, char** argv) {
    const bool verbose = argc > 1 && std::string_view(argv[1]) == "-v";
    const int firstInput = verbose ? 2 : 1;
    if (argc <= firstInput) {
        std::fprintf(stderr, "usage: %s [-v] FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    std::size_t inputs = 0;
    std::size_t broken = 0;
    unsigned checksum = 0;
    for (int i = firstInput; i < argc; ++i) {
        const std::vector<fs::path> paths = CollectInputs(fs::path(argv[i]));
        for (const fs::path& path : paths) {
            ++inputs;
            if (!ReplayOne(path, verbose, checksum)) {
                ++broken;
            }
        }
    }
    // iostream rather than printf: the Windows runtime's printf does not know every size modifier.
    std::cout << inputs << " inputs decoded, " << broken << " broken (pixel checksum " << checksum << ")\n";
    return broken == 0 ? 0 : 1;
}
