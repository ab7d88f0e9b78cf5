// libFuzzer entry for the picture decoder. Any input must end in a picture or in one of the four
// failures; a crash, a hang, a read outside the input (ASan) or undefined behaviour (UBSan) is a bug.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "scene/bmp_decoder.h"

namespace {

// Logo files are small; past this, inputs only slow the search without reaching new code.
constexpr std::size_t kMaxInputBytes = 1 << 20;

}  // namespace

// A 20-byte header can announce a picture of up to 2 GiB that the decoder rightly accepts (a
// run-length picture needs no data for its pixels). Under ASan each such block costs seconds of
// shadow poisoning, so blocks over 32 MiB fail as they would in a process short of memory: the
// decoder's out-of-memory path is searched instead. 32 MiB still holds the output of any
// uncompressed picture that fits in kMaxInputBytes (1 bit per pixel: 24 times the input).
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=32";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInputBytes) {
        return -1;  // not added to the corpus
    }
    const BmpDecodeResult result = DecodeBmp(data, size);
    const bool hasImage = result.image != nullptr;
    if (hasImage == (result.failure != BmpFailure::None) ||
        (hasImage && (result.image->width <= 0 || result.image->height <= 0 || result.image->pixels == nullptr))) {
        std::abort();
    }
    FreeRgbImage(result.image);
    return 0;
}
