#include "scene/bmp_pixels.h"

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

std::uint32_t Load32(const std::uint8_t* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

std::uint16_t Load16(const std::uint8_t* at) {
    std::uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void Store32(std::uint8_t* at, PackedRgb colour) {
    std::memcpy(at, &colour, sizeof colour);
}

void Store24(std::uint8_t* at, PackedRgb colour) {
    std::memcpy(at, &colour, 3);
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
    return MaskedColours{MakeChannelScale(layout.redMask), MakeChannelScale(layout.greenMask),
                         MakeChannelScale(layout.blueMask)};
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

void ConvertBgr24(const BmpLayout& layout, std::uint8_t* out) {
    ForEachRow(layout, out, [](const std::uint8_t* src, std::uint8_t* dst, std::size_t width) {
        // Four-byte loads for all but the last pixel, which may end the input.
        const std::size_t last = width - 1;
        for (std::size_t x = 0; x < last; ++x) {
            Store32(dst + 3 * x, SwapBgr(Load32(src + 3 * x)));
        }
        const std::uint8_t* tail = src + 3 * last;
        Store24(dst + 3 * last, Pack(tail[2], tail[1], tail[0]));
    });
}

void ConvertBgrx32(const BmpLayout& layout, std::uint8_t* out) {
    ForEachRow(layout, out, [](const std::uint8_t* src, std::uint8_t* dst, std::size_t width) {
        WritePixels(dst, width, [src](std::size_t x) { return SwapBgr(Load32(src + 4 * x)); });
    });
}

void ConvertMasked32(const BmpLayout& layout, std::uint8_t* out) {
    const MaskedColours colours = MakeMaskedColours(layout);
    ForEachRow(layout, out, [&colours](const std::uint8_t* src, std::uint8_t* dst, std::size_t width) {
        WritePixels(dst, width, [&colours, src](std::size_t x) { return colours.Of(Load32(src + 4 * x)); });
    });
}

void ConvertMasked16(const BmpLayout& layout, std::uint8_t* out) {
    const MaskedColours colours = MakeMaskedColours(layout);
    ForEachRow(layout, out, [&colours](const std::uint8_t* src, std::uint8_t* dst, std::size_t width) {
        WritePixels(dst, width, [&colours, src](std::size_t x) { return colours.Of(Load16(src + 2 * x)); });
    });
}

bool HasPlainBgrxMasks(const BmpLayout& layout) {
    return layout.redMask == 0x00ff0000 && layout.greenMask == 0x0000ff00 && layout.blueMask == 0x000000ff;
}

// Where run-length output lands. Runs and moves that reach past the row or the picture are
// clipped: nothing is ever written outside it.
class RleCanvas {
public:
    RleCanvas(std::uint8_t* out, const BmpLayout& layout)
        : out_(out), width_(static_cast<std::size_t>(layout.width)), height_(static_cast<std::size_t>(layout.height)) {}

    bool IsFull() const { return y_ >= height_; }

    // `count` pixels, colourAt(i) for the i-th; the part past the row's end is dropped.
    template <typename ColourAt>
    void Put(std::size_t count, ColourAt colourAt) {
        WritePixels(out_ + (y_ * width_ + x_) * 3, std::min(count, width_ - x_), colourAt);
        x_ = std::min(x_ + count, width_);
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
            const PackedRgb pair[2] = {palette[Bits == 4 ? code >> 4 : code], palette[Bits == 4 ? code & 15 : code]};
            canvas.Put(count, [&pair](std::size_t i) { return pair[i & 1]; });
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
            canvas.Put(present, [&palette, stream](std::size_t i) { return palette[IndexAt<Bits>(stream, i)]; });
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
