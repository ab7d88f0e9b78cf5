/*
 * Turns the decoder's refusal reason and the file's first bytes into a sentence for the user and,
 * where a new file would help, a shell command that writes one. ExplainRefusal picks a path by the
 * kind of failure; the branches for an unknown format, a conversion error and a lack of memory
 * read the headers again through Head, since the reason alone carries no numbers. Those numbers
 * come from the same helpers the decoder's checks use, so the message matches the check that
 * failed. No state is kept between calls.
 */
#include "bmp/bmp_explain.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "bmp/bmp_bytes.h"
#include "bmp/bmp_header.h"

namespace {

using namespace std::string_view_literals;

// The file's first bytes, read with bounds: a field past the end of `head` reads as absent.
class Head {
public:
    explicit Head(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // Every load below relies on this test, because the loads themselves check nothing. Has(14, 4)
    // needs at least 18 bytes.
    bool Has(std::size_t offset, std::size_t count) const { return offset + count <= bytes_.size(); }
    // Only after Has(at, ...) for the field's size.
    std::uint32_t U16(std::size_t at) const { return LoadU16(bytes_.data() + at); }
    std::uint32_t U32(std::size_t at) const { return LoadU32(bytes_.data() + at); }
    std::int32_t I32(std::size_t at) const { return LoadI32(bytes_.data() + at); }
    bool StartsWith(std::size_t at, const char* magic) const {
        // strlen stops at the first zero byte, so this suits only signatures without one;
        // StartsWithMagic compares by stored length instead.
        const std::size_t length = std::strlen(magic);
        return Has(at, length) && std::memcmp(bytes_.data() + at, magic, length) == 0;
    }
    std::span<const std::uint8_t> Bytes() const { return bytes_; }

private:
    // Borrowed, not owned: the caller's bytes must outlive this object.
    std::span<const std::uint8_t> bytes_;
};

// A refusal that a new file of the picture mends, and one that it does not.
RefusalExplanation WithFix(std::string why, const std::string& path, const FixCommandStyle& style) {
    // The command is built without a resize; ExplainTooLarge calls FixCommand itself because it
    // needs one.
    return RefusalExplanation{std::move(why), FixCommand(path, style)};
}

// The empty command is what tells Line() to print the reason alone.
RefusalExplanation WithoutFix(std::string why) {
    return RefusalExplanation{std::move(why), {}};
}

// `partNeeds` is the middle of the sentence, subject and verb, as in "its header needs". With 10
// and 18 it reads "it has 10 bytes where its header needs 18".
RefusalExplanation CutShort(std::uint64_t fileSize, std::uint64_t needed, const char* partNeeds) {
    return WithoutFix("the file is cut short: it has " + std::to_string(fileSize) + " bytes where " + partNeeds + " " +
           std::to_string(needed) + ". Copy or download it again, or save it again from the original.");
}

std::string MiB(std::uint64_t bytes) {
    // Adding 2^20 - 1 before the shift rounds up, so one byte already counts as 1 MiB and a size
    // just over a limit is never shown as below it. 2,700,000,000 bytes give 2575 MiB.
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB";
}

// --- not a header the program reads ---------------------------------------------------------

struct Magic {
    // A view with its own length, since the TIFF signatures contain a zero byte that would end a C
    // string early. The sv suffix in the table keeps that byte.
    std::string_view bytes;
    // Not 0 for WebP, whose name follows eight bytes of RIFF container header.
    std::size_t offset;
    // Carries its article, because it is put straight into "it is ..., not a BMP".
    const char* name;
};

// Formats people save pictures in, known by their first bytes.
constexpr Magic kOtherFormats[] = {
    {"\x89PNG\r\n\x1a\n"sv, 0, "a PNG picture"},
    {"\xff\xd8\xff"sv, 0, "a JPEG picture"},
    {"GIF8"sv, 0, "a GIF picture"},
    {"II*\0"sv, 0, "a TIFF picture"},
    {"MM\0*"sv, 0, "a TIFF picture"},
    {"WEBP"sv, 8, "a WebP picture"},
    {"8BPS"sv, 0, "a Photoshop document"},
    {"qoif"sv, 0, "a QOI picture"},
    {"%PDF"sv, 0, "a PDF document"},
    {"BA"sv, 0, "an OS/2 bitmap array"},
};

bool StartsWithMagic(const Head& head, const Magic& magic) {
    // The bounds test must come first: a head shorter than the signature is no match, and memcmp
    // would otherwise read past it.
    return head.Has(magic.offset, magic.bytes.size()) &&
           std::memcmp(head.Bytes().data() + magic.offset, magic.bytes.data(), magic.bytes.size()) == 0;
}

bool LooksLikeText(const Head& head) {
    const auto bytes = head.Bytes();
    // all_of is true for an empty range, so without the first test an empty head would pass as
    // text. One control byte other than newline, carriage return or tab, such as a zero, is enough
    // to fail. Bytes from 0x80 up pass, which lets UTF-8 text through.
    return !bytes.empty() && std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t c) {
        return c == '\n' || c == '\r' || c == '\t' || c >= 0x20;
    });
}

// The header sizes other versions of the format use, named for the user.
std::string HeaderVersion(std::uint32_t size) {
    switch (size) {
    case kBmpV4HeaderSize:
        return "a version 4 header (" + std::to_string(size) + " bytes)";
    case kBmpV5HeaderSize:
        return "a version 5 header (" + std::to_string(size) + " bytes)";
    case 52:
    case 56:
        return "an extended version 3 header (" + std::to_string(size) + " bytes)";
    case 16:
    case 64:
        return "an OS/2 version 2 header (" + std::to_string(size) + " bytes)";
    // The sizes 12 and 40 have no case of their own: the decoder accepts them, so it does not
    // refuse a file as an unknown header size for either.
    default:
        return "a header of " + std::to_string(size) + " bytes, which no version of the format uses";
    }
}

constexpr const char* kReadableHeaders = "the program reads only the 12- and 40-byte headers of older BMPs.";

// What a file the program does not read as a bitmap is, from its first bytes.
RefusalExplanation ExplainOtherFile(const Head& head, const std::string& path, const FixCommandStyle& style) {
    // Signatures are tried before the text test, because some formats, such as PDF, start with
    // printable characters and could pass for text.
    for (const Magic& magic : kOtherFormats) {
        if (StartsWithMagic(head, magic)) {
            return WithFix(std::string("it is ") + magic.name + ", not a BMP; the program reads only BMP pictures.",
                           path, style);
        }
    }
    // A bitmap without its file header, as the clipboard holds one, starts with the header size.
    if (head.Has(0, 4) && (head.U32(0) == kBmpV4HeaderSize || head.U32(0) == kBmpV5HeaderSize)) {
        return WithFix("it is a BMP without its file header, with " + HeaderVersion(head.U32(0)) + "; " +
                           kReadableHeaders,
                       path, style);
    }
    // No command here: a converter cannot recover a picture from a file that holds none.
    if (LooksLikeText(head)) {
        return WithoutFix("it is a text file, not a picture: a BMP starts with the letters BM.");
    }
    return WithFix("it is not a BMP picture: a BMP starts with the letters BM. If it is a picture of another "
                   "kind, convert it.",
                   path, style);
}

RefusalExplanation ExplainUnknownFormat(BmpReason reason, const Head& head, std::uint64_t fileSize, const std::string& path,
                                 const FixCommandStyle& style) {
    if (!head.StartsWith(0, "BM")) {
        return ExplainOtherFile(head, path, style);
    }
    // The header size is the four bytes after the 14-byte file header, so 18 bytes are needed. The
    // second test also guards the U32 read below when the head is shorter than the reason
    // suggests.
    if (reason == BmpReason::NoHeaderSize || !head.Has(kBmpFileHeaderSize, 4)) {
        return CutShort(fileSize, kBmpFileHeaderSize + 4, "its header needs");
    }
    return WithFix("it is a BMP with " + HeaderVersion(head.U32(kBmpFileHeaderSize)) + "; " + kReadableHeaders,
                   path, style);
}

// --- a header the program reads, with contents it does not convert ---------------------------

const char* CompressionName(std::uint32_t compression) {
    switch (compression) {
    case kBmpCompressionNone:
        return "no compression";
    case kBmpCompressionRle8:
        return "8-bit run-length compression";
    case kBmpCompressionRle4:
        return "4-bit run-length compression";
    case kBmpCompressionBitFields:
        return "bit-field colour masks";
    case kBmpCompressionJpeg:
        return "a JPEG inside the BMP";
    case kBmpCompressionPng:
        return "a PNG inside the BMP";
    case kBmpCompressionAlphaBitFields:
        return "colour masks with alpha";
    default:
        return "an unknown compression";
    }
}

// The header as the decoder read it. The reason says how far the decoder got; fields that are
// not in `head` (only when the caller's head and reason disagree) read as 0.
struct ReadHeader {
    std::size_t start;  // where the information header starts
    bool complete;      // the whole 12- or 40-byte header is in `head`
    BmpHeaderFields fields;
};

ReadHeader HeaderOf(const Head& head) {
    // The same rule as in ReadBmpLayout: the information header starts at byte 14 after "BM", and
    // at 0 in a bare bitmap. The offsets computed from it only agree with the decoder's while the
    // two rules match.
    ReadHeader header{head.StartsWith(0, "BM") ? kBmpFileHeaderSize : 0, false, {}};
    if (!head.Has(header.start, 4)) {
        return header;
    }
    const std::uint32_t size = head.U32(header.start);
    // Set even when the rest of the header is missing, because the HeaderCutShort message needs
    // the announced size.
    header.fields.headerSize = size;
    // The size is checked against the two known values first, since ReadBmpHeaderFields treats
    // anything but 12 as the 40-byte layout and would read that many bytes.
    header.complete = (size == kBmpCoreHeaderSize || size == kBmpInfoHeaderSize) && head.Has(header.start, size);
    if (header.complete) {
        header.fields = ReadBmpHeaderFields(head.Bytes().data() + header.start, size);
    }
    return header;
}

RefusalExplanation ExplainConversion(BmpReason reason, const Head& head, std::uint64_t fileSize, const std::string& path,
                              const FixCommandStyle& style) {
    const ReadHeader header = HeaderOf(head);
    const BmpHeaderFields& fields = header.fields;
    // The end of the information header, where the masks or the colour table begin: 14 + 40 = 54
    // for a usual file. It is also the smallest file size that holds the whole header.
    std::uint64_t tableStart = header.start + fields.headerSize;
    switch (reason) {
    case BmpReason::HeaderCutShort:
        return CutShort(fileSize, tableStart, "its header needs");
    case BmpReason::TopDownRows:
        return WithFix("its rows are stored top row first (a negative height), and the program reads only "
                       "pictures stored bottom row first.",
                       path, style);
    // A negative height was already reported as TopDownRows, so what arrives here is a zero height
    // or a width of zero or less; the width may print with a minus sign.
    case BmpReason::NoPixels:
        return WithoutFix("its header is damaged: it gives the picture a size of " + std::to_string(fields.width) +
                          " x " + std::to_string(fields.height) + " pixels. Save it again from the original.");
    case BmpReason::PlanesNotOne:
        return WithoutFix("its header is damaged: it gives " + std::to_string(fields.planes) +
                          " colour planes where every BMP has 1. Save it again from the original.");
    case BmpReason::UnsupportedEncoding:
        return WithFix("it has " + std::to_string(fields.bitCount) + " bits per pixel with " +
                           CompressionName(fields.compression) +
                           ", which the program does not convert: it reads 1, 4, 8 and 24 bits per pixel, 16 and "
                           "32 without compression or with colour masks, and 8 and 4 with run-length compression.",
                       path, style);
    // The three masks follow the header directly, so a file with both headers needs 54 + 12 = 66
    // bytes.
    case BmpReason::MasksCutShort:
        return CutShort(fileSize, tableStart + kBmpMaskBytes, "its colour masks need");
    default:
        break;
    }
    // The pixels: where they start, and for an uncompressed picture how many bytes it needs.
    if (fields.compression == kBmpCompressionBitFields) {
        // Follows the decoder's order of header, masks, colour table. It affects the result only
        // for a bare bitmap, whose pixel offset is counted from the table; otherwise the offset is
        // read from the file header.
        tableStart += kBmpMaskBytes;
    }
    // `complete` guarantees that the offset field at byte 10 is inside the head, as it lies before
    // the information header. A bare 8-bit picture with a 40-byte header and no colour count gets
    // 40 + 256 * 4 = 1064.
    const std::uint64_t pixelOffset =
        header.complete ? BmpPixelOffset(head.Bytes().data(), header.start != 0, tableStart, fields) : 0;
    if (reason == BmpReason::PixelsPastEnd) {
        // Names both causes, because a wrong offset field and a missing end of file look the same
        // from here.
        return WithoutFix("the file is cut short, or its header is damaged: its pixels should start at byte " +
                          std::to_string(pixelOffset) + ", but the file has only " + std::to_string(fileSize) +
                          " bytes. Copy or download it again, or save it again from the original.");
    }
    // PixelsCutShort
    const std::uint64_t needed = pixelOffset + UncompressedBmpRowBytes(static_cast<std::uint64_t>(fields.width),
                                                                       static_cast<std::uint64_t>(fields.height),
                                                                       fields.bitCount)
                                                   .needed;
    // For 10 x 2 pixels at 24 bits starting at byte 54, a row is 30 bytes padded to 32, the last
    // row needs no padding, and the total is 54 + 32 + 30 = 116.
    return CutShort(fileSize, needed, "its picture needs");
}

RefusalExplanation ExplainTooLarge(BmpReason reason, const Head& head, const std::string& path,
                            const FixCommandStyle& style) {
    // A file refused before its header was read: its header may not even be a bitmap's.
    const bool headerRead = reason == BmpReason::PictureTooLarge || reason == BmpReason::NoMemory;
    if (!headerRead) {
        return WithoutFix("there was not enough memory to hold the picture.");
    }
    const BmpHeaderFields fields = HeaderOf(head).fields;
    const auto width = static_cast<std::uint64_t>(fields.width);
    const auto height = static_cast<std::uint64_t>(fields.height);
    // Three bytes per pixel of the decoded picture, whatever the depth in the file; this is the
    // product the decoder compares with its limit.
    const std::uint64_t bytes = width * height * 3;
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (reason == BmpReason::PictureTooLarge) {
        // Scaling down is the only remedy for this limit, so the command has to include the
        // resize.
        return RefusalExplanation{"the picture is " + size + ", which needs " + MiB(bytes) +
                                      " as 24-bit colour, more than the program can hold (2 GiB). Make it smaller.",
                                  FixCommand(path, style, true)};
    }
    return RefusalExplanation{"there was not enough memory for its " + size + " (" + MiB(bytes) +
                                  "). Close other programs, or make it smaller.",
                              FixCommand(path, style, true)};
}

// The folder part of `path`, with its separator: empty for a bare file name.
std::string FolderOf(const std::string& path) {
    // Both separators count on every platform, and the last of either wins. "pics/cat.png" gives
    // "pics/", so a file name can be appended directly.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::string QuoteForShell(const std::string& text, const FixCommandStyle& style) {
    // Empty text is not plain: unquoted, it would vanish from the command instead of standing as
    // an empty word.
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::strchr("/\\._-+:,@", c) != nullptr;
    });
    if (plain) {
        return text;
    }
    if (style.doubleQuotes) {
        return "\"" + text + "\"";  // the command prompt has no way to quote a quote in a file name
    }
    std::string quoted = "'";
    for (const char c : text) {
        // Nothing can be escaped inside POSIX single quotes, so a quote closes the string, adds an
        // escaped quote and opens it again: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string FixCommand(const std::string& path, const FixCommandStyle& style, bool resize) {
    // The BMP3: prefix makes ImageMagick write the version 3 format with its 40-byte header. It
    // belongs to the same argument as the path, so the two are quoted together.
    const std::string output = "BMP3:" + FolderOf(path) + "logo.bmp";
    std::string command = std::string(style.converter) + " " + QuoteForShell(path, style);
    if (resize) {
        // '>' scales only a picture larger than the box, keeping its proportions.
        command += " -resize " + QuoteForShell("4096x4096>", style);
    }
    return command + " -alpha off " + QuoteForShell(output, style);
}

std::string RefusalExplanation::Line() const {
    return fix.empty() ? why : why + " Fix: " + fix;
}

RefusalExplanation ExplainRefusal(BmpReason reason, std::span<const std::uint8_t> headBytes, std::uint64_t fileSize,
                                  const std::string& path, const FixCommandStyle& style) {
    // Capping the head gives the same explanation however much of the file the caller passes. The
    // min is required, since first() must not be asked for more bytes than the span has.
    const Head head(headBytes.first(std::min(headBytes.size(), kExplainHeadBytes)));
    switch (BmpReasonKind(reason)) {
    case BmpFailure::None:
        return {};
    case BmpFailure::CannotOpen:
        return WithoutFix(reason == BmpReason::FileEmpty
                              ? "the file is empty (0 bytes). Copy or save the picture again."
                              : "the file could not be read. Check that it exists and that you may read it.");
    case BmpFailure::UnknownFormat:
        return ExplainUnknownFormat(reason, head, fileSize, path, style);
    case BmpFailure::ConversionError:
        return ExplainConversion(reason, head, fileSize, path, style);
    case BmpFailure::OutOfMemory:
        return ExplainTooLarge(reason, head, path, style);
    }
    return {};
}
