// Writes a 24-bit BMP of one colour, any size: the browser cases' pictures wider than a
// graphics card's largest texture, which ImageMagick's resource limits here refuse to make.
//
// Usage: bmp_fill WIDTH HEIGHT RRGGBB OUT.bmp
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bmp/bmp_writer.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: bmp_fill WIDTH HEIGHT RRGGBB OUT.bmp\n");
        return 2;
    }
    const long width = std::strtol(argv[1], nullptr, 10);
    const long height = std::strtol(argv[2], nullptr, 10);
    char* end = nullptr;
    const unsigned long rgb = std::strtoul(argv[3], &end, 16);
    if (width < 1 || height < 1 || width > 1 << 20 || height > 1 << 20 || *end != '\0' || rgb > 0xffffff) {
        std::fprintf(stderr, "bmp_fill: WIDTH and HEIGHT from 1 to 1048576, RRGGBB six hex digits\n");
        return 2;
    }
    Bytes row;
    for (long x = 0; x < width; ++x) {
        row.push_back(static_cast<std::uint8_t>(rgb));
        row.push_back(static_cast<std::uint8_t>(rgb >> 8));
        row.push_back(static_cast<std::uint8_t>(rgb >> 16));
    }
    BitmapRecipe recipe;
    recipe.width = static_cast<std::int32_t>(width);
    recipe.height = static_cast<std::int32_t>(height);
    recipe.pixels = PadRows(std::vector<Bytes>(static_cast<std::size_t>(height), row));
    if (!WriteBytesToFile(argv[4], BuildBitmap(recipe))) {
        std::perror(argv[4]);
        return 1;
    }
    return 0;
}
