// Runs the picture decoder over saved inputs (the fuzz corpus and every crasher found so far)
// without libFuzzer, so the Windows build and the sanitizer build replay them as a plain test.
// Each input is read into a block of exactly its size and checked as the fuzzer checks it: the
// decoder, vector paths on and off, against the reference decoder.
// Usage: bmp_replay [-v] FILE_OR_FOLDER...  (-v prints each outcome). Exits non-zero if any
// input breaks the decoder's promise or decodes differently from the reference.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "tests/support/bmp_oracle.h"
#include "tests/support/exact_bytes.h"

namespace {

namespace fs = std::filesystem;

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

unsigned SumPixels(const RgbImage& image) {
    const std::size_t bytes = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3;
    unsigned sum = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        sum += image.pixels[i];
    }
    return sum;
}

bool ReplayOne(const fs::path& path, bool verbose, unsigned& checksum) {
    std::error_code error;
    const std::optional<ExactBytes> bytes =
        fs::is_regular_file(path, error) ? ReadFileExactly(path) : std::optional<ExactBytes>();
    if (!bytes) {
        std::fprintf(stderr, "cannot read %s\n", path.string().c_str());
        return false;
    }
    const OracleReport report = CheckAgainstReference(bytes->data(), bytes->size());
    if (verbose) {
        std::cout << path.string() << ": ";
        if (report.image != nullptr) {
            std::cout << "picture " << report.image->width << 'x' << report.image->height;
        } else {
            std::cout << BmpFailureName(report.failure);
        }
        std::cout << '\n';
    }
    if (!report.problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", path.string().c_str(), report.problem.c_str());
        return false;
    }
    if (report.image != nullptr) {
        checksum += SumPixels(*report.image);
    }
    return true;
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
    std::cout << inputs << " inputs decoded, " << broken << " broken or unlike the reference (pixel checksum "
              << checksum << ")\n";
    return broken == 0 ? 0 : 1;
}
