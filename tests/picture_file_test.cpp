// The logo loader at the file level: pictures decoded in place from their files, and paths that
// name no picture (a folder, a FIFO, a device, a dangling link, an unreadable file, a huge
// sparse file), which must never block, crash or be sized by seeking, and of which the loader
// reports only files that are there. Runs natively and under wine; the cases a platform cannot
// make say so and are skipped.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bmp/bmp_decoder.h"
#include "bmp/picture_file.h"
#include "scene/texture.h"
#include "bmp/bmp_writer.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

void WriteFile(const std::string& path, const Bytes& bytes) {
    ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes)) << path;
}

// A 24-bit picture whose every byte depends on its place, so a wrong offset shows.
Bytes PatternBitmap(std::int32_t width, std::int32_t height) {
    BitmapRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    recipe.pixels.resize(stride * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < recipe.pixels.size(); ++i) {
        recipe.pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 4093);
    }
    return BuildBitmap(recipe);
}

// Removes whatever it names when the test ends, pass or fail.
struct ScopedPath {
    explicit ScopedPath(std::string name) : path(std::move(name)) {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    ~ScopedPath() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    const char* c_str() const { return path.c_str(); }
    std::string path;
};

// The file's pixels are exactly what the decoder makes of the same bytes in memory.
void ExpectDecodesAsBytes(const char* path, const Bytes& bytes) {
    const BmpDecodeResult fromFile = DecodeBmpFile(path);
    const BmpDecodeResult fromBytes = DecodeBmp(bytes.data(), bytes.size());
    ASSERT_NE(fromFile.image, nullptr) << BmpFailureMessage(fromFile.failure, path);
    ASSERT_NE(fromBytes.image, nullptr);
    EXPECT_EQ(fromFile.image->width, fromBytes.image->width);
    EXPECT_EQ(fromFile.image->height, fromBytes.image->height);
    const std::size_t size =
        static_cast<std::size_t>(fromBytes.image->width) * static_cast<std::size_t>(fromBytes.image->height) * 3;
    EXPECT_EQ(std::memcmp(fromFile.image->pixels, fromBytes.image->pixels, size), 0);
    FreeRgbImage(fromFile.image);
    FreeRgbImage(fromBytes.image);
}

// A path that names no file the program may read: the file-level decoder says so, and the
// logo loader gives nothing without a word (a box would print "Error: ..." natively and wait
// for a click under wine).
void ExpectNoFileSilently(const char* path) {
    const BmpDecodeResult decoded = DecodeBmpFile(path);
    EXPECT_EQ(decoded.image, nullptr) << path;
    EXPECT_EQ(decoded.failure, BmpFailure::CannotOpen) << path;
    ASSERT_STREQ(BmpReasonName(decoded.reason), "NoFile") << path;  // else the loader's box would wait
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(OpenBitmap(path), nullptr) << path;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << path;
}

// Records what the decoder said it was done with.
struct ReleaseLog {
    const std::uint8_t* start;
    std::size_t size;
    std::vector<std::size_t> ends;  // offsets into the input
};

void LogRelease(const std::uint8_t* end, void* context) {
    auto* log = static_cast<ReleaseLog*>(context);
    log->ends.push_back(static_cast<std::size_t>(end - log->start));
}

}  // namespace

// Converted band by band, every kind of picture comes out exactly as converted whole; the
// input is given up front to back, never past its end, and all of it for stored rows.
TEST(PictureFile, BandsDecodeAsTheWholePicture) {
    struct Case {
        const char* name;
        std::uint16_t bits;
        std::uint32_t compression;
        std::int32_t width;
        std::int32_t height;
    };
    const Case cases[] = {
        {"24-bit, rows of a band's size", 24, 0, 1000, 700}, {"32-bit", 32, 0, 513, 1100},
        {"16-bit", 16, 0, 999, 600},  {"8-bit", 8, 0, 4099, 300},
        {"4-bit", 4, 0, 3001, 900},   {"1-bit", 1, 0, 9000, 1000},
        {"24-bit, one row wider than a band", 24, 0, 400000, 3}, {"RLE8, one stream", 8, 1, 300, 200},
    };
    for (const Case& c : cases) {
        BitmapRecipe recipe;
        recipe.width = c.width;
        recipe.height = c.height;
        recipe.bitCount = c.bits;
        recipe.compression = c.compression;
        if (c.bits <= 8) {
            std::vector<std::uint32_t> colours;
            for (std::uint32_t i = 0; i < (1u << c.bits); ++i) {
                colours.push_back(i * 0x010307u);
            }
            recipe.colourTable = ColourEntries(colours);
        }
        if (c.compression == 1) {
            for (std::int32_t y = 0; y < c.height; ++y) {
                recipe.pixels.insert(recipe.pixels.end(), {100, static_cast<std::uint8_t>(y), 200,
                                                           static_cast<std::uint8_t>(y * 3), 0, 0});
            }
            recipe.pixels.insert(recipe.pixels.end(), {0, 1});
        } else {
            const std::size_t stride = (static_cast<std::size_t>(c.width) * c.bits + 31) / 32 * 4;
            recipe.pixels.resize(stride * static_cast<std::size_t>(c.height));
            for (std::size_t i = 0; i < recipe.pixels.size(); ++i) {
                recipe.pixels[i] = static_cast<std::uint8_t>(i * 13 + i / 251);
            }
        }
        const Bytes bytes = BuildBitmap(recipe);
        ReleaseLog log{bytes.data(), bytes.size(), {}};
        const BmpDecodeResult banded =
            DecodeBmpReleasingInput(bytes.data(), bytes.size(), BmpInputRelease{LogRelease, &log});
        const BmpDecodeResult whole = DecodeBmp(bytes.data(), bytes.size());
        ASSERT_NE(banded.image, nullptr) << c.name;
        ASSERT_NE(whole.image, nullptr) << c.name;
        const std::size_t size = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height) * 3;
        EXPECT_EQ(std::memcmp(banded.image->pixels, whole.image->pixels, size), 0) << c.name;
        EXPECT_TRUE(std::is_sorted(log.ends.begin(), log.ends.end())) << c.name;
        if (c.compression == 0) {
            ASSERT_FALSE(log.ends.empty()) << c.name;
            EXPECT_EQ(log.ends.back(), bytes.size()) << c.name;
            EXPECT_GT(log.ends.size(), std::size_t{1}) << c.name << ": more than one band";
        } else {
            EXPECT_TRUE(log.ends.empty()) << c.name;
        }
        FreeRgbImage(banded.image);
        FreeRgbImage(whole.image);
    }
}

TEST(PictureFile, DecodesInPlaceAsTheDecoderDecodesBytes) {
    // Sizes around a page and around a huge page, so the mapping's end falls on and off a
    // page boundary.
    const std::pair<std::int32_t, std::int32_t> sizes[] = {{1, 1}, {3, 5}, {1365, 1}, {512, 512}, {1000, 700}};
    for (const auto& [width, height] : sizes) {
        const ScopedPath path("mapped_" + std::to_string(width) + "x" + std::to_string(height) + ".bmp");
        const Bytes bytes = PatternBitmap(width, height);
        WriteFile(path.path, bytes);
        ExpectDecodesAsBytes(path.c_str(), bytes);
    }
}

// The largest picture the program is meant for loads in a 32-bit process too: the file is
// mapped, not copied, so only the file and the picture share its address space.
TEST(PictureFile, LargePictureLoadsThroughTheLoader) {
    const ScopedPath path("large_4096.bmp");
    const Bytes bytes = PatternBitmap(4096, 4096);
    WriteFile(path.path, bytes);
    RgbImage* image = OpenBitmap(path.c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 4096);
    EXPECT_EQ(image->height, 4096);
    // The bottom row's first and the top row's last pixel, red first.
    const std::size_t pixelsAt = bytes.size() - 4096u * 4096u * 3u;
    EXPECT_EQ(image->pixels[0], bytes[pixelsAt + 2]);
    EXPECT_EQ(image->pixels[2], bytes[pixelsAt + 0]);
    const std::size_t last = 4096u * 4096u * 3u - 3u;
    EXPECT_EQ(image->pixels[last], bytes[pixelsAt + last + 2]);
    EXPECT_EQ(image->pixels[last + 2], bytes[pixelsAt + last]);
    FreeRgbImage(image);
}

// A run-length picture announcing 26000 x 26000 is a few bytes on disk but needs 1.9 GiB to
// hold, which a 32-bit process never has in one piece: "Out of memory.", not a crash.
TEST(PictureFile, PictureTooLargeToHoldIsOutOfMemory) {
    if (sizeof(void*) > 4) {
        GTEST_SKIP() << "a 64-bit process can hold 1.9 GiB; only the 32-bit build runs this case";
    }
    BitmapRecipe recipe;
    recipe.width = 26000;
    recipe.height = 26000;
    recipe.bitCount = 8;
    recipe.compression = 1;
    recipe.colourTable = ColourEntries({0x000000, 0xffffff});
    recipe.coloursUsed = 2;
    recipe.pixels = {0, 1};  // end of picture
    const ScopedPath path("too_large.bmp");
    WriteFile(path.path, BuildBitmap(recipe));
    const BmpDecodeResult decoded = DecodeBmpFile(path.c_str());
    EXPECT_EQ(decoded.image, nullptr);
    EXPECT_EQ(decoded.failure, BmpFailure::OutOfMemory);
    EXPECT_EQ(BmpFailureMessage(decoded.failure, path.c_str()), "Out of memory.");
}

TEST(PictureFile, MissingFileAndFolderAreNoFileAndAnEmptyFileIsEmpty) {
    const ScopedPath empty("empty_logo.bmp");
    WriteFile(empty.path, {});
    const ScopedPath folder("folder_logo.bmp");
    fs::create_directory(folder.path);

    ExpectNoFileSilently(nullptr);
    ExpectNoFileSilently("no_such_logo.bmp");
    ExpectNoFileSilently(folder.c_str());
    // An empty file is there: the loader reports it (ErrorBoxes tests the box's words).
    const BmpDecodeResult decoded = DecodeBmpFile(empty.c_str());
    EXPECT_EQ(decoded.failure, BmpFailure::CannotOpen);
    EXPECT_EQ(decoded.reason, BmpReason::FileEmpty);
}

// A 1 GB file, almost all hole, whose header announces 20000 x 20000: refused from its header
// and size, quickly, without reading the hole or holding a gigabyte.
TEST(PictureFile, SparseFileAnnouncingAHugePictureIsRefused) {
    BitmapRecipe recipe;
    recipe.width = 20000;
    recipe.height = 20000;
    const ScopedPath path("sparse_logo.bmp");
    WriteFile(path.path, BuildBitmap(recipe));
    fs::resize_file(path.path, std::uintmax_t{1} << 30);

    const BmpDecodeResult decoded = DecodeBmpFile(path.c_str());
    EXPECT_EQ(decoded.image, nullptr);
    // 20000 rows of 60000 bytes do not fit in the file. A 32-bit process may not even find a
    // free gigabyte of address space to map it in.
    if (sizeof(void*) > 4) {
        EXPECT_EQ(decoded.failure, BmpFailure::ConversionError);
    } else {
        EXPECT_TRUE(decoded.failure == BmpFailure::ConversionError || decoded.failure == BmpFailure::OutOfMemory)
            << BmpFailureMessage(decoded.failure, path.c_str());
    }
}

#ifdef _WIN32

// Another process (here: another handle) holding the file open for writing keeps the loader
// out, so a picture that is still being written is never read half done. A writer that lets
// readers in leaves a file that is there but cannot be read, which the loader reports; one
// that lets nobody in leaves none the program may read (the C library's fopen fails too).
TEST(PictureFile, FileOpenForWritingElsewhereCannotBeOpened) {
    struct Case {
        const char* name;
        DWORD writerShares;
        BmpReason reason;
    };
    const Case cases[] = {
        {"writer shares reading and writing", FILE_SHARE_READ | FILE_SHARE_WRITE, BmpReason::FileUnreadable},
        {"writer shares reading", FILE_SHARE_READ, BmpReason::FileUnreadable},
        {"writer shares nothing", 0, BmpReason::NoFile},
    };
    const ScopedPath path("being_written.bmp");
    const Bytes bytes = PatternBitmap(8, 8);
    WriteFile(path.path, bytes);
    for (const Case& c : cases) {
        HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, c.writerShares, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(writer, INVALID_HANDLE_VALUE) << c.name;
        const BmpDecodeResult decoded = DecodeBmpFile(path.c_str());
        EXPECT_EQ(decoded.failure, BmpFailure::CannotOpen) << c.name;
        EXPECT_STREQ(BmpReasonName(decoded.reason), BmpReasonName(c.reason)) << c.name;
        if (c.reason == BmpReason::NoFile) {
            ExpectNoFileSilently(path.c_str());
        }
        CloseHandle(writer);
    }
    ExpectDecodesAsBytes(path.c_str(), bytes);
}

#else

// A FIFO would block a plain open until a writer came; a device is no picture either, nor is a
// link to nothing. None blocks, and each is no file the program may read.
TEST(PictureFile, FifoDeviceAndDanglingLinkAreNoFile) {
    const ScopedPath fifo("fifo_logo.bmp");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const ScopedPath link("dangling_logo.bmp");
    fs::create_symlink("no_such_target.bmp", link.path);
    for (const char* path : {fifo.c_str(), "/dev/null", link.c_str()}) {
        ExpectNoFileSilently(path);
    }
}

// A file its reader may not read is silently no logo. Root reads everything, so as root the
// check runs in a child that has become the unprivileged user "nobody" (65534).
TEST(PictureFile, UnreadableFileIsSilentlyNoLogo) {
    const fs::path folder = fs::temp_directory_path() / ("helvane_unreadable_" + std::to_string(getpid()));
    const ScopedPath cleanup(folder.string());
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const std::string path = (folder / "logo.bmp").string();
    WriteFile(path, PatternBitmap(4, 4));
    fs::permissions(path, fs::perms::none);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(3);
        }
        ExpectNoFileSilently(path.c_str());
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3) << "could not become the user nobody";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

#endif
