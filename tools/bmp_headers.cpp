// Writes only the headers of a picture (and, at 8 bits per pixel, a grey colour table of 256
// entries): the fault cases extend the file with holes to make a huge logo that costs no disk.
//
// Usage: bmp_headers WIDTH HEIGHT BITS OUT.bmp
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bmp/bmp_writer.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: bmp_headers WIDTH HEIGHT BITS OUT.bmp\n");
        return 2;
    }
    BitmapRecipe recipe;
    recipe.width = std::atoi(argv[1]);
    recipe.height = std::atoi(argv[2]);
    recipe.bitCount = static_cast<std::uint16_t>(std::atoi(argv[3]));
    if (recipe.bitCount == 8) {
        std::vector<std::uint32_t> greys;
        for (std::uint32_t level = 0; level < 256; ++level) {
            greys.push_back(level * 0x010101);
        }
        recipe.colourTable = ColourEntries(greys);
        recipe.coloursUsed = 256;
    }
    if (!WriteBytesToFile(argv[4], BuildBitmap(recipe))) {
        std::perror(argv[4]);
        return 1;
    }
    return 0;
}
