// The explanation of a refusal: for each kind of picture the program refuses, the real decoder's
// failure and what the user is told about it.
#include "bmp/bmp_explain.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bmp/bmp_writer.h"
#include "tests/support/exact_bytes.h"

namespace {

// Keeps the decoder's verdict next to the explanation built from it, so that one test can check
// that the two agree. `text` is `parts.Line()`, stored beside its parts so that the joined line
// can be compared with them.
struct Explained {
    BmpFailure failure;
    BmpReason reason;
    std::string text;  // the line bmpcheck prints
    RefusalExplanation parts;
};

// Decodes `file` as the program does, then explains the refusal as bmpcheck does.
// Decoded and explained from a block of exactly the file's size, so a read past its end shows.
Explained DecodeAndExplain(const Bytes& file, const std::string& path = "pic.bmp") {
    const ExactBytes exact(file);
    const BmpDecodeResult decoded = DecodeBmp(exact.data(), exact.size());
    // Freed whatever the outcome: the explanation below needs only the reason, the file's bytes,
    // its size and its path, never the decoded picture.
    FreeRgbImage(decoded.image);
    // The whole file is passed as the head here, so the span and the size agree.
    // LooksNoFurtherThanTheHead covers a head shorter than the file. The path matters only for the
    // fix command, which names it.
    const RefusalExplanation parts =
        ExplainRefusal(decoded.reason, std::span(exact.data(), exact.size()), exact.size(), path);
    return Explained{decoded.failure, decoded.reason, parts.Line(), parts};
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Takes its own copy, so the caller's bytes stay whole. The size must be below the file's:
// `resize` would otherwise append zeros and lengthen the file instead of cutting it.
Bytes Cut(Bytes file, std::size_t size) {
    file.resize(size);
    return file;
}

Bytes Bitmap24(std::int32_t width, std::int32_t height) {
    BitmapRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    // Each row of 3-byte pixels is rounded up to a multiple of 4 bytes, as BMP stores them: width
    // 1 gives (3 + 3) / 4 * 4 = 4 bytes, width 4 gives 12. The height's sign only tells the row
    // order, so the byte count uses its absolute value.
    recipe.pixels = Bytes(static_cast<std::size_t>((width * 3 + 3) / 4 * 4 * (height < 0 ? -height : height)), 0x80);
    return BuildBitmap(recipe);
}

// A picture of one pixel, its 3 bytes padded to a row of 4. Without the file header the data
// begins directly with the info header, whose size is then the first thing in it.
BitmapRecipe WithHeaderSize(std::uint32_t size, bool fileHeader = true) {
    BitmapRecipe recipe;
    recipe.headerSize = size;
    recipe.fileHeader = fileHeader;
    recipe.pixels = PadRows({Bytes(3, 0)});
    return recipe;
}

// The 16 zero bytes are filler: the cases made from this are refused for their depth, their
// compression or their missing masks, not for what the pixels hold.
BitmapRecipe WithDepth(std::uint16_t bits, std::uint32_t compression) {
    BitmapRecipe recipe;
    recipe.bitCount = bits;
    recipe.compression = compression;
    recipe.pixels = Bytes(16, 0);
    return recipe;
}

struct ExplainCase {
    const char* name;
    Bytes file;
    BmpFailure failure;  // what the decoder reports
    BmpReason reason;    // and which check refused the file
    const char* says;    // a part of the explanation that names the cause
    bool hasFix;         // whether a new file made by the fix command helps
};

// Each broken recipe starts from a small picture and spoils one thing, so that the expected reason
// can come from one check. A new case should do the same, or the order of the decoder's checks
// decides which reason it gets.
std::vector<ExplainCase> Cases() {
    BitmapRecipe topDown = WithHeaderSize(40);
    topDown.height = -1;
    BitmapRecipe noWidth = WithHeaderSize(40);
    noWidth.width = 0;
    BitmapRecipe twoPlanes = WithHeaderSize(40);
    twoPlanes.planes = 2;
    // The file is 54 bytes of headers and one 4-byte row, 58 in all, so a start at byte 1000 lies
    // past its end.
    BitmapRecipe farPixels = WithHeaderSize(40);
    farPixels.pixelOffset = 1000;
    // Compression 3 puts three 4-byte colour masks after the 54 bytes of headers, so 66 bytes are
    // needed. Clearing the pixels ends the file at 54, just where the masks should begin.
    BitmapRecipe noMasks = WithDepth(32, 3);
    noMasks.pixels.clear();
    // 40000 * 40000 * 3 is 4,800,000,000 bytes, which rounds to 4578 MiB. No pixels are stored,
    // which keeps the test small; the expected reason is still the picture's size, not the missing
    // pixels.
    BitmapRecipe huge = WithHeaderSize(40);
    huge.width = 40000;
    huge.height = 40000;
    huge.pixels.clear();

    // The sizes in the "cut short" texts add up from the format: 18 is the 14-byte file header and
    // the 4-byte header size, 54 is 14 + 40, and 102 is 54 + 4 rows of 12 bytes. Cut files,
    // impossible header values, plain text and an empty file expect no fix, since there is no
    // whole picture to convert.
    return {
        {"version 4 header", BuildBitmap(WithHeaderSize(108)), BmpFailure::UnknownFormat, BmpReason::UnknownHeaderSize,
         "a BMP with a version 4 header (108 bytes)", true},
        {"version 5 header", BuildBitmap(WithHeaderSize(124)), BmpFailure::UnknownFormat, BmpReason::UnknownHeaderSize,
         "a BMP with a version 5 header (124 bytes)", true},
        {"OS/2 header", BuildBitmap(WithHeaderSize(64)), BmpFailure::UnknownFormat, BmpReason::UnknownHeaderSize,
         "an OS/2 version 2 header", true},
        {"made-up header", BuildBitmap(WithHeaderSize(77)), BmpFailure::UnknownFormat, BmpReason::UnknownHeaderSize,
         "a header of 77 bytes, which no version of the format uses", true},
        {"bare version 5", BuildBitmap(WithHeaderSize(124, false)), BmpFailure::UnknownFormat, BmpReason::UnknownHeaderSize,
         
         "a BMP without its file header, with a version 5 header", true},
        {"PNG", Text("\x89PNG\r\n\x1a\n\0\0\0\rIHDR"), BmpFailure::UnknownFormat, BmpReason::UnknownHeaderSize,
         "it is a PNG picture, not a BMP",
         true},
        {"JPEG", Text("\xff\xd8\xff\xe0\0\x10JFIF"), BmpFailure::UnknownFormat, BmpReason::UnknownHeaderSize,
         "it is a JPEG picture, not a BMP", true},
        {"GIF", Text("GIF89a\x01\0\x01\0"), BmpFailure::UnknownFormat, BmpReason::UnknownHeaderSize,
         "it is a GIF picture", true},
        {"text", Text("This is not a picture.\nJust some text.\n"), BmpFailure::UnknownFormat, BmpReason::UnknownHeaderSize,
         
         "it is a text file, not a picture", false},
        {"other binary", Bytes{0, 1, 2, 3, 0xfe, 0xff, 7, 8}, BmpFailure::UnknownFormat, BmpReason::UnknownHeaderSize,
         "it is not a BMP picture",
         true},
        {"file header only", Cut(Bitmap24(1, 1), 10), BmpFailure::UnknownFormat, BmpReason::NoHeaderSize,
         "cut short: it has 10 bytes where its header needs 18", false},
        {"top-down rows", BuildBitmap(topDown), BmpFailure::ConversionError, BmpReason::TopDownRows,
         "its rows are stored top row first",
         true},
        {"no width", BuildBitmap(noWidth), BmpFailure::ConversionError, BmpReason::NoPixels,
         "a size of 0 x 1 pixels", false},
        {"two planes", BuildBitmap(twoPlanes), BmpFailure::ConversionError, BmpReason::PlanesNotOne,
         "it gives 2 colour planes", false},
        {"2 bits per pixel", BuildBitmap(WithDepth(2, 0)), BmpFailure::ConversionError, BmpReason::UnsupportedEncoding,
         "2 bits per pixel with no compression, which the program does not convert", true},
        {"JPEG inside", BuildBitmap(WithDepth(24, 4)), BmpFailure::ConversionError, BmpReason::UnsupportedEncoding,
         "24 bits per pixel with a JPEG inside the BMP", true},
        {"run-length of the wrong depth", BuildBitmap(WithDepth(4, 1)), BmpFailure::ConversionError, BmpReason::UnsupportedEncoding,
         
         "4 bits per pixel with 8-bit run-length compression", true},
        {"cut in the header", Cut(Bitmap24(1, 1), 30), BmpFailure::ConversionError, BmpReason::HeaderCutShort,
         "cut short: it has 30 bytes where its header needs 54", false},
        {"cut in the pixels", Cut(Bitmap24(4, 4), 92), BmpFailure::ConversionError, BmpReason::PixelsCutShort,
         "cut short: it has 92 bytes where its picture needs 102", false},
        {"pixels past the end", BuildBitmap(farPixels), BmpFailure::ConversionError, BmpReason::PixelsPastEnd,
         "its pixels should start at byte 1000, but the file has only 58 bytes", false},
        {"no colour masks", BuildBitmap(noMasks), BmpFailure::ConversionError, BmpReason::MasksCutShort,
         "cut short: it has 54 bytes where its colour masks need 66", false},
        {"too large", BuildBitmap(huge), BmpFailure::OutOfMemory, BmpReason::PictureTooLarge,
         "40000 x 40000 pixels, which needs 4578 MiB as 24-bit colour", true},
        {"empty", Bytes{}, BmpFailure::CannotOpen, BmpReason::FileEmpty, "the file is empty", false},
    };
}

TEST(BmpExplain, SaysWhyForEachKindOfRefusal) {
    for (const ExplainCase& test : Cases()) {
        // Puts the case's name in every failure below, which would otherwise not tell which row of
        // the table broke.
        SCOPED_TRACE(test.name);
        const Explained explained = DecodeAndExplain(test.file);
        EXPECT_EQ(explained.failure, test.failure);
        EXPECT_EQ(explained.reason, test.reason) << BmpReasonName(explained.reason);
        // The reason alone must lead back to the failure the decoder reported, so a reason filed
        // under the wrong kind fails here even when the row's own two values match.
        EXPECT_EQ(BmpReasonKind(explained.reason), explained.failure);
        EXPECT_NE(explained.text.find(test.says), std::string::npos) << explained.text;
        EXPECT_EQ(explained.text.find('\n'), std::string::npos) << "one line: " << explained.text;
        // The spaces around the phrase are part of the check: the fix follows the reason after one
        // space, and a plain name such as pic.bmp stays unquoted.
        const std::size_t fix = explained.text.find(" Fix: convert pic.bmp ");
        EXPECT_EQ(fix != std::string::npos, test.hasFix) << explained.text;
        if (fix != std::string::npos) {
            // "BMP3:logo.bmp" is 13 characters long, so a match at size - 13 means that the line
            // ends with the command's output file and nothing trails it.
            EXPECT_EQ(explained.text.find("BMP3:logo.bmp", fix), explained.text.size() - 13) << explained.text;
        }
        // The page shows the reason without the command: the parts are the line, apart.
        EXPECT_EQ(explained.parts.fix.empty(), !test.hasFix) << explained.parts.fix;
        // Guards the split itself: a `why` that already held the fix would show the command on the
        // page, and twice in the line.
        EXPECT_EQ(explained.parts.why.find("Fix:"), std::string::npos) << explained.parts.why;
        EXPECT_EQ(explained.text, test.hasFix ? explained.parts.why + " Fix: " + explained.parts.fix
                                              : explained.parts.why);
    }
}

TEST(BmpExplain, LooksNoFurtherThanTheHead) {
    // A picture cut in its pixels is explained from its first bytes and its size alone.
    const Bytes file = Bitmap24(200, 200);
    // The file must be longer than `kExplainHeadBytes`, or this span would reach past the vector.
    // At 200 x 200 it has 54 + 200 * 600 = 120054 bytes.
    const std::span<const std::uint8_t> head(file.data(), kExplainHeadBytes);
    // The size is given as one byte short while the head stays intact, so the text must say 120053
    // of 120054. The needed size can come only from the header's fields, the size present only
    // from the argument.
    const std::string text = ExplainRefusal(BmpReason::PixelsCutShort, head, file.size() - 1, "pic.bmp").Line();
    EXPECT_NE(text.find("it has " + std::to_string(file.size() - 1) + " bytes where its picture needs " +
                        std::to_string(file.size())),
              std::string::npos)
        << text;
    // With no refusal there is nothing to explain: both parts must be empty, not a general
    // sentence.
    const RefusalExplanation none = ExplainRefusal(BmpReason::None, head, file.size(), "pic.bmp");
    EXPECT_EQ(none.why, "");
    EXPECT_EQ(none.fix, "");
}

TEST(BmpExplain, FixCommandQuotesForTheShell) {
    struct QuoteCase {
        const char* path;
        FixCommandStyle style;
        bool resize;
        const char* command;
    };
    // The output is logo.bmp in the source's own folder, and a word is quoted only if the shell
    // would split or interpret it. In POSIX style a quote inside the name closes the string, adds
    // an escaped quote and opens it again, so cat's becomes 'cat'\''s'. The other style uses
    // double quotes and finds the folder by its backslashes. The resize argument needs quotes in
    // both, because a bare > would redirect the output.
    const QuoteCase cases[] = {
        {"picture.png", kPosixFixStyle, false, "convert picture.png -alpha off BMP3:logo.bmp"},
        {"my pictures/cat's.png", kPosixFixStyle, false,
         "convert 'my pictures/cat'\\''s.png' -alpha off 'BMP3:my pictures/logo.bmp'"},
        {"/tmp/$HOME;x.png", kPosixFixStyle, false, "convert '/tmp/$HOME;x.png' -alpha off BMP3:/tmp/logo.bmp"},
        {"big.bmp", kPosixFixStyle, true, "convert big.bmp -resize '4096x4096>' -alpha off BMP3:logo.bmp"},
        {"C:\\My Pictures\\a.png", FixCommandStyle{"magick", true}, false,
         "magick \"C:\\My Pictures\\a.png\" -alpha off \"BMP3:C:\\My Pictures\\logo.bmp\""},
        {"a.png", FixCommandStyle{"magick", true}, true, "magick a.png -resize \"4096x4096>\" -alpha off BMP3:logo.bmp"},
    };
    for (const QuoteCase& test : cases) {
        EXPECT_EQ(FixCommand(test.path, test.style, test.resize), test.command);
    }
}

// ---------------------------------------------------------------------------------------------
// Pictures from the public test suite that the program refuses.

class BmpSuiteExplained : public ::testing::Test {
protected:
    // A skip in SetUp also keeps the test's body from running, so a missing folder is reported as
    // skipped, not as failed reads. The macro must be a string literal, since the message joins it
    // to its neighbours.
    void SetUp() override {
        if (!std::filesystem::is_directory(HELVANE_BMPSUITE_DIR)) {
            GTEST_SKIP() << "no test pictures at " HELVANE_BMPSUITE_DIR " (a clone on its own)";
        }
    }

    // Binary mode keeps line-ending bytes as they are stored. A file that cannot be opened gives
    // empty Bytes rather than an error, so callers must check for that.
    static Bytes Read(const char* name) {
        std::ifstream file(std::filesystem::path(HELVANE_BMPSUITE_DIR) / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
};

TEST_F(BmpSuiteExplained, NamesTheHeaderVersionAndTheRowOrder) {
    const struct {
        const char* file;
        const char* says;
    } cases[] = {
        {"pal8v4.bmp", "version 4 header (108 bytes)"},
        {"pal8v5.bmp", "version 5 header (124 bytes)"},
        {"pal8topdown.bmp", "top row first"},
    };
    for (const auto& test : cases) {
        const Bytes file = Read(test.file);
        // Stops here because an empty file would be explained as such, and the checks below would
        // then blame the wording for a picture that was not read.
        ASSERT_FALSE(file.empty()) << test.file;
        const Explained explained = DecodeAndExplain(file, test.file);
        EXPECT_NE(explained.text.find(test.says), std::string::npos) << test.file << ": " << explained.text;
        // Only the start of the command is compared, as the path after it changes with each
        // picture.
        EXPECT_NE(explained.text.find("Fix: convert "), std::string::npos) << explained.text;
    }
}

}  // namespace
