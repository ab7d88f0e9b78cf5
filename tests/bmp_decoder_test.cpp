// The bitmap decoder: the public test pictures, small pictures built in code for every encoding,
// and hostile headers, each of which must end in one of the four failures. Every decode reads
// from a block of exactly the input's size and is checked against the reference decoder, with
// the decoder's vector paths on and off.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bmp/bmp_decoder.h"
#include "bmp/bmp_simd.h"
#include "bmp/bmp_writer.h"
#include "tests/support/bmp_oracle.h"
#include "tests/support/exact_bytes.h"

// Failures by name in test output.
void PrintTo(BmpFailure failure, std::ostream* out) {
    *out << BmpFailureName(failure);
}

namespace {

struct Decoded {
    BmpFailure failure = BmpFailure::None;
    std::int32_t width = 0;
    std::int32_t height = 0;
    Bytes rgb;  // bottom row first
};

// Decodes from an exactly sized copy, and checks the result against the reference decoder.
Decoded Decode(const ExactBytes& bytes) {
    const OracleReport report = CheckAgainstReference(bytes.data(), bytes.size());
    EXPECT_EQ(report.problem, "");
    Decoded decoded;
    decoded.failure = report.failure;
    if (report.image != nullptr) {
        decoded.width = report.image->width;
        decoded.height = report.image->height;
        const auto size = static_cast<std::size_t>(decoded.width) * static_cast<std::size_t>(decoded.height) * 3;
        decoded.rgb.assign(report.image->pixels, report.image->pixels + size);
    }
    return decoded;
}

Decoded Decode(const Bytes& bytes) {
    return Decode(ExactBytes(bytes));
}

// Pixels as the decoder hands them out, from 0xRRGGBB values.
Bytes Rgb(const std::vector<std::uint32_t>& colours) {
    Bytes out;
    for (const std::uint32_t colour : colours) {
        out.push_back(static_cast<std::uint8_t>(colour >> 16));
        out.push_back(static_cast<std::uint8_t>(colour >> 8));
        out.push_back(static_cast<std::uint8_t>(colour));
    }
    return out;
}

constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kRed = 0xff0000;
constexpr std::uint32_t kGreen = 0x00ff00;
constexpr std::uint32_t kBlue = 0x0000ff;
constexpr std::uint32_t kWhite = 0xffffff;

constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;

// ---------------------------------------------------------------------------------------------
// The public test pictures: nearly all show one picture, rgb24.bmp, in another encoding.

std::filesystem::path SuiteDir() {
    if (const char* overridden = std::getenv("HELVANE_BMPSUITE_DIR")) {
        return overridden;
    }
    return HELVANE_BMPSUITE_DIR;
}

// The suite lies beside the repository, not in it: a clone on its own skips these cases.
class BmpSuite : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::is_directory(SuiteDir())) {
            GTEST_SKIP() << "no test pictures at " << SuiteDir().string() << " (a clone on its own)";
        }
    }
};

Decoded DecodeSuiteFile(const std::string& name) {
    const std::optional<ExactBytes> bytes = ReadFileExactly(SuiteDir() / name);
    EXPECT_TRUE(bytes.has_value() && bytes->size() != 0) << "cannot read " << (SuiteDir() / name).string();
    return bytes ? Decode(*bytes) : Decoded{BmpFailure::CannotOpen, 0, 0, {}};
}

enum class Expect {
    Same,           // identical pixels to the reference
    Near,           // every channel within `tolerance` (16-bit colour)
    TopLeftCrop,    // identical to the top-left corner of the reference
    Blocks,         // dithered: 8 x 8 block averages within `tolerance`, scaled to the reference size
    GreyBlocks,     // as Blocks, against the reference's grey levels
    BlueGreen,      // the reference's black and white pixels as blue-ish and green-ish
    Fails,          // refused with `failure`
};

struct SuiteCase {
    const char* file;
    Expect expect;
    const char* reference;
    int tolerance;
    BmpFailure failure;
};

const SuiteCase kSuite[] = {
    {"rgb24.bmp", Expect::Same, "rgb24.bmp", 0, BmpFailure::None},
    {"rgb24pal.bmp", Expect::Same, "rgb24.bmp", 0, BmpFailure::None},  // its colour table is unused
    {"rgb32.bmp", Expect::Same, "rgb24.bmp", 0, BmpFailure::None},
    {"rgb32bf.bmp", Expect::Same, "rgb24.bmp", 0, BmpFailure::None},  // unusual masks
    {"rgb32bfdef.bmp", Expect::Same, "rgb24.bmp", 0, BmpFailure::None},
    {"rgb16.bmp", Expect::Near, "rgb24.bmp", 8, BmpFailure::None},  // 5 bits per channel
    {"rgb16bfdef.bmp", Expect::Near, "rgb24.bmp", 8, BmpFailure::None},
    {"rgb16-565.bmp", Expect::Near, "rgb24.bmp", 8, BmpFailure::None},
    {"rgb16-565pal.bmp", Expect::Near, "rgb24.bmp", 8, BmpFailure::None},  // masks and an unused table
    // 252 dithered colours; the other 8-bit encodings of the same picture must agree exactly.
    {"pal8.bmp", Expect::Blocks, "rgb24.bmp", 10, BmpFailure::None},
    {"pal8-0.bmp", Expect::Same, "pal8.bmp", 0, BmpFailure::None},
    {"pal8os2.bmp", Expect::Same, "pal8.bmp", 0, BmpFailure::None},
    {"pal8rle.bmp", Expect::Same, "pal8.bmp", 0, BmpFailure::None},
    {"pal8w124.bmp", Expect::TopLeftCrop, "pal8.bmp", 0, BmpFailure::None},
    {"pal8w125.bmp", Expect::TopLeftCrop, "pal8.bmp", 0, BmpFailure::None},
    {"pal8w126.bmp", Expect::TopLeftCrop, "pal8.bmp", 0, BmpFailure::None},
    {"pal8nonsquare.bmp", Expect::Blocks, "rgb24.bmp", 24, BmpFailure::None},  // half the height
    {"pal8gs.bmp", Expect::GreyBlocks, "rgb24.bmp", 60, BmpFailure::None},
    // 12 dithered colours: far from the original, but RLE4 must match the plain encoding.
    {"pal4.bmp", Expect::Blocks, "rgb24.bmp", 80, BmpFailure::None},
    {"pal4rle.bmp", Expect::Same, "pal4.bmp", 0, BmpFailure::None},
    {"pal4gs.bmp", Expect::GreyBlocks, "rgb24.bmp", 60, BmpFailure::None},
    // Two colours: black and white (either palette order), or blue and green.
    {"pal1.bmp", Expect::GreyBlocks, "rgb24.bmp", 80, BmpFailure::None},
    {"pal1wb.bmp", Expect::Same, "pal1.bmp", 0, BmpFailure::None},
    {"pal1bg.bmp", Expect::BlueGreen, "pal1.bmp", 0, BmpFailure::None},
    {"pal8v4.bmp", Expect::Fails, nullptr, 0, BmpFailure::UnknownFormat},
    {"pal8v5.bmp", Expect::Fails, nullptr, 0, BmpFailure::UnknownFormat},
    {"pal8topdown.bmp", Expect::Fails, nullptr, 0, BmpFailure::ConversionError},
};

int Channel(const Decoded& picture, std::size_t x, std::size_t y, std::size_t c) {
    return picture.rgb[(y * static_cast<std::size_t>(picture.width) + x) * 3 + c];
}

double Grey(const Decoded& picture, std::size_t x, std::size_t y) {
    return 0.299 * Channel(picture, x, y, 0) + 0.587 * Channel(picture, x, y, 1) + 0.114 * Channel(picture, x, y, 2);
}

// Averages of blockWidth x blockHeight blocks, channel by channel (or grey, three times).
std::vector<double> BlockAverages(const Decoded& picture, std::size_t blockWidth, std::size_t blockHeight, bool grey) {
    const auto width = static_cast<std::size_t>(picture.width);
    const auto height = static_cast<std::size_t>(picture.height);
    std::vector<double> averages;
    for (std::size_t top = 0; top + blockHeight <= height; top += blockHeight) {
        for (std::size_t left = 0; left + blockWidth <= width; left += blockWidth) {
            for (std::size_t c = 0; c < 3; ++c) {
                double sum = 0;
                for (std::size_t y = top; y < top + blockHeight; ++y) {
                    for (std::size_t x = left; x < left + blockWidth; ++x) {
                        sum += grey ? Grey(picture, x, y) : Channel(picture, x, y, c);
                    }
                }
                averages.push_back(sum / static_cast<double>(blockWidth * blockHeight));
            }
        }
    }
    return averages;
}

void ExpectSimilarBlocks(const Decoded& picture, const Decoded& reference, int tolerance, bool grey) {
    constexpr std::size_t kBlock = 8;
    const auto scaleX = static_cast<std::size_t>(reference.width / picture.width);
    const auto scaleY = static_cast<std::size_t>(reference.height / picture.height);
    const std::vector<double> got = BlockAverages(picture, kBlock, kBlock, false);
    const std::vector<double> want = BlockAverages(reference, kBlock * scaleX, kBlock * scaleY, grey);
    ASSERT_EQ(got.size(), want.size());
    double worst = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        worst = std::max(worst, std::abs(got[i] - want[i]));
    }
    EXPECT_LE(worst, tolerance);
}

void ExpectNear(const Decoded& picture, const Decoded& reference, int tolerance) {
    ASSERT_EQ(picture.rgb.size(), reference.rgb.size());
    int worst = 0;
    for (std::size_t i = 0; i < picture.rgb.size(); ++i) {
        worst = std::max(worst, std::abs(picture.rgb[i] - reference.rgb[i]));
    }
    EXPECT_LE(worst, tolerance);
}

void ExpectTopLeftCrop(const Decoded& picture, const Decoded& reference) {
    ASSERT_LE(picture.width, reference.width);
    ASSERT_LE(picture.height, reference.height);
    const auto rowBytes = static_cast<std::size_t>(picture.width) * 3;
    const auto skippedRows = static_cast<std::size_t>(reference.height - picture.height);
    for (std::size_t y = 0; y < static_cast<std::size_t>(picture.height); ++y) {
        const auto* got = picture.rgb.data() + y * rowBytes;
        const auto* want = reference.rgb.data() + (y + skippedRows) * static_cast<std::size_t>(reference.width) * 3;
        ASSERT_TRUE(std::equal(got, got + rowBytes, want)) << "row " << y << " from the bottom";
    }
}

void ExpectBlueGreen(const Decoded& picture, const Decoded& blackAndWhite) {
    ASSERT_EQ(picture.rgb.size(), blackAndWhite.rgb.size());
    const Bytes blueish = Rgb({0x4040ff});
    const Bytes greenish = Rgb({0x40ff40});
    for (std::size_t i = 0; i < picture.rgb.size(); i += 3) {
        const Bytes& want = blackAndWhite.rgb[i] == 0 ? blueish : greenish;
        ASSERT_TRUE(std::equal(want.begin(), want.end(), picture.rgb.begin() + static_cast<std::ptrdiff_t>(i)))
            << "pixel " << i / 3;
    }
}

TEST_F(BmpSuite, EveryPictureDecodesLikeItsReference) {
    for (const SuiteCase& test : kSuite) {
        SCOPED_TRACE(test.file);
        const Decoded picture = DecodeSuiteFile(test.file);
        ASSERT_EQ(picture.failure, test.failure);
        if (test.expect == Expect::Fails) {
            continue;
        }
        const Decoded reference = DecodeSuiteFile(test.reference);
        ASSERT_EQ(reference.failure, BmpFailure::None);
        switch (test.expect) {
        case Expect::Same:
            EXPECT_EQ(picture.width, reference.width);
            EXPECT_EQ(picture.height, reference.height);
            EXPECT_TRUE(picture.rgb == reference.rgb);
            break;
        case Expect::Near:
            ExpectNear(picture, reference, test.tolerance);
            break;
        case Expect::TopLeftCrop:
            ExpectTopLeftCrop(picture, reference);
            break;
        case Expect::Blocks:
        case Expect::GreyBlocks:
            ExpectSimilarBlocks(picture, reference, test.tolerance, test.expect == Expect::GreyBlocks);
            break;
        case Expect::BlueGreen:
            ExpectBlueGreen(picture, reference);
            break;
        case Expect::Fails:
            break;
        }
    }
}

TEST_F(BmpSuite, EveryPictureHasAnExpectation) {
    std::set<std::string> listed;
    for (const SuiteCase& test : kSuite) {
        listed.insert(test.file);
    }
    std::size_t pictures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SuiteDir())) {
        if (entry.path().extension() == ".bmp") {
            ++pictures;
            EXPECT_EQ(listed.count(entry.path().filename().string()), 1u) << entry.path().filename().string();
        }
    }
    EXPECT_EQ(pictures, listed.size());
}

// ---------------------------------------------------------------------------------------------
// Small pictures built in code, one feature each, with the exact pixels they must give.

struct DecodeCase {
    const char* name;
    Bytes file;
    std::int32_t width;
    std::int32_t height;
    Bytes rgb;
};

BitmapRecipe Rgb24(std::int32_t width, std::int32_t height, Bytes pixels) {
    BitmapRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.pixels = std::move(pixels);
    return recipe;
}

BitmapRecipe Indexed(std::uint16_t bits, std::int32_t width, std::int32_t height, const std::vector<std::uint32_t>& table,
                   Bytes pixels) {
    BitmapRecipe recipe;
    recipe.bitCount = bits;
    recipe.width = width;
    recipe.height = height;
    recipe.coloursUsed = static_cast<std::uint32_t>(table.size());
    recipe.colourTable = ColourEntries(table);
    recipe.pixels = std::move(pixels);
    return recipe;
}

BitmapRecipe Rle(std::uint32_t compression, std::int32_t width, std::int32_t height, Bytes stream) {
    BitmapRecipe recipe =
        Indexed(compression == kRle8 ? 8 : 4, width, height, {kBlack, kRed, kGreen, kBlue}, std::move(stream));
    recipe.compression = compression;
    return recipe;
}

BitmapRecipe Direct(std::uint16_t bits, std::vector<std::uint32_t> masks, std::int32_t width, Bytes pixels) {
    BitmapRecipe recipe = Rgb24(width, 1, std::move(pixels));
    recipe.bitCount = bits;
    recipe.compression = masks.empty() ? 0 : kBitFields;
    recipe.masks = std::move(masks);
    return recipe;
}

BitmapRecipe Bare(BitmapRecipe recipe) {
    recipe.fileHeader = false;
    return recipe;
}

BitmapRecipe Core(BitmapRecipe recipe, std::size_t tableEntries) {
    recipe.headerSize = 12;
    recipe.coloursUsed = 0;
    std::vector<std::uint32_t> table;
    for (std::size_t i = 0; i < tableEntries; ++i) {
        table.push_back(static_cast<std::uint32_t>(i * 0x010203));
    }
    recipe.colourTable = ColourEntries(table, 3);
    return recipe;
}

// 300 entries announced for an 8-bit picture: entry i is (i, 255 - i, 7) up to 255.
BitmapRecipe ManyColours() {
    std::vector<std::uint32_t> table;
    for (std::uint32_t i = 0; i < 300; ++i) {
        table.push_back((i & 0xff) << 16 | (255 - (i & 0xff)) << 8 | 7);
    }
    return Bare(Indexed(8, 2, 1, table, {0, 255, 0, 0}));
}

// The colour table runs into the end of the file: one entry, (0, 0, 1), is present.
BitmapRecipe CutColourTable() {
    BitmapRecipe recipe = Indexed(8, 2, 1, {}, {1, 0, 0, 0});
    recipe.pixelOffset = 54;
    return recipe;
}

std::vector<DecodeCase> DecodeCases() {
    return {
        {"24-bit, padded rows", BuildBitmap(Rgb24(2, 2, PadRows({{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}}))),
         2, 2, Rgb({kRed, kGreen, kBlue, kWhite})},
        {"24-bit, one pixel wide", BuildBitmap(Rgb24(1, 3, PadRows({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}))), 1, 3,
         Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7}},
        {"24-bit, last row without padding", BuildBitmap(Rgb24(1, 2, {1, 2, 3, 0, 4, 5, 6})), 1, 2,
         Bytes{3, 2, 1, 6, 5, 4}},
        {"24-bit, bare", BuildBitmap(Bare(Rgb24(2, 1, {10, 20, 30, 40, 50, 60, 0, 0}))), 2, 1,
         Bytes{30, 20, 10, 60, 50, 40}},
        {"24-bit, core header", BuildBitmap(Core(Rgb24(2, 1, {10, 20, 30, 40, 50, 60, 0, 0}), 0)), 2, 1,
         Bytes{30, 20, 10, 60, 50, 40}},
        {"1-bit, leftmost pixel in the high bit",
         BuildBitmap(Indexed(1, 9, 2, {kBlack, kWhite}, PadRows({{0xa0, 0x80}, {0x7f, 0x00}}))), 9, 2,
         Rgb({kWhite, kBlack, kWhite, kBlack, kBlack, kBlack, kBlack, kBlack, kWhite,  //
              kBlack, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kBlack})},
        {"1-bit, index past a one-entry table is black", BuildBitmap(Indexed(1, 2, 1, {kRed}, {0x40, 0, 0, 0})), 2, 1,
         Rgb({kRed, kBlack})},
        {"1-bit, core header, bare", BuildBitmap(Bare(Core(Indexed(1, 2, 1, {}, {0x80, 0, 0, 0}), 2))), 2, 1,
         Rgb({0x010203, 0x000000})},
        {"4-bit, high nibble first, index past the table is black",
         BuildBitmap(Indexed(4, 3, 1, {kRed, kGreen}, {0x01, 0x50, 0, 0})), 3, 1, Rgb({kRed, kGreen, kBlack})},
        {"8-bit, core header, 3-byte entries", BuildBitmap(Core(Indexed(8, 2, 1, {}, {2, 1, 0, 0}), 256)), 2, 1,
         Rgb({0x020406, 0x010203})},
        {"8-bit, bare, 300 colours announced", BuildBitmap(ManyColours()), 2, 1, Rgb({0x00ff07, 0xff0007})},
        {"8-bit, colour table cut by the end of the file", BuildBitmap(CutColourTable()), 2, 1,
         Rgb({kBlack, 0x000001})},
        {"16-bit, 5-5-5 without masks, top bit ignored",
         BuildBitmap(Direct(16, {}, 3, Words16({0x7c00, 0x03e0, 0x801f, 0}))), 3, 1, Rgb({kRed, kGreen, kBlue})},
        {"16-bit, 5-6-5 masks",
         BuildBitmap(Direct(16, {0xf800, 0x07e0, 0x001f}, 4, Words16({0xf800, 0x07e0, 0x001f, 0xffff}))), 4, 1,
         Rgb({kRed, kGreen, kBlue, kWhite})},
        {"16-bit, masks, bare", BuildBitmap(Bare(Direct(16, {0xf800, 0x07e0, 0x001f}, 2, Words16({0x001f, 0xf800})))),
         2, 1, Rgb({kBlue, kRed})},
        {"32-bit, blue, green, red, unused", BuildBitmap(Direct(32, {}, 2, Words32({0xaa112233, 0x00ffffff}))), 2, 1,
         Rgb({0x112233, kWhite})},
        {"32-bit, 10-bit masks keep their top 8 bits",
         BuildBitmap(Direct(32, {0x3ff00000, 0x000ffc00, 0x000003ff}, 1, Words32({0x3ff800ff}))), 1, 1,
         Rgb({0xff803f})},
        {"32-bit, 4-bit and empty masks, other bits ignored",
         BuildBitmap(Direct(32, {0x0000000f, 0, 0xf0000000}, 2, Words32({0xf000000f, 0x0ffffff0}))), 2, 1,
         Rgb({0xff00ff, kBlack})},
        // RLE8: 3 x red, end of line, literal (green, blue, red) with a pad byte, end of bitmap.
        {"RLE8, runs, literal and end of line",
         BuildBitmap(Rle(kRle8, 4, 2, {3, 1, 0, 0, 0, 3, 2, 3, 1, 0, 0, 1})), 4, 2,
         Rgb({kRed, kRed, kRed, kBlack, kGreen, kBlue, kRed, kBlack})},
        {"RLE8, a move leaves pixels black", BuildBitmap(Rle(kRle8, 3, 2, {1, 1, 0, 2, 1, 1, 1, 2, 0, 1})), 3, 2,
         Rgb({kRed, kBlack, kBlack, kBlack, kBlack, kGreen})},
        {"RLE8, runs and literals past the row are clipped",
         BuildBitmap(Rle(kRle8, 2, 2, {5, 1, 1, 2, 0, 0, 0, 4, 2, 3, 1, 1, 0, 1})), 2, 2,
         Rgb({kRed, kRed, kGreen, kBlue})},
        {"RLE8, moves past the row and the picture",
         BuildBitmap(Rle(kRle8, 2, 2, {0, 2, 9, 0, 1, 1, 0, 0, 1, 2, 0, 2, 0, 5, 2, 3})), 2, 2,
         Rgb({kBlack, kBlack, kGreen, kBlack})},
        {"RLE8, no end of bitmap: the rest stays black", BuildBitmap(Rle(kRle8, 2, 2, {2, 1})), 2, 2,
         Rgb({kRed, kRed, kBlack, kBlack})},
        {"RLE8, literal cut by the end of the data", BuildBitmap(Rle(kRle8, 4, 1, {0, 4, 1, 2})), 4, 1,
         Rgb({kRed, kGreen, kBlack, kBlack})},
        {"RLE8, index past the table is black", BuildBitmap(Rle(kRle8, 3, 1, {1, 1, 1, 200, 1, 1, 0, 1})), 3, 1,
         Rgb({kRed, kBlack, kRed})},
        // RLE4: a literal of 5 (3 bytes and a pad), a run of 1; then a run of 3 alternating.
        {"RLE4, alternating runs and padded literals",
         BuildBitmap(Rle(kRle4, 6, 2, {0, 5, 0x12, 0x31, 0x20, 0, 1, 0x30, 0, 0, 3, 0x12, 0, 1})), 6, 2,
         Rgb({kRed, kGreen, kBlue, kRed, kGreen, kBlue, kRed, kGreen, kRed, kBlack, kBlack, kBlack})},
        {"RLE4, literal cut by the end of the data", BuildBitmap(Rle(kRle4, 4, 1, {0, 4, 0x23})), 4, 1,
         Rgb({kGreen, kBlue, kBlack, kBlack})},
    };
}

TEST(BmpDecoder, DecodesEveryEncodingExactly) {
    for (const DecodeCase& test : DecodeCases()) {
        SCOPED_TRACE(test.name);
        const Decoded picture = Decode(test.file);
        ASSERT_EQ(picture.failure, BmpFailure::None);
        EXPECT_EQ(picture.width, test.width);
        EXPECT_EQ(picture.height, test.height);
        EXPECT_EQ(picture.rgb, test.rgb);
    }
}

// Pictures made from a fixed pseudo-random sequence, so every run sees the same bytes. The
// reference decoder is their expectation (Decode checks every result against it).
class ByteSequence {
public:
    std::uint8_t Next() {
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(state_ >> 16);
    }

    Bytes Take(std::size_t count) {
        Bytes bytes(count);
        for (std::uint8_t& byte : bytes) {
            byte = Next();
        }
        return bytes;
    }

private:
    std::uint32_t state_ = 12345;
};

// Every row width up to a few vector steps, in every uncompressed encoding: the fast paths
// (vector shuffles, byte tables, wide stores) hand over to plain loops at different widths.
// The last row carries no padding, so a read past the end of a row is a read past the input.
TEST(BmpDecoder, EveryRowWidthMatchesTheReference) {
    // Said in the log, so a run on a machine without the vector paths is seen to test less.
    std::cout << (BmpSimdAvailable() ? "vector paths available: decoded with them and without\n"
                                     : "no vector paths on this build or processor: plain loops only\n");
    struct Encoding {
        std::uint16_t bits;
        std::vector<std::uint32_t> masks;
    };
    const Encoding encodings[] = {{1, {}},  {4, {}},  {8, {}}, {16, {}}, {16, {0xf800, 0x07e0, 0x001f}},
                                  {24, {}}, {32, {}}, {32, {0x000ffc00, 0x3ff00000, 0x0000000f}}};
    ByteSequence random;
    for (const Encoding& encoding : encodings) {
        for (std::int32_t width = 1; width <= 40; ++width) {
            SCOPED_TRACE(std::to_string(encoding.bits) + " bits, " + std::to_string(encoding.masks.size()) +
                         " masks, width " + std::to_string(width));
            constexpr std::int32_t kHeight = 3;
            const std::size_t rowBytes = (static_cast<std::size_t>(width) * encoding.bits + 7) / 8;
            const std::size_t stride = (rowBytes + 3) / 4 * 4;
            BitmapRecipe recipe = Direct(encoding.bits, encoding.masks, width, random.Take(stride * 2 + rowBytes));
            recipe.height = kHeight;
            if (encoding.bits <= 8) {
                // One entry short of a full table, so the highest index paints black.
                const std::size_t entries = (std::size_t{1} << encoding.bits) - 1;
                recipe.colourTable = random.Take(entries * 4);
                recipe.coloursUsed = static_cast<std::uint32_t>(entries);
            }
            EXPECT_EQ(Decode(BuildBitmap(recipe)).failure, BmpFailure::None);
        }
    }
}

// Run-length streams of random bytes: escapes, moves, clipping and early ends in every mix.
TEST(BmpDecoder, RandomRunLengthStreamsMatchTheReference) {
    ByteSequence random;
    for (const std::uint32_t compression : {kRle8, kRle4}) {
        for (int i = 0; i < 400; ++i) {
            SCOPED_TRACE((compression == kRle8 ? "RLE8 stream " : "RLE4 stream ") + std::to_string(i));
            Bytes stream = random.Take(random.Next() % 48);
            for (std::size_t at = 0; at < stream.size(); at += 2) {
                // Mostly small counts and escapes, so that runs end inside a 7 x 5 picture.
                if (random.Next() % 2 == 0) {
                    stream[at] %= 4;
                }
                if (at + 1 < stream.size() && random.Next() % 2 == 0) {
                    stream[at + 1] %= 8;
                }
            }
            EXPECT_EQ(Decode(BuildBitmap(Rle(compression, 7, 5, stream))).failure, BmpFailure::None);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Inputs that cannot be decoded: each gets its failure, never a crash or a read outside it.

struct FailureCase {
    const char* name;
    Bytes file;
    BmpFailure failure;
};

BitmapRecipe Valid() {
    return Rgb24(2, 2, PadRows({{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}}));
}

template <typename Change>
Bytes Changed(BitmapRecipe recipe, Change change) {
    change(recipe);
    return BuildBitmap(recipe);
}

template <typename Change>
Bytes ValidWith(Change change) {
    return Changed(Valid(), change);
}

Bytes Truncated(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// A header announcing a huge picture, with almost no pixel data behind it.
Bytes Huge(std::uint32_t headerSize, std::int32_t width, std::int32_t height, std::uint32_t compression = 0) {
    BitmapRecipe recipe = Valid();
    recipe.headerSize = headerSize;
    recipe.width = width;
    recipe.height = height;
    if (compression != 0) {
        recipe = Rle(compression, width, height, {0, 1});
    }
    return BuildBitmap(recipe);
}

std::vector<FailureCase> FailureCases() {
    using F = BmpFailure;
    const Bytes valid = BuildBitmap(Valid());
    return {
        {"empty", {}, F::CannotOpen},
        {"one byte", {'B'}, F::UnknownFormat},
        {"three bytes", {40, 0, 0}, F::UnknownFormat},
        {"'BM' too short for a header size", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0}, F::UnknownFormat},
        {"text", {'h', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}, F::UnknownFormat},
        {"108-byte header", ValidWith([](BitmapRecipe& s) { s.headerSize = 108; }), F::UnknownFormat},
        {"124-byte header", ValidWith([](BitmapRecipe& s) { s.headerSize = 124; }), F::UnknownFormat},
        {"64-byte header", ValidWith([](BitmapRecipe& s) { s.headerSize = 64; }), F::UnknownFormat},
        {"bare, header size 0", Bytes(44, 0), F::UnknownFormat},
        {"40-byte header cut short", Truncated(valid, 14 + 30), F::ConversionError},
        {"core header cut short", Truncated(BuildBitmap(Bare(Core(Valid(), 0))), 8), F::ConversionError},
        {"width 0", ValidWith([](BitmapRecipe& s) { s.width = 0; }), F::ConversionError},
        {"negative width", ValidWith([](BitmapRecipe& s) { s.width = -2; }), F::ConversionError},
        {"height 0", ValidWith([](BitmapRecipe& s) { s.height = 0; }), F::ConversionError},
        {"top-down", ValidWith([](BitmapRecipe& s) { s.height = -2; }), F::ConversionError},
        {"planes 0", ValidWith([](BitmapRecipe& s) { s.planes = 0; }), F::ConversionError},
        {"planes 2", ValidWith([](BitmapRecipe& s) { s.planes = 2; }), F::ConversionError},
        {"core, width 0", BuildBitmap(Core(Rgb24(0, 1, {0, 0, 0, 0}), 0)), F::ConversionError},
        {"core, height 0", BuildBitmap(Core(Rgb24(1, 0, {0, 0, 0, 0}), 0)), F::ConversionError},
        {"2 bits per pixel", ValidWith([](BitmapRecipe& s) { s.bitCount = 2; }), F::ConversionError},
        {"0 bits per pixel", ValidWith([](BitmapRecipe& s) { s.bitCount = 0; }), F::ConversionError},
        {"64 bits per pixel", ValidWith([](BitmapRecipe& s) { s.bitCount = 64; }), F::ConversionError},
        {"core, 16 bits per pixel", BuildBitmap(Core(Direct(16, {}, 2, {0, 0, 0, 0}), 0)), F::ConversionError},
        {"core, 32 bits per pixel", BuildBitmap(Core(Direct(32, {}, 1, {0, 0, 0, 0}), 0)), F::ConversionError},
        {"RLE8 at 4 bits", Changed(Rle(kRle4, 2, 1, {0, 1}), [](BitmapRecipe& s) { s.compression = kRle8; }),
         F::ConversionError},
        {"RLE4 at 8 bits", Changed(Rle(kRle8, 2, 1, {0, 1}), [](BitmapRecipe& s) { s.compression = kRle4; }),
         F::ConversionError},
        {"RLE8 at 24 bits", ValidWith([](BitmapRecipe& s) { s.compression = kRle8; }), F::ConversionError},
        {"bit fields at 24 bits",
         ValidWith([](BitmapRecipe& s) {
             s.compression = kBitFields;
             s.masks = {0xff0000, 0xff00, 0xff};
         }),
         F::ConversionError},
        {"compression 4", ValidWith([](BitmapRecipe& s) { s.compression = 4; }), F::ConversionError},
        {"compression 5", ValidWith([](BitmapRecipe& s) { s.compression = 5; }), F::ConversionError},
        {"bit-field masks missing",
         Changed(Bare(Direct(16, {}, 1, {})), [](BitmapRecipe& s) { s.compression = kBitFields; }), F::ConversionError},
        {"pixel offset past the end",
         ValidWith([](BitmapRecipe& s) { s.pixelOffset = static_cast<std::uint32_t>(54 + s.pixels.size() + 1); }),
         F::ConversionError},
        {"pixel offset far past the end", ValidWith([](BitmapRecipe& s) { s.pixelOffset = 0xffffffff; }),
         F::ConversionError},
        // The last row need not be padded, so 2 bytes less still decodes, and 3 bytes less cannot.
        {"pixel data one byte short", Truncated(valid, valid.size() - 3), F::ConversionError},
        {"bare, colour table past the end",
         Changed(Bare(Indexed(8, 1, 1, {kRed}, {0, 0, 0, 0})), [](BitmapRecipe& s) { s.coloursUsed = 0xffffffff; }),
         F::ConversionError},
        // Pictures too large for one block in a 32-bit process. The decoder must say so
        // before allocating anything; under AddressSanitizer a giant allocation would abort.
        {"width 0x7fffffff", Huge(40, 0x7fffffff, 1), F::OutOfMemory},
        {"width and height 0x7fffffff", Huge(40, 0x7fffffff, 0x7fffffff), F::OutOfMemory},
        {"core, 65535 x 65535", Huge(12, 65535, 65535), F::OutOfMemory},
        {"RLE8, 65535 x 65535", Huge(40, 65535, 65535, kRle8), F::OutOfMemory},
        {"just over 2 GiB of pixels", Huge(40, 32768, 21846), F::OutOfMemory},
        // Just under the limit: it is the missing pixel data that refuses this one.
        {"just under 2 GiB of pixels, no data", Huge(40, 32768, 21845), F::ConversionError},
    };
}

TEST(BmpDecoder, RefusesBrokenInputWithTheRightFailure) {
    for (const FailureCase& test : FailureCases()) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(Decode(test.file).failure, test.failure);
    }
}

TEST(BmpDecoder, NullDataIsUnreadable) {
    const BmpDecodeResult result = DecodeBmp(nullptr, 0);
    EXPECT_EQ(result.image, nullptr);
    EXPECT_EQ(result.failure, BmpFailure::CannotOpen);
}

TEST(BmpDecoder, EachFailureHasItsMessage) {
    EXPECT_EQ(BmpFailureMessage(BmpFailure::CannotOpen, "logo.bmp"), "Failed to open DIB file logo.bmp.\n");
    // The path is data, not a format.
    EXPECT_EQ(BmpFailureMessage(BmpFailure::CannotOpen, "dir/%s%n%d.bmp"), "Failed to open DIB file dir/%s%n%d.bmp.\n");
    EXPECT_EQ(BmpFailureMessage(BmpFailure::UnknownFormat, "logo.bmp"), "Unknown DIB file format.");
    EXPECT_EQ(BmpFailureMessage(BmpFailure::ConversionError, "logo.bmp"), "Image file conversion error.");
    EXPECT_EQ(BmpFailureMessage(BmpFailure::OutOfMemory, "logo.bmp"), "Out of memory.");
}

}  // namespace
