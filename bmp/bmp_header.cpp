#include "bmp/bmp_header.h"

#include "bmp/bmp_bytes.h"

#include <algorithm>

namespace {

constexpr std::uint64_t kMaxPaletteEntries = 256;

bool IsIndexedDepth(unsigned bits) {
    return bits == 1 || bits == 4 || bits == 8;
}

// Top-down pictures (negative height) are refused: the program's picture is bottom row first.
BmpReason CheckShape(const BmpHeaderFields& fields) {
    if (fields.height < 0) {
        return BmpReason::TopDownRows;
    }
    if (fields.width <= 0 || fields.height == 0) {
        return BmpReason::NoPixels;
    }
    return fields.planes == 1 ? BmpReason::None : BmpReason::PlanesNotOne;
}

}  // namespace

BmpHeaderFields ReadBmpHeaderFields(const std::uint8_t* header, std::uint32_t headerSize) {
    if (headerSize == kBmpCoreHeaderSize) {
        // The core header's width and height are unsigned 16-bit, so they can never be negative.
        return BmpHeaderFields{kBmpCoreHeaderSize,   LoadU16(header + 4), LoadU16(header + 6), LoadU16(header + 8),
                               LoadU16(header + 10), kBmpCompressionNone, 0};
    }
    return BmpHeaderFields{kBmpInfoHeaderSize,   LoadI32(header + 4),  LoadI32(header + 8),
                           LoadU16(header + 12), LoadU16(header + 14), LoadU32(header + 16),
                           LoadU32(header + 32)};
}

bool ChooseBmpEncoding(const BmpHeaderFields& fields, BmpEncoding& encoding) {
    const unsigned bits = fields.bitCount;
    if (fields.headerSize == kBmpCoreHeaderSize) {
        if (!IsIndexedDepth(bits) && bits != 24) {
            return false;
        }
        encoding = bits == 24 ? BmpEncoding::Direct24 : BmpEncoding::Indexed;
        return true;
    }
    switch (fields.compression) {
    case kBmpCompressionNone:
        if (IsIndexedDepth(bits)) {
            encoding = BmpEncoding::Indexed;
            return true;
        }
        if (bits == 16 || bits == 24 || bits == 32) {
            encoding = bits == 16 ? BmpEncoding::Direct16 : bits == 24 ? BmpEncoding::Direct24 : BmpEncoding::Direct32;
            return true;
        }
        return false;
    case kBmpCompressionRle8:
        encoding = BmpEncoding::Rle8;
        return bits == 8;
    case kBmpCompressionRle4:
        encoding = BmpEncoding::Rle4;
        return bits == 4;
    case kBmpCompressionBitFields:
        encoding = bits == 16 ? BmpEncoding::Direct16 : BmpEncoding::Direct32;
        return bits == 16 || bits == 32;
    default:
        return false;
    }
}

std::uint64_t DeclaredBmpColourCount(const BmpHeaderFields& fields) {
    if (fields.coloursUsed != 0) {
        return fields.coloursUsed;
    }
    return IsIndexedDepth(fields.bitCount) ? std::uint64_t{1} << fields.bitCount : 0;
}

BmpRowBytes UncompressedBmpRowBytes(std::uint64_t width, std::uint64_t height, unsigned bitsPerPixel) {
    const std::uint64_t rowBits = width * bitsPerPixel;
    const std::uint64_t stride = (rowBits + 31) / 32 * 4;
    return BmpRowBytes{stride, stride * (height - 1) + (rowBits + 7) / 8};
}

std::uint64_t BmpPixelOffset(const std::uint8_t* data, bool hasFileHeader, std::uint64_t tableStart,
                             const BmpHeaderFields& fields) {
    if (hasFileHeader) {
        return LoadU32(data + kBmpPixelOffsetField);
    }
    return tableStart + DeclaredBmpColourCount(fields) * BmpColourEntrySize(fields.headerSize);
}

BmpReason ReadBmpLayout(const std::uint8_t* data, std::size_t size, BmpLayout& layout) {
    if (size == 0) {
        return BmpReason::FileEmpty;
    }
    if (data == nullptr) {
        return BmpReason::NoBytes;
    }
    const bool hasFileHeader = size >= 2 && data[0] == 'B' && data[1] == 'M';
    const std::size_t headerStart = hasFileHeader ? kBmpFileHeaderSize : 0;
    // Too short to say which header it has: nothing tells us this is a bitmap at all.
    if (size < headerStart + 4) {
        return BmpReason::NoHeaderSize;
    }
    const std::uint32_t headerSize = LoadU32(data + headerStart);
    if (headerSize != kBmpCoreHeaderSize && headerSize != kBmpInfoHeaderSize) {
        return BmpReason::UnknownHeaderSize;
    }
    if (size - headerStart < headerSize) {
        return BmpReason::HeaderCutShort;
    }
    const BmpHeaderFields fields = ReadBmpHeaderFields(data + headerStart, headerSize);

    layout = BmpLayout{};
    const BmpReason shape = CheckShape(fields);
    if (shape != BmpReason::None) {
        return shape;
    }
    if (!ChooseBmpEncoding(fields, layout.encoding)) {
        return BmpReason::UnsupportedEncoding;
    }
    layout.bitsPerPixel = fields.bitCount;
    // Both fit: width and height are positive and came from 32-bit fields.
    layout.width = static_cast<std::int32_t>(fields.width);
    layout.height = static_cast<std::int32_t>(fields.height);
    const auto width = static_cast<std::uint64_t>(fields.width);
    const auto height = static_cast<std::uint64_t>(fields.height);
    // Below 2^31 each, so the product stays below 3 * 2^62 and cannot wrap 64 bits.
    if (width * height * 3 > kBmpMaxPixelBytes) {
        return BmpReason::PictureTooLarge;
    }

    std::size_t tableStart = headerStart + headerSize;
    layout.masks = layout.bitsPerPixel == 16 ? kBmpDefaultMasks16 : kBmpDefaultMasks32;
    if (fields.compression == kBmpCompressionBitFields) {
        if (size - tableStart < kBmpMaskBytes) {
            return BmpReason::MasksCutShort;
        }
        layout.masks = BmpMasks{LoadU32(data + tableStart), LoadU32(data + tableStart + 4),
                                LoadU32(data + tableStart + 8)};
        tableStart += kBmpMaskBytes;
    }

    // A colour table may announce more entries than the depth can index or the input holds;
    // only the entries really present are used, and other indexes paint black.
    layout.colourEntrySize = BmpColourEntrySize(headerSize);
    const std::uint64_t declaredColours = DeclaredBmpColourCount(fields);
    const std::uint64_t presentColours = (size - tableStart) / layout.colourEntrySize;
    layout.colourTable = data + tableStart;
    layout.colourCount = static_cast<std::size_t>(std::min({declaredColours, presentColours, kMaxPaletteEntries}));

    const std::uint64_t pixelOffset = BmpPixelOffset(data, hasFileHeader, tableStart, fields);
    if (pixelOffset > size) {
        return BmpReason::PixelsPastEnd;
    }
    layout.bits = data + pixelOffset;
    layout.bitsSize = size - static_cast<std::size_t>(pixelOffset);

    if (!IsRunLength(layout.encoding)) {
        // The size check above bounds width * height, so stride * height stays far below 2^64.
        // Rows are padded to 4 bytes; the last one need not be. Short pixel data is refused
        // rather than guessed at: an uncompressed picture's size is known exactly, so a
        // shortfall means a damaged file.
        const BmpRowBytes rows = UncompressedBmpRowBytes(width, height, layout.bitsPerPixel);
        if (rows.needed > layout.bitsSize) {
            return BmpReason::PixelsCutShort;
        }
        layout.rowStride = static_cast<std::size_t>(rows.stride);
    }
    return BmpReason::None;
}
