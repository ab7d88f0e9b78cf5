#include "bench/bench_pictures.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

// A small fast generator: the pictures are the same in every run.
class Noise {
public:
    std::uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    std::uint8_t Byte(unsigned spread) { return static_cast<std::uint8_t>(Next() % spread); }

private:
    std::uint32_t state_ = 0x9e3779b9u;
};

// A 4096 x 4096 bitmap of the given depth and compression; colour entries are 4 bytes each.
Bytes MakeBitmap(unsigned bits, std::uint32_t compression, Bytes colourTable, Bytes pixels) {
    BitmapRecipe recipe;
    recipe.width = kBenchSide;
    recipe.height = kBenchSide;
    recipe.bitCount = static_cast<std::uint16_t>(bits);
    recipe.compression = compression;
    recipe.coloursUsed = static_cast<std::uint32_t>(colourTable.size() / 4);
    recipe.colourTable = std::move(colourTable);
    recipe.pixels = std::move(pixels);
    return BuildBitmap(recipe);
}

std::uint8_t Clamp(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// Blue, green, red of the gradient at (x, y), with up to 16 levels of noise.
void GradientBgr(Noise& noise, int x, int y, std::uint8_t* bgr) {
    bgr[0] = Clamp((x + y) / 32 + noise.Byte(16));
    bgr[1] = Clamp(y / 16 + noise.Byte(16));
    bgr[2] = Clamp(x / 16 + noise.Byte(16));
}

Bytes GradientPalette(unsigned colours) {
    Bytes table;
    for (unsigned i = 0; i < colours; ++i) {
        const unsigned level = i * 255 / (colours - 1);
        table.insert(table.end(), {static_cast<std::uint8_t>(255 - level), static_cast<std::uint8_t>(level / 2),
                                   static_cast<std::uint8_t>(level), 0});
    }
    return table;
}

// The index of a diagonal gradient with noise.
std::uint8_t GradientIndex(Noise& noise, int x, int y) {
    return static_cast<std::uint8_t>(((x + y) / 32 + noise.Byte(8)) & 255);
}



// Rows of runs 1 to 64 pixels long with now and then a literal stretch of 3 to 34 noisy indexes,
// as a paint program's flat areas and edges give.
void AppendRle8Row(Bytes& stream, Noise& noise, int y) {
    int x = 0;
    while (x < kBenchSide) {
        const int left = kBenchSide - x;
        if (noise.Byte(4) == 0 && left >= 3) {
            const int count = std::min(3 + static_cast<int>(noise.Byte(32)), left);
            stream.push_back(0);
            stream.push_back(static_cast<std::uint8_t>(count));
            for (int i = 0; i < count; ++i) {
                stream.push_back(GradientIndex(noise, x + i, y));
            }
            if (count % 2 != 0) {
                stream.push_back(0);
            }
            x += count;
        } else {
            const int count = std::min(1 + static_cast<int>(noise.Byte(64)), left);
            stream.push_back(static_cast<std::uint8_t>(count));
            stream.push_back(GradientIndex(noise, x, y));
            x += count;
        }
    }
    stream.push_back(0);
    stream.push_back(0);
}

}  // namespace

Bytes MakeDirect(unsigned bytesPerPixel) {
    const std::size_t stride = std::size_t{kBenchSide} * bytesPerPixel;  // already a multiple of 4
    Bytes pixels(stride * kBenchSide);
    Noise noise;
    for (int y = 0; y < kBenchSide; ++y) {
        std::uint8_t* row = pixels.data() + stride * static_cast<std::size_t>(y);
        for (int x = 0; x < kBenchSide; ++x) {
            GradientBgr(noise, x, y, row + static_cast<std::size_t>(x) * bytesPerPixel);
        }
    }
    return MakeBitmap(bytesPerPixel * 8, 0, {}, std::move(pixels));
}

Bytes MakePaletted8() {
    Bytes pixels;
    pixels.reserve(std::size_t{kBenchSide} * kBenchSide);
    Noise noise;
    for (int y = 0; y < kBenchSide; ++y) {
        for (int x = 0; x < kBenchSide; ++x) {
            pixels.push_back(GradientIndex(noise, x, y));
        }
    }
    return MakeBitmap(8, 0, GradientPalette(256), std::move(pixels));
}

// Ordered dithering of a gradient: about as many 0 as 1 bits, in irregular patterns.
Bytes MakeOneBit() {
    Bytes pixels;
    Noise noise;
    for (int y = 0; y < kBenchSide; ++y) {
        for (int x = 0; x < kBenchSide; x += 8) {
            unsigned byte = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const unsigned level = static_cast<unsigned>((x + bit) * 255 / kBenchSide);
                byte = byte << 1 | (noise.Byte(256) < level ? 1u : 0u);
            }
            pixels.push_back(static_cast<std::uint8_t>(byte));
        }
    }
    return MakeBitmap(1, 0, {0x40, 0x20, 0x10, 0, 0xd0, 0xf0, 0xff, 0}, std::move(pixels));
}

Bytes MakeRle8() {
    Bytes stream;
    Noise noise;
    for (int y = 0; y < kBenchSide; ++y) {
        AppendRle8Row(stream, noise, y);
    }
    stream.push_back(0);
    stream.push_back(1);
    return MakeBitmap(8, 1, GradientPalette(256), std::move(stream));
}
