// libFuzzer entry for the picture decoder. Every input is decoded by the real decoder, with its
// vector paths on and off, and by the plain reference decoder; the first input on which they
// differ, or on which the decoder breaks its promise (a picture, or one of the listed failures),
// aborts the run. A crash, a hang, a read outside the input (ASan) or undefined behaviour
// (UBSan) is a bug too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bmp/bmp_header.h"
#include "tests/support/bmp_oracle.h"

namespace {

// Logo files are small; past this, inputs only slow the search without reaching new code.
constexpr std::size_t kMaxInputBytes = 128 << 10;

// A 20-byte header can announce a picture of up to 2 GiB that the decoder rightly accepts (a
// run-length picture needs no data for its pixels). Each input is decoded three times and the
// pictures compared byte for byte, and under ASan every block past its allocator's largest size
// class (128 KiB with the red zones) is mapped afresh: a picture of a few MiB costs milliseconds
// of page faults and slows the search tenfold. Pictures over 96 KiB (32,768 pixels) are left
// out: they take no path that smaller ones do not (a row may still be 32,768 pixels wide).
// Pictures too large to hold at all are refused by the header checks, which are searched here.
constexpr std::uint64_t kMaxPictureBytes = 96 << 10;

bool AnnouncesLargePicture(const std::uint8_t* data, std::size_t size) {
    BmpLayout layout;
    return ReadBmpLayout(data, size, layout) == BmpReason::None &&
           std::uint64_t{static_cast<std::uint32_t>(layout.width)} * static_cast<std::uint32_t>(layout.height) * 3 >
               kMaxPictureBytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInputBytes || AnnouncesLargePicture(data, size)) {
        return -1;  // not added to the corpus
    }
    // libFuzzer's input is already a block of exactly `size` bytes.
    const OracleReport report = CheckAgainstReference(data, size);
    if (!report.problem.empty()) {
        std::fprintf(stderr, "decoder and reference differ: %s\n", report.problem.c_str());
        std::abort();
    }
    return 0;
}
