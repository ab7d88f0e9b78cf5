// The pixel block on Linux: a large block is backed by 2 MiB pages where it can be.
//
// Why: a picture is written once into a fresh block, so its cost is the first touch of every
// page: 12 288 faults for a 48 MiB block (4096 x 4096 RGB) with 4 KiB pages, 24 with 2 MiB
// pages. bench/load_bench measures both on each run; on a shared 2-core machine the first touch
// took 175-205 ms of CPU with 4 KiB pages and 37-100 ms with huge pages (medians of 9; the
// spread is the kernel compacting memory to find huge pages). Systems set to "madvise" grant
// transparent huge pages only to blocks that ask, hence the advice. Small pictures are left
// alone: below a few huge pages the aligned interior is small and the gain is nothing.
#include "bmp/pixel_block.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kWorthHugePages = 4 * kHugePage;

// Asks for huge pages on the 2 MiB-aligned part of the block; its two ends keep small pages.
// Advice only: when the system refuses it, the block is as good as before.
void AdviseHugePages(std::uint8_t* block, std::size_t bytes) {
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (start + bytes) & ~(kHugePage - 1);
    if (last > first) {
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
}

}  // namespace

std::uint8_t* AllocatePixelBlock(std::size_t bytes, bool zeroed) {
    // A large calloc block comes straight from fresh zeroed pages: nothing is written yet,
    // so the advice still decides the page size of every byte.
    auto* block = static_cast<std::uint8_t*>(zeroed ? std::calloc(bytes, 1) : std::malloc(bytes));
    if (block != nullptr && bytes >= kWorthHugePages) {
        AdviseHugePages(block, bytes);
    }
    return block;
}
