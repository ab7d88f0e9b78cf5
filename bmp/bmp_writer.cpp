/*
 * Builds BMP files in memory one little-endian byte at a time, so neither the host's byte order
 * nor struct padding affects the result. BuildBitmap joins header, masks, colour table and pixels,
 * and adds the file header last because its size and offset depend on the finished body. The other
 * public functions prepare table and pixel bytes for a recipe or save the result.
 */
#include "bmp/bmp_writer.h"

#include <cstdio>

#include "bmp/bmp_format.h"

namespace {

void Put16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(Bytes& out, std::uint32_t value) {
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

void Append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

Bytes InfoHeader(const BitmapRecipe& recipe) {
    Bytes header;
    Put32(header, recipe.headerSize);
    if (recipe.headerSize == kBmpCoreHeaderSize) {
        Put16(header, static_cast<std::uint32_t>(recipe.width) & 0xffff);
        Put16(header, static_cast<std::uint32_t>(recipe.height) & 0xffff);
        Put16(header, recipe.planes);
        Put16(header, recipe.bitCount);
        return header;
    }
    // The casts keep the two's complement bits, so a height of -2 is stored as FE FF FF FF.
    Put32(header, static_cast<std::uint32_t>(recipe.width));
    Put32(header, static_cast<std::uint32_t>(recipe.height));
    Put16(header, recipe.planes);
    Put16(header, recipe.bitCount);
    Put32(header, recipe.compression);
    Put32(header, static_cast<std::uint32_t>(recipe.pixels.size()));
    Put32(header, 2835);  // 72 dots per inch, both ways
    Put32(header, 2835);
    Put32(header, recipe.coloursUsed);
    Put32(header, 0);
    // Never shorter than the 40 bytes written above: a headerSize of 20 still yields 40, while 124
    // adds 84 zero bytes.
    header.resize(recipe.headerSize > kBmpInfoHeaderSize ? recipe.headerSize : kBmpInfoHeaderSize, 0);
    return header;
}

}  // namespace

Bytes BuildBitmap(const BitmapRecipe& recipe) {
    Bytes body = InfoHeader(recipe);
    for (const std::uint32_t mask : recipe.masks) {
        Put32(body, mask);
    }
    Append(body, recipe.colourTable);
    if (!recipe.fileHeader) {
        Append(body, recipe.pixels);
        return body;
    }
    const auto defaultOffset = static_cast<std::uint32_t>(kBmpFileHeaderSize + body.size());
    Bytes file{'B', 'M'};
    Put32(file, static_cast<std::uint32_t>(kBmpFileHeaderSize + body.size() + recipe.pixels.size()));
    Put32(file, 0);
    // An explicit offset changes only this field; the pixels still follow the colour table
    // directly.
    Put32(file, recipe.pixelOffset.value_or(defaultOffset));
    Append(file, body);
    Append(file, recipe.pixels);
    return file;
}

Bytes ColourEntries(const std::vector<std::uint32_t>& rgb, std::size_t entrySize) {
    Bytes entries;
    for (const std::uint32_t colour : rgb) {
        // 0x112233 becomes 33 22 11, plus a zero byte in 4-byte entries.
        entries.push_back(static_cast<std::uint8_t>(colour));
        entries.push_back(static_cast<std::uint8_t>(colour >> 8));
        entries.push_back(static_cast<std::uint8_t>(colour >> 16));
        if (entrySize == 4) {
            entries.push_back(0);
        }
    }
    return entries;
}

Bytes PadRows(const std::vector<Bytes>& rows) {
    Bytes out;
    for (const Bytes& row : rows) {
        Append(out, row);
        // Rounding the total pads the row, since earlier rows already end on a multiple of 4: 8 +
        // 5 = 13 grows to 16.
        out.resize((out.size() + 3) / 4 * 4, 0);
    }
    return out;
}

Bytes Words16(const std::vector<std::uint16_t>& values) {
    Bytes out;
    for (const std::uint16_t value : values) {
        Put16(out, value);
    }
    return out;
}

Bytes Words32(const std::vector<std::uint32_t>& values) {
    Bytes out;
    for (const std::uint32_t value : values) {
        Put32(out, value);
    }
    return out;
}

bool WriteBytesToFile(const char* path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so the file is closed even after a short write; it can also fail itself
    // when flushing buffered bytes.
    return std::fclose(file) == 0 && written;
}
