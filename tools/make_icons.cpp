// Makes the program's icons from its logo: PNGs for the desktop's hicolor theme and a Windows
// .ico, at the usual sizes, each the logo scaled down by averaging the pixels it covers.
//
// Usage: make_icons LOGO.bmp NAME OUTDIR
//   writes OUTDIR/hicolor/SxS/apps/NAME.png for S in 16 22 24 32 48 64 128 256,
//   OUTDIR/NAME.ico (16, 24, 32, 48 as bitmaps, 256 as PNG, as Windows 7 and later read it),
//   and OUTDIR/app/NAME-S.png for S in 192 512, the sizes an installed web page asks for
//   (its manifest's icons; a 256 logo is doubled, each pixel four).
// The PNGs are compressed with a small deflate of its own (fixed code, hashed repeats).
//
// It runs on the build machine, also for the Windows build, so it needs the C++ library and the
// program's own decoder (bmp/) and nothing else: it takes every logo the program takes, and
// refuses any other with the program's own message. Its output depends on the logo alone (no
// dates, no names), so two builds give the same bytes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bmp/bmp_decoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Straight RGBA, rows top first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Where pixel (x, y) starts in an image's RGBA bytes.
std::size_t PixelAt(const Image& image, int x, int y) {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 4;
}

// The decoded logo turned into straight RGBA, top row first.
Image FromRgb(const RgbImage& decoded) {
    Image image;
    image.width = decoded.width;
    image.height = decoded.height;
    image.rgba.resize(PixelAt(image, 0, image.height));
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row =
            decoded.pixels + static_cast<std::size_t>(image.height - 1 - y) * static_cast<std::size_t>(image.width) * 3;
        for (int x = 0; x < image.width; ++x) {
            std::uint8_t* out = &image.rgba[PixelAt(image, x, y)];
            out[0] = row[x * 3 + 0];
            out[1] = row[x * 3 + 1];
            out[2] = row[x * 3 + 2];
            out[3] = 255;
        }
    }
    return image;
}

// Each output pixel is the average of the source area it covers, partly covered source pixels
// counted by the part: sharp at every size, with no ringing. Larger than the source (512 from a
// 256 logo), each output pixel lies inside one source pixel and takes its colour.
Image ScaleDown(const Image& source, int size) {
    Image out;
    out.width = size;
    out.height = size;
    out.rgba.resize(PixelAt(out, 0, size));
    const double xScale = double(source.width) / size;
    const double yScale = double(source.height) / size;
    for (int y = 0; y < size; ++y) {
        const double top = y * yScale;
        const double bottom = top + yScale;
        for (int x = 0; x < size; ++x) {
            const double left = x * xScale;
            const double right = left + xScale;
            std::array<double, 4> sum{};
            double area = 0;
            for (int sy = int(top); sy < source.height && sy < bottom; ++sy) {
                const double h = std::min(bottom, sy + 1.0) - std::max(top, double(sy));
                for (int sx = int(left); sx < source.width && sx < right; ++sx) {
                    const double w = std::min(right, sx + 1.0) - std::max(left, double(sx));
                    const std::uint8_t* pixel = &source.rgba[PixelAt(source, sx, sy)];
                    for (std::size_t c = 0; c < 4; ++c) {
                        sum[c] += pixel[c] * w * h;
                    }
                    area += w * h;
                }
            }
            for (std::size_t c = 0; c < 4; ++c) {
                out.rgba[PixelAt(out, x, y) + c] = static_cast<std::uint8_t>(sum[c] / area + 0.5);
            }
        }
    }
    return out;
}

void PutU16(Bytes& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xff));
    out.push_back(static_cast<std::uint8_t>(value >> 8 & 0xff));
}

void PutU32(Bytes& out, std::uint32_t value) {
    PutU16(out, value & 0xffff);
    PutU16(out, value >> 16);
}

void PutU32BigEndian(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift & 0xff));
    }
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void PutPngChunk(Bytes& out, const char* type, const Bytes& data) {
    PutU32BigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutU32BigEndian(out, Crc32(&out[start], out.size() - start));
}

// Writes bits into bytes lowest first, as deflate packs them.
class BitWriter {
public:
    explicit BitWriter(Bytes& out) : out_(out) {}
    void Bits(std::uint32_t value, int count) {
        buffer_ |= value << count_;
        count_ += count;
        while (count_ >= 8) {
            out_.push_back(static_cast<std::uint8_t>(buffer_ & 0xff));
            buffer_ >>= 8;
            count_ -= 8;
        }
    }
    // A Huffman code goes in highest bit first.
    void Code(std::uint32_t code, int length) {
        std::uint32_t reversed = 0;
        for (int i = 0; i < length; ++i) {
            reversed = reversed << 1 | (code >> i & 1u);
        }
        Bits(reversed, length);
    }
    void Flush() {
        if (count_ > 0) {
            out_.push_back(static_cast<std::uint8_t>(buffer_ & 0xff));
        }
        buffer_ = 0;
        count_ = 0;
    }

private:
    Bytes& out_;
    std::uint32_t buffer_ = 0;
    int count_ = 0;
};

// A literal/length symbol in deflate's fixed Huffman code.
void PutSymbol(BitWriter& bits, unsigned symbol) {
    if (symbol < 144) {
        bits.Code(0x30 + symbol, 8);
    } else if (symbol < 256) {
        bits.Code(0x190 + symbol - 144, 9);
    } else if (symbol < 280) {
        bits.Code(symbol - 256, 7);
    } else {
        bits.Code(0xc0 + symbol - 280, 8);
    }
}

constexpr std::array<unsigned, 29> kLengthBase{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<unsigned, 30> kDistanceBase{1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                                 33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                                 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kDistanceExtra{0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void PutMatch(BitWriter& bits, unsigned length, unsigned distance) {
    std::size_t l = kLengthBase.size() - 1;
    while (kLengthBase[l] > length) {
        --l;
    }
    PutSymbol(bits, static_cast<unsigned>(257 + l));
    bits.Bits(length - kLengthBase[l], kLengthExtra[l]);
    std::size_t d = kDistanceBase.size() - 1;
    while (kDistanceBase[d] > distance) {
        --d;
    }
    bits.Code(static_cast<std::uint32_t>(d), 5);
    bits.Bits(distance - kDistanceBase[d], kDistanceExtra[d]);
}

// Deflate in one block with the fixed Huffman code, repeats found through a hash of the next
// three bytes: a few dozen lines, and the icons shrink to a fraction (they are mostly flat).
Bytes Deflate(const Bytes& data) {
    constexpr std::size_t kWindow = 32768;
    constexpr unsigned kMaxLength = 258;
    constexpr int kTries = 32;
    Bytes out;
    BitWriter bits(out);
    bits.Bits(1, 1);  // the last block
    bits.Bits(1, 2);  // fixed Huffman code
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> head(1u << 15, kNone);
    std::vector<std::size_t> previous(data.size(), kNone);
    const auto hash = [&data](std::size_t at) {
        return (static_cast<std::size_t>(data[at]) << 10 ^ static_cast<std::size_t>(data[at + 1]) << 5 ^
                data[at + 2]) & 0x7fff;
    };
    std::size_t at = 0;
    while (at < data.size()) {
        unsigned bestLength = 0;
        std::size_t bestDistance = 0;
        if (at + 2 < data.size()) {
            const unsigned longest = static_cast<unsigned>(std::min<std::size_t>(kMaxLength, data.size() - at));
            std::size_t candidate = head[hash(at)];
            for (int tries = 0; candidate != kNone && at - candidate <= kWindow && tries < kTries; ++tries) {
                unsigned length = 0;
                while (length < longest && data[candidate + length] == data[at + length]) {
                    ++length;
                }
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = at - candidate;
                    if (length == longest) {
                        break;
                    }
                }
                candidate = previous[candidate];
            }
        }
        std::size_t advance = 1;
        if (bestLength >= 3) {
            PutMatch(bits, bestLength, static_cast<unsigned>(bestDistance));
            advance = bestLength;
        } else {
            PutSymbol(bits, data[at]);
        }
        for (const std::size_t end = at + advance; at < end; ++at) {
            if (at + 2 < data.size()) {
                const std::size_t h = hash(at);
                previous[at] = head[h];
                head[h] = at;
            }
        }
    }
    PutSymbol(bits, 256);  // end of block
    bits.Flush();
    return out;
}

// An 8-bit RGBA PNG, rows unfiltered, compressed with Deflate.
Bytes EncodePng(const Image& image) {
    Bytes raw;  // each row behind filter type 0
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0);
        const auto row = image.rgba.begin() + static_cast<std::ptrdiff_t>(PixelAt(image, 0, y));
        raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(PixelAt(image, image.width, 0)));
    }
    Bytes zlib{0x78, 0x01};
    const Bytes compressed = Deflate(raw);
    zlib.insert(zlib.end(), compressed.begin(), compressed.end());
    std::uint32_t a = 1, b = 0;  // Adler-32 of the uncompressed data
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutU32BigEndian(zlib, b << 16 | a);

    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    PutU32BigEndian(header, static_cast<std::uint32_t>(image.width));
    PutU32BigEndian(header, static_cast<std::uint32_t>(image.height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
    PutPngChunk(png, "IHDR", header);
    PutPngChunk(png, "IDAT", zlib);
    PutPngChunk(png, "IEND", {});
    return png;
}

// An icon image as a bitmap: the 40-byte header (height doubled for the mask), BGRA rows
// bottom first, then the 1-bit AND mask, all zero since the alpha channel says it all.
Bytes EncodeIconBitmap(const Image& image) {
    Bytes out;
    const std::uint32_t maskStride = (static_cast<std::uint32_t>(image.width) + 31) / 32 * 4;
    PutU32(out, 40);
    PutU32(out, static_cast<std::uint32_t>(image.width));
    PutU32(out, static_cast<std::uint32_t>(image.height * 2));
    PutU16(out, 1);
    PutU16(out, 32);
    PutU32(out, 0);
    PutU32(out, static_cast<std::uint32_t>(image.width * image.height * 4) +
                    maskStride * static_cast<std::uint32_t>(image.height));
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, 0);
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* pixel = &image.rgba[PixelAt(image, x, y)];
            out.insert(out.end(), {pixel[2], pixel[1], pixel[0], pixel[3]});
        }
    }
    out.insert(out.end(), maskStride * static_cast<std::size_t>(image.height), 0);
    return out;
}

Bytes EncodeIco(const Image& logo, const std::vector<int>& sizes) {
    std::vector<Bytes> images;
    for (int size : sizes) {
        const Image scaled = ScaleDown(logo, size);
        images.push_back(size >= 256 ? EncodePng(scaled) : EncodeIconBitmap(scaled));
    }
    Bytes out;
    PutU16(out, 0);
    PutU16(out, 1);  // an icon, not a cursor
    PutU16(out, static_cast<unsigned>(images.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        out.push_back(static_cast<std::uint8_t>(sizes[i] & 0xff));  // 0 means 256
        out.push_back(static_cast<std::uint8_t>(sizes[i] & 0xff));
        out.push_back(0);  // no palette
        out.push_back(0);
        PutU16(out, 1);   // planes
        PutU16(out, 32);  // bits per pixel
        PutU32(out, static_cast<std::uint32_t>(images[i].size()));
        PutU32(out, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const Bytes& image : images) {
        out.insert(out.end(), image.begin(), image.end());
    }
    return out;
}

bool WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        std::fprintf(stderr, "make_icons: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_icons LOGO.bmp NAME OUTDIR\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const BmpDecodeResult decoded = DecodeBmp(bytes.data(), bytes.size());
    if (decoded.image == nullptr) {
        std::string message = BmpFailureMessage(decoded.failure, argv[1]);
        if (!message.empty() && message.back() == '\n') {  // one of the program's texts ends its line
            message.pop_back();
        }
        std::fprintf(stderr, "make_icons: %s\n", message.c_str());
        return 1;
    }
    const Image logo = FromRgb(*decoded.image);
    FreeRgbImage(decoded.image);
    const std::string name = argv[2];
    const std::filesystem::path out = argv[3];
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        if (!WriteFile(out / "hicolor" / folder / "apps" / (name + ".png"), EncodePng(ScaleDown(logo, size)))) {
            return 1;
        }
    }
    for (int size : {192, 512}) {
        if (!WriteFile(out / "app" / (name + "-" + std::to_string(size) + ".png"), EncodePng(ScaleDown(logo, size)))) {
            return 1;
        }
    }
    return WriteFile(out / (name + ".ico"), EncodeIco(logo, {16, 24, 32, 48, 256})) ? 0 : 1;
}
