#include "bmp/bmp_pixels.h"

#include "bmp/bmp_bytes.h"
#include "bmp/bmp_simd.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

// The loops below are the decoder's hot path. Every bound was proven once by ReadBmpLayout
// (uncompressed rows) or is enforced per run (run-length data), so the per-pixel work is a
// load, a table lookup or a byte swap, and a store, without branches.

namespace {

// A colour packed so that its bytes in memory are R, G, B, 0.
using PackedRgb = std::uint32_t;
// Every possible index has an entry; indexes past the file's colour table are black.
using Palette = std::array<PackedRgb, 256>;

PackedRgb Pack(unsigned red, unsigned green, unsigned blue) {
    return red | green << 8 | blue << 16;
}

void Store32(std::uint8_t* at, PackedRgb colour) {
    std::memcpy(at, &colour, sizeof colour);
}

void Store24(std::uint8_t* at, PackedRgb colour) {
    std::memcpy(at, &colour, 3);
}

using Word = std::uint64_t;

void Store64(std::uint8_t* at, Word word) {
    std::memcpy(at, &word, sizeof word);
}

// Eight pixels are 24 bytes: three 8-byte stores instead of eight 4-byte ones. Every colour
// has a zero top byte, so shifted colours combine with a plain OR.
using EightPixels = std::array<Word, 3>;

EightPixels PackEight(const PackedRgb (&p)[8]) {
    static_assert(std::endian::native == std::endian::little);
    const auto w = [&p](unsigned i) { return Word{p[i]}; };
    return {w(0) | w(1) << 24 | w(2) << 48, w(2) >> 16 | w(3) << 8 | w(4) << 32 | w(5) << 56,
            w(5) >> 8 | w(6) << 16 | w(7) << 40};
}

void StoreEight(std::uint8_t* at, const EightPixels& words) {
    Store64(at, words[0]);
    Store64(at + 8, words[1]);
    Store64(at + 16, words[2]);
}

// Written out so that compilers turn it into their byte-swap instruction.
std::uint32_t ByteSwap(std::uint32_t value) {
    return value >> 24 | (value >> 8 & 0xff00) | (value << 8 & 0xff0000) | value << 24;
}

// Blue, green, red (and one more byte, ignored) as stored in the file, to a packed colour.
PackedRgb SwapBgr(std::uint32_t bgrx) {
    return ByteSwap(bgrx) >> 8;
}

// Writes `count` pixels, colourAt(i) for the i-th. All but the last are stored 4 bytes wide,
// which is cheaper than 3; each spare byte is overwritten by the next pixel, and the last
// pixel is stored 3 bytes wide so nothing lands past the span.
template <typename ColourAt>
void WritePixels(std::uint8_t* dst, std::size_t count, ColourAt colourAt) {
    if (count == 0) {
        return;
    }
    const std::size_t last = count - 1;
    for (std::size_t i = 0; i < last; ++i) {
        Store32(dst + 3 * i, colourAt(i));
    }
    Store24(dst + 3 * last, colourAt(last));
}

// The x-th index of a row of 1-, 4- or 8-bit indexes; the leftmost pixel is in the high bits.
template <unsigned Bits>
unsigned IndexAt(const std::uint8_t* row, std::size_t x) {
    constexpr unsigned kPerByte = 8 / Bits;
    const auto shift = static_cast<unsigned>(8 - Bits * (1 + x % kPerByte));
    return static_cast<unsigned>(row[x / kPerByte] >> shift) & ((1u << Bits) - 1);
}

Palette MakePalette(const BmpLayout& layout) {
    Palette palette{};
    for (std::size_t i = 0; i < layout.colourCount; ++i) {
        const std::uint8_t* entry = layout.colourTable + i * layout.colourEntrySize;
        palette[i] = Pack(entry[2], entry[1], entry[0]);
    }
    return palette;
}

// One colour channel of a 16- or 32-bit pixel: where its bits are and how they scale to 8.
struct ChannelScale {
    std::uint32_t mask = 0;
    unsigned shift = 0;
    std::uint32_t keep = 0;  // the (at most 8) bits that are kept, after the shift
    std::array<std::uint8_t, 256> level{};

    unsigned Of(std::uint32_t pixel) const { return level[(pixel & mask) >> shift & keep]; }
};

ChannelScale MakeChannelScale(std::uint32_t mask) {
    ChannelScale channel;
    if (mask == 0) {
        return channel;  // an absent channel reads as 0
    }
    const auto low = static_cast<unsigned>(std::countr_zero(mask));
    const auto span = static_cast<unsigned>(std::bit_width(mask >> low));
    const unsigned kept = std::min(span, 8u);
    channel.mask = mask;
    channel.shift = low + span - kept;  // channels wider than 8 bits keep their top 8
    channel.keep = (1u << kept) - 1;
    for (std::uint32_t value = 0; value <= channel.keep; ++value) {
        // Scaled so that the channel's full value is 255.
        channel.level[value] = static_cast<std::uint8_t>((value * 255 + channel.keep / 2) / channel.keep);
    }
    return channel;
}

struct MaskedColours {
    ChannelScale red;
    ChannelScale green;
    ChannelScale blue;

    PackedRgb Of(std::uint32_t pixel) const { return Pack(red.Of(pixel), green.Of(pixel), blue.Of(pixel)); }
};

MaskedColours MakeMaskedColours(const BmpLayout& layout) {
    return MaskedColours{MakeChannelScale(layout.masks.red), MakeChannelScale(layout.masks.green),
                         MakeChannelScale(layout.masks.blue)};
}

template <typename ConvertRow>
void ForEachRow(const BmpLayout& layout, std::uint8_t* out, ConvertRow convertRow) {
    const auto width = static_cast<std::size_t>(layout.width);
    const auto height = static_cast<std::size_t>(layout.height);
    for (std::size_t y = 0; y < height; ++y) {
        convertRow(layout.bits + y * layout.rowStride, out + y * width * 3, width);
    }
}

// A row of indexes, a whole source byte at a time; the bytes that hold the row's last pixel
// go through WritePixels, which stores that pixel 3 bytes wide.
template <unsigned Bits>
void ExpandIndexedRow(const std::uint8_t* src, std::uint8_t* dst, std::size_t width, const Palette& palette) {
    constexpr unsigned kPerByte = 8 / Bits;
    const std::size_t wholeBytes = (width - 1) / kPerByte;
    for (std::size_t i = 0; i < wholeBytes; ++i) {
        const unsigned byte = src[i];
        std::uint8_t* pixel = dst + 3 * kPerByte * i;
        for (unsigned k = 0; k < kPerByte; ++k) {
            Store32(pixel + 3 * k, palette[byte >> (8 - Bits * (k + 1)) & ((1u << Bits) - 1)]);
        }
    }
    const std::size_t done = wholeBytes * kPerByte;
    WritePixels(dst + 3 * done, width - done,
                [&palette, src, done](std::size_t x) { return palette[IndexAt<Bits>(src, done + x)]; });
}

template <unsigned Bits>
void ConvertIndexed(const BmpLayout& layout, std::uint8_t* out) {
    const Palette palette = MakePalette(layout);
    ForEachRow(layout, out, [&palette](const std::uint8_t* src, std::uint8_t* dst, std::size_t width) {
        ExpandIndexedRow<Bits>(src, dst, width, palette);
    });
}

// `count` 8-bit indexes to pixels, for rows and literal runs alike. Eight indexes are read with
// one load; each pixel is still one 4-byte store, which here beats packing pixels into fewer,
// wider stores (that costs more shifting than it saves in stores).
void ExpandByteIndexes(const std::uint8_t* src, std::uint8_t* dst, std::size_t count, const Palette& palette) {
    static_assert(std::endian::native == std::endian::little);
    std::size_t x = 0;
    for (; x + 9 <= count; x += 8) {
        Word indexes;
        std::memcpy(&indexes, src + x, sizeof indexes);
        std::uint8_t* at = dst + 3 * x;
        for (unsigned k = 0; k < 8; ++k) {
            Store32(at + 3 * k, palette[indexes >> (8 * k) & 0xff]);
        }
    }
    WritePixels(dst + 3 * x, count - x, [&palette, src, x](std::size_t i) { return palette[src[x + i]]; });
}

template <>
void ConvertIndexed<8>(const BmpLayout& layout, std::uint8_t* out) {
    const Palette palette = MakePalette(layout);
    ForEachRow(layout, out, [&palette](const std::uint8_t* src, std::uint8_t* dst, std::size_t width) {
        ExpandByteIndexes(src, dst, width, palette);
    });
}

// With two colours a whole source byte has only 256 possible outputs: each is made once, and
// a row becomes one 24-byte copy per byte.
template <>
void ConvertIndexed<1>(const BmpLayout& layout, std::uint8_t* out) {
    const Palette palette = MakePalette(layout);
    std::array<EightPixels, 256> byteToPixels;
    for (unsigned byte = 0; byte < 256; ++byte) {
        PackedRgb group[8];
        for (unsigned k = 0; k < 8; ++k) {
            group[k] = palette[byte >> (7 - k) & 1];
        }
        byteToPixels[byte] = PackEight(group);
    }
    const auto& table = byteToPixels;
    ForEachRow(layout, out, [&palette, &table](const std::uint8_t* src, std::uint8_t* dst, std::size_t width) {
        const std::size_t wholeBytes = width / 8;
        for (std::size_t i = 0; i < wholeBytes; ++i) {
            StoreEight(dst + 24 * i, table[src[i]]);
        }
        const std::size_t done = wholeBytes * 8;
        WritePixels(dst + 3 * done, width - done,
                    [&palette, src, done](std::size_t x) { return palette[IndexAt<1>(src, done + x)]; });
    });
}

// The scalar part of a 24-bit row, from pixel `from` on. Four-byte loads for all but the last
// pixel, which may end the input.
void SwapBgr24Tail(const std::uint8_t* src, std::uint8_t* dst, std::size_t from, std::size_t width) {
    const std::size_t last = width - 1;
    for (std::size_t x = from; x < last; ++x) {
        Store32(dst + 3 * x, SwapBgr(LoadU32(src + 3 * x)));
    }
    const std::uint8_t* tail = src + 3 * last;
    Store24(dst + 3 * last, Pack(tail[2], tail[1], tail[0]));
}

// The scalar part of a 32-bit row, from pixel `from` on.
void SwapBgrx32Tail(const std::uint8_t* src, std::uint8_t* dst, std::size_t from, std::size_t width) {
    WritePixels(dst + 3 * from, width - from,
                [src, from](std::size_t x) { return SwapBgr(LoadU32(src + 4 * (from + x))); });
}

void ConvertBgr24(const BmpLayout& layout, std::uint8_t* out) {
    ForEachRow(layout, out, [](const std::uint8_t* src, std::uint8_t* dst, std::size_t width) {
        SwapBgr24Tail(src, dst, SwapBgr24Simd(src, dst, width), width);
    });
}

void ConvertBgrx32(const BmpLayout& layout, std::uint8_t* out) {
    ForEachRow(layout, out, [](const std::uint8_t* src, std::uint8_t* dst, std::size_t width) {
        SwapBgrx32Tail(src, dst, SwapBgrx32Simd(src, dst, width), width);
    });
}

void ConvertMasked32(const BmpLayout& layout, std::uint8_t* out) {
    const MaskedColours colours = MakeMaskedColours(layout);
    ForEachRow(layout, out, [&colours](const std::uint8_t* src, std::uint8_t* dst, std::size_t width) {
        WritePixels(dst, width, [&colours, src](std::size_t x) { return colours.Of(LoadU32(src + 4 * x)); });
    });
}

void ConvertMasked16(const BmpLayout& layout, std::uint8_t* out) {
    const MaskedColours colours = MakeMaskedColours(layout);
    ForEachRow(layout, out, [&colours](const std::uint8_t* src, std::uint8_t* dst, std::size_t width) {
        WritePixels(dst, width, [&colours, src](std::size_t x) { return colours.Of(LoadU16(src + 2 * x)); });
    });
}

bool HasPlainBgrxMasks(const BmpLayout& layout) {
    const BmpMasks& plain = kBmpDefaultMasks32;
    return layout.masks.red == plain.red && layout.masks.green == plain.green && layout.masks.blue == plain.blue;
}

struct PixelSpan {
    std::uint8_t* at;
    std::size_t count;
};

// The first `size` bytes (a multiple of 3, below 24) of a group, with a few overlapping copies
// instead of a loop: runs are short and of every length, so a loop's exit would mispredict.
void StoreGroupStart(std::uint8_t* dst, const std::uint8_t* group, std::size_t size) {
    if (size >= 8) {
        std::memcpy(dst, group, 8);
        if (size > 16) {
            std::memcpy(dst + 8, group + 8, 8);
        }
        std::memcpy(dst + size - 8, group + size - 8, 8);
    } else if (size == 6) {
        std::memcpy(dst, group, 4);
        std::memcpy(dst + 2, group + 2, 4);
    } else if (size == 3) {
        std::memcpy(dst, group, 3);
    }
}

// A run: `count` pixels alternating between two colours (the same one twice for RLE8). Eight
// pixels make a whole number of periods, so the run is copies of one 24-byte group.
void FillPixels(std::uint8_t* dst, std::size_t count, PackedRgb even, PackedRgb odd) {
    const EightPixels group = PackEight({even, odd, even, odd, even, odd, even, odd});
    const std::size_t whole = count / 8;
    for (std::size_t i = 0; i < whole; ++i) {
        StoreEight(dst + 24 * i, group);
    }
    std::uint8_t bytes[sizeof group];
    std::memcpy(bytes, group.data(), sizeof group);
    StoreGroupStart(dst + 24 * whole, bytes, 3 * (count % 8));
}

// Where run-length output lands. Runs and moves that reach past the row or the picture are
// clipped: nothing is ever written outside it.
class RleCanvas {
public:
    RleCanvas(std::uint8_t* out, const BmpLayout& layout)
        : out_(out), width_(static_cast<std::size_t>(layout.width)), height_(static_cast<std::size_t>(layout.height)) {}

    bool IsFull() const { return y_ >= height_; }

    // Room for `count` pixels at the cursor, minus the part past the row's end, which is
    // dropped; the cursor moves past all `count`.
    PixelSpan Take(std::size_t count) {
        const PixelSpan span{out_ + (y_ * width_ + x_) * 3, std::min(count, width_ - x_)};
        x_ = std::min(x_ + count, width_);
        return span;
    }

    void NextLine() {
        x_ = 0;
        ++y_;
    }

    // Once x is clamped to the row's end it stays clipped until the next line, just as an
    // unclamped x would.
    void Move(std::size_t right, std::size_t up) {
        x_ = std::min(x_ + right, width_);
        y_ = std::min(y_ + up, height_);
    }

private:
    std::uint8_t* out_;
    std::size_t width_;
    std::size_t height_;
    std::size_t x_ = 0;
    std::size_t y_ = 0;  // never above height_, and only below it while writing
};

// A run-length stream: pairs of bytes, either a count and the index(es) to repeat, or 0 and an
// escape (end of line, end of bitmap, a move, or a literal run). A stream that ends early is
// taken as ending the bitmap there: the pixels it never reached stay black, as pixels skipped
// by a move do.
template <unsigned Bits>
void DecodeRle(const BmpLayout& layout, std::uint8_t* out) {
    constexpr unsigned kEndOfLine = 0;
    constexpr unsigned kEndOfBitmap = 1;
    constexpr unsigned kMove = 2;
    const Palette palette = MakePalette(layout);
    RleCanvas canvas(out, layout);
    const std::uint8_t* stream = layout.bits;
    std::size_t left = layout.bitsSize;
    while (!canvas.IsFull() && left >= 2) {
        const unsigned count = stream[0];
        const unsigned code = stream[1];
        stream += 2;
        left -= 2;
        if (count != 0) {
            // RLE4 repeats two alternating indexes, high nibble first; RLE8 repeats one.
            const PixelSpan span = canvas.Take(count);
            FillPixels(span.at, span.count, palette[Bits == 4 ? code >> 4 : code],
                       palette[Bits == 4 ? code & 15 : code]);
        } else if (code == kEndOfLine) {
            canvas.NextLine();
        } else if (code == kEndOfBitmap) {
            return;
        } else if (code == kMove) {
            if (left < 2) {
                return;
            }
            canvas.Move(stream[0], stream[1]);
            stream += 2;
            left -= 2;
        } else {
            // A literal run of `code` indexes, padded to an even number of bytes.
            const std::size_t bytes = Bits == 4 ? (code + 1) / 2 : code;
            const std::size_t present = std::min<std::size_t>(code, std::min(bytes, left) * 8 / Bits);
            const PixelSpan span = canvas.Take(present);
            if constexpr (Bits == 8) {
                ExpandByteIndexes(stream, span.at, span.count, palette);
            } else {
                WritePixels(span.at, span.count,
                            [&palette, stream](std::size_t i) { return palette[IndexAt<Bits>(stream, i)]; });
            }
            const std::size_t used = std::min(bytes + bytes % 2, left);
            stream += used;
            left -= used;
        }
    }
}

}  // namespace

void ConvertBmpPixels(const BmpLayout& layout, std::uint8_t* out) {
    switch (layout.encoding) {
    case BmpEncoding::Indexed:
        if (layout.bitsPerPixel == 1) {
            ConvertIndexed<1>(layout, out);
        } else if (layout.bitsPerPixel == 4) {
            ConvertIndexed<4>(layout, out);
        } else {
            ConvertIndexed<8>(layout, out);
        }
        return;
    case BmpEncoding::Rle8:
        DecodeRle<8>(layout, out);
        return;
    case BmpEncoding::Rle4:
        DecodeRle<4>(layout, out);
        return;
    case BmpEncoding::Direct16:
        ConvertMasked16(layout, out);
        return;
    case BmpEncoding::Direct24:
        ConvertBgr24(layout, out);
        return;
    case BmpEncoding::Direct32:
        if (HasPlainBgrxMasks(layout)) {
            ConvertBgrx32(layout, out);
        } else {
            ConvertMasked32(layout, out);
        }
        return;
    }
}
