#include "tests/support/bmp_reference.h"

// Written from the bitmap format itself, step by step, with every offset in 64 bits and every
// read checked against the input's end where the layout has not already been proven to fit.

namespace {

using U64 = std::uint64_t;

// The program is a 32-bit process: no decoded picture may be larger than one block there can be.
constexpr U64 kLargestPictureBytes = 0x7fffffff;

constexpr std::uint32_t kPlain = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;

// A little-endian field of `bytes` bytes, one byte at a time.
std::uint32_t Field(const std::uint8_t* at, unsigned bytes) {
    std::uint32_t value = 0;
    for (unsigned i = bytes; i > 0; --i) {
        value = value << 8 | at[i - 1];
    }
    return value;
}

enum class PixelKind { Indexed, Rle, Masked, Bgr };

// Which pairs of depth and compression the program turns into colour.
bool Supported(bool coreHeader, unsigned bits, std::uint32_t compression, PixelKind& kind) {
    const bool indexedDepth = bits == 1 || bits == 4 || bits == 8;
    if (coreHeader) {
        // The core header has no compression field and no 16- or 32-bit pictures.
        kind = bits == 24 ? PixelKind::Bgr : PixelKind::Indexed;
        return indexedDepth || bits == 24;
    }
    if (compression == kPlain) {
        kind = indexedDepth ? PixelKind::Indexed : bits == 24 ? PixelKind::Bgr : PixelKind::Masked;
        return indexedDepth || bits == 16 || bits == 24 || bits == 32;
    }
    kind = compression == kBitFields ? PixelKind::Masked : PixelKind::Rle;
    return (compression == kRle8 && bits == 8) || (compression == kRle4 && bits == 4) ||
           (compression == kBitFields && (bits == 16 || bits == 32));
}

// How a masked channel becomes 8 bits. Its bits run from the mask's lowest set bit to its
// highest (a bit the mask leaves out inside that span reads as 0). Of these n bits the top
// k = min(n, 8) are kept as a number v, and the level is v * 255 / (2^k - 1) rounded to the
// nearest integer: the channel's full value is 255, and a 5-bit channel spreads 0..31 evenly
// over 0..255. An empty mask reads as 0.
unsigned ChannelLevel(std::uint32_t pixel, std::uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    unsigned low = 0;
    while ((mask >> low & 1) == 0) {
        ++low;
    }
    unsigned high = 31;
    while ((mask >> high & 1) == 0) {
        --high;
    }
    const unsigned width = high - low + 1;
    U64 value = (pixel & mask) >> low;
    unsigned kept = width;
    if (kept > 8) {
        value >>= width - 8;
        kept = 8;
    }
    const U64 full = (U64{1} << kept) - 1;
    // Nearest: floor(value * 255 / full + 1/2).
    return static_cast<unsigned>((2 * value * 255 + full) / (2 * full));
}

// Everything the pixels need, once the headers are read and checked.
struct Layout {
    const std::uint8_t* data;
    U64 size;
    U64 width;
    U64 height;
    unsigned bits;
    PixelKind kind;
    bool rle4;
    std::uint32_t masks[3];  // red, green, blue
    U64 tableAt;
    U64 tableEntries;  // as the header announces them
    unsigned entrySize;
    U64 pixelsAt;
};

class Canvas {
public:
    Canvas(std::uint8_t* rgb, const Layout& layout) : rgb_(rgb), layout_(layout) {}

    // Pixels outside the picture are dropped.
    void Put(U64 x, U64 y, unsigned red, unsigned green, unsigned blue) {
        if (x >= layout_.width || y >= layout_.height) {
            return;
        }
        std::uint8_t* at = rgb_ + (y * layout_.width + x) * 3;
        at[0] = static_cast<std::uint8_t>(red);
        at[1] = static_cast<std::uint8_t>(green);
        at[2] = static_cast<std::uint8_t>(blue);
    }

    // Colour-table entry `index`, stored blue, green, red. An index past the announced table,
    // past 256 entries, or whose entry the input does not hold in full paints black.
    void PutIndex(U64 x, U64 y, unsigned index) {
        if (x >= layout_.width || y >= layout_.height) {
            return;
        }
        const U64 entryEnd = layout_.tableAt + (U64{index} + 1) * layout_.entrySize;
        if (index >= layout_.tableEntries || index >= 256 || entryEnd > layout_.size) {
            Put(x, y, 0, 0, 0);
            return;
        }
        const std::uint8_t* entry = layout_.data + entryEnd - layout_.entrySize;
        Put(x, y, entry[2], entry[1], entry[0]);
    }

private:
    std::uint8_t* rgb_;
    const Layout& layout_;
};

U64 RowBits(const Layout& layout) {
    return layout.width * layout.bits;
}

// Stored rows are padded to a multiple of 4 bytes.
U64 RowStride(const Layout& layout) {
    return (RowBits(layout) + 31) / 32 * 4;
}

void PaintUncompressed(const Layout& layout, Canvas& canvas) {
    for (U64 y = 0; y < layout.height; ++y) {
        const std::uint8_t* row = layout.data + layout.pixelsAt + y * RowStride(layout);
        for (U64 x = 0; x < layout.width; ++x) {
            const U64 bit = x * layout.bits;
            const std::uint8_t* at = row + bit / 8;
            switch (layout.kind) {
            case PixelKind::Indexed: {
                // The leftmost pixel sits in a byte's highest bits.
                const unsigned shift = 8 - layout.bits - static_cast<unsigned>(bit % 8);
                canvas.PutIndex(x, y, (at[0] >> shift) & ((1u << layout.bits) - 1));
                break;
            }
            case PixelKind::Bgr:
                canvas.Put(x, y, at[2], at[1], at[0]);
                break;
            case PixelKind::Masked: {
                const std::uint32_t pixel = Field(at, layout.bits / 8);
                canvas.Put(x, y, ChannelLevel(pixel, layout.masks[0]), ChannelLevel(pixel, layout.masks[1]),
                           ChannelLevel(pixel, layout.masks[2]));
                break;
            }
            case PixelKind::Rle:
                break;
            }
        }
    }
}

// The `i`-th index of a run or literal: RLE8 takes whole bytes; RLE4 takes a byte's high then
// its low half.
unsigned RleIndex(const Layout& layout, unsigned byte, U64 i) {
    if (!layout.rle4) {
        return byte;
    }
    return i % 2 == 0 ? byte >> 4 : byte & 15;
}

// Pairs of bytes: a count and the index(es) to repeat, or 0 and an escape: 0 ends the line,
// 1 ends the picture, 2 moves right and up by the next two bytes, and 3..255 start a literal of
// that many indexes, padded to an even number of bytes. Pixels never painted stay black; data
// that ends early ends the picture there; nothing lands outside the picture.
void PaintRunLength(const Layout& layout, Canvas& canvas) {
    const std::uint8_t* data = layout.data;
    U64 at = layout.pixelsAt;
    U64 x = 0;
    U64 y = 0;
    while (y < layout.height && layout.size - at >= 2) {
        const unsigned first = data[at];
        const unsigned second = data[at + 1];
        at += 2;
        if (first != 0) {
            for (U64 i = 0; i < first; ++i) {
                canvas.PutIndex(x + i, y, RleIndex(layout, second, i));
            }
            x += first;
        } else if (second == 0) {
            x = 0;
            ++y;
        } else if (second == 1) {
            return;
        } else if (second == 2) {
            if (layout.size - at < 2) {
                return;
            }
            x += data[at];
            y += data[at + 1];
            at += 2;
        } else {
            const U64 count = second;
            for (U64 i = 0; i < count; ++i) {
                const U64 byteAt = at + (layout.rle4 ? i / 2 : i);
                if (byteAt >= layout.size) {
                    break;
                }
                canvas.PutIndex(x + i, y, RleIndex(layout, data[byteAt], i));
            }
            x += count;
            const U64 bytes = layout.rle4 ? (count + 1) / 2 : count;
            at += bytes + bytes % 2;
            if (at > layout.size) {
                return;
            }
        }
    }
}

ReferencePicture Failed(BmpFailure failure) {
    ReferencePicture picture;
    picture.failure = failure;
    return picture;
}

}  // namespace

ReferencePicture ReferenceDecodeBmp(const std::uint8_t* data, std::size_t inputSize) {
    if (data == nullptr || inputSize == 0) {
        return Failed(BmpFailure::CannotOpen);
    }
    const U64 size = inputSize;
    // "BM" starts a 14-byte file header; anything else is a bare bitmap.
    const bool fileHeader = size >= 2 && data[0] == 'B' && data[1] == 'M';
    const U64 headerAt = fileHeader ? 14 : 0;
    if (size < headerAt + 4) {
        return Failed(BmpFailure::UnknownFormat);
    }
    const std::uint32_t headerSize = Field(data + headerAt, 4);
    const bool core = headerSize == 12;
    if (headerSize != 12 && headerSize != 40) {
        return Failed(BmpFailure::UnknownFormat);
    }
    if (size < headerAt + headerSize) {
        return Failed(BmpFailure::ConversionError);
    }

    const std::uint8_t* header = data + headerAt;
    std::int64_t width = 0;
    std::int64_t height = 0;
    unsigned planes = 0;
    unsigned bits = 0;
    std::uint32_t compression = kPlain;
    std::uint32_t coloursUsed = 0;
    if (core) {
        width = Field(header + 4, 2);
        height = Field(header + 6, 2);
        planes = Field(header + 8, 2);
        bits = Field(header + 10, 2);
    } else {
        width = static_cast<std::int32_t>(Field(header + 4, 4));
        height = static_cast<std::int32_t>(Field(header + 8, 4));
        planes = Field(header + 12, 2);
        bits = Field(header + 14, 2);
        compression = Field(header + 16, 4);
        coloursUsed = Field(header + 32, 4);
    }
    // A negative height is a top-down picture, which the program does not take.
    Layout layout{};
    if (width <= 0 || height <= 0 || planes != 1 || !Supported(core, bits, compression, layout.kind)) {
        return Failed(BmpFailure::ConversionError);
    }
    layout.data = data;
    layout.size = size;
    layout.width = static_cast<U64>(width);
    layout.height = static_cast<U64>(height);
    layout.bits = bits;
    layout.rle4 = compression == kRle4;
    if (layout.width * layout.height * 3 > kLargestPictureBytes) {
        return Failed(BmpFailure::OutOfMemory);
    }

    U64 at = headerAt + headerSize;
    if (bits == 16) {
        layout.masks[0] = 0x7c00;  // 5-5-5, the top bit unused
        layout.masks[1] = 0x03e0;
        layout.masks[2] = 0x001f;
    } else {
        layout.masks[0] = 0xff0000;  // blue, green, red, one byte unused
        layout.masks[1] = 0x00ff00;
        layout.masks[2] = 0x0000ff;
    }
    if (compression == kBitFields) {
        if (size - at < 12) {
            return Failed(BmpFailure::ConversionError);
        }
        for (unsigned i = 0; i < 3; ++i) {
            layout.masks[i] = Field(data + at + 4 * i, 4);
        }
        at += 12;
    }

    layout.tableAt = at;
    layout.entrySize = core ? 3 : 4;
    layout.tableEntries = coloursUsed != 0 ? coloursUsed : bits <= 8 ? U64{1} << bits : 0;
    layout.pixelsAt = fileHeader ? Field(data + 10, 4) : at + layout.tableEntries * layout.entrySize;
    if (layout.pixelsAt > size) {
        return Failed(BmpFailure::ConversionError);
    }
    if (layout.kind != PixelKind::Rle) {
        // Every row must be there; the last one need not carry its padding.
        const U64 needed = RowStride(layout) * (layout.height - 1) + (RowBits(layout) + 7) / 8;
        if (size - layout.pixelsAt < needed) {
            return Failed(BmpFailure::ConversionError);
        }
    }

    ReferencePicture picture;
    picture.width = static_cast<std::int32_t>(width);
    picture.height = static_cast<std::int32_t>(height);
    picture.rgb.reset(static_cast<std::uint8_t*>(std::calloc(picture.Bytes(), 1)));
    if (picture.rgb == nullptr) {
        return Failed(BmpFailure::OutOfMemory);
    }
    Canvas canvas(picture.rgb.get(), layout);
    if (layout.kind == PixelKind::Rle) {
        PaintRunLength(layout, canvas);
    } else {
        PaintUncompressed(layout, canvas);
    }
    return picture;
}
