// Writes the program's logo: a 256 x 256, 24-bit Windows bitmap.
//
// Four saturated quadrants (red top left, yellow top right, blue bottom left, green bottom
// right) behind a white ring around a navy disc that carries a white "H". The quadrants make
// the picture asymmetric both ways, so a glance (or a test probing the quadrants) tells
// whether it stands upright, is mirrored, or has red and blue swapped.
//
// Usage: make_logo OUT.bmp
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "bmp/bmp_writer.h"

namespace {

constexpr int kSize = 256;

struct Rgb {
    std::uint8_t r, g, b;
};

constexpr Rgb kRed{220, 36, 40};
constexpr Rgb kYellow{250, 196, 20};
constexpr Rgb kBlue{28, 84, 224};
constexpr Rgb kGreen{24, 168, 80};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kNavy{18, 24, 64};

// (x, y) with y = 0 at the top, as a person reads the picture.
Rgb ColourAt(int x, int y) {
    const double dx = x + 0.5 - kSize / 2.0;
    const double dy = y + 0.5 - kSize / 2.0;
    const double radius = std::sqrt(dx * dx + dy * dy);

    if (radius < 70.0) {
        // A bold "H": two stems and a bar.
        const bool stem = (dx > -40 && dx < -18) || (dx > 18 && dx < 40);
        const bool bar = dx > -40 && dx < 40 && dy > -10 && dy < 10;
        const bool inLetter = (stem && dy > -44 && dy < 44) || bar;
        return inLetter ? kWhite : kNavy;
    }
    if (radius < 84.0) {
        return kWhite;
    }
    const bool top = y < kSize / 2;
    const bool left = x < kSize / 2;
    Rgb colour = top ? (left ? kRed : kYellow) : (left ? kBlue : kGreen);
    // A soft darkening towards the outer edge gives the flat quadrants some depth.
    const double shade = 1.0 - 0.25 * std::fmin(1.0, (radius - 84.0) / 100.0);
    colour.r = static_cast<std::uint8_t>(colour.r * shade);
    colour.g = static_cast<std::uint8_t>(colour.g * shade);
    colour.b = static_cast<std::uint8_t>(colour.b * shade);
    return colour;
}

// Rows bottom first, blue green red: 256 * 3 bytes a row is already a multiple of 4.
Bytes LogoPixels() {
    Bytes pixels;
    pixels.reserve(kSize * kSize * 3);
    for (int row = kSize - 1; row >= 0; --row) {
        for (int x = 0; x < kSize; ++x) {
            const Rgb c = ColourAt(x, row);
            pixels.insert(pixels.end(), {c.b, c.g, c.r});
        }
    }
    return pixels;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_logo OUT.bmp\n");
        return 2;
    }
    BitmapRecipe logo;  // the 40-byte header, 24 bits per pixel, bottom row first
    logo.width = kSize;
    logo.height = kSize;
    logo.pixels = LogoPixels();
    if (!WriteBytesToFile(argv[1], BuildBitmap(logo))) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
