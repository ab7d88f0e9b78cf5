// bmpcheck: tells whether a picture will work as the logo, using the program's own decoder,
// and when it will not, why and how to make one that does. See kHelp for the command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "bmp/bmp_decoder.h"
#include "bmp/picture_file.h"
#include "bmp/bmp_explain.h"
#include "platform.h"

namespace {

enum ExitCode : int {
    kWorks = 0,
    kRefused = 1,
    kBadUsage = 2,
    kCannotWritePpm = 3,
};

constexpr const char* kUsage = "usage: bmpcheck [--ppm OUT] FILE\n";

constexpr const char* kHelp =
    "Tells whether FILE will work as the program's logo.bmp, decoding it exactly as the\n"
    "program does.\n"
    "\n"
    "  --ppm OUT    also write the decoded picture to OUT as a binary PPM\n"
    "               (OUT \"-\": standard output; the size line then goes to standard error)\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Prints \"FILE: WIDTH x HEIGHT\" when the picture works. When the program refuses it,\n"
    "prints the program's own message, then on standard error one line saying why and,\n"
    "where a new file helps, the command that makes one.\n"
    "\n"
    "Exit status:\n"
    "  0  the picture works\n"
    "  1  the program refuses the picture\n"
    "  2  bad usage\n"
    "  3  the picture works, but OUT could not be written\n";

struct Arguments {
    const char* picture = nullptr;
    const char* ppm = nullptr;  // "-" for standard output
    bool help = false;
    bool version = false;
    std::string error;  // why the command line is wrong; empty when it is right
};

Arguments ParseArguments(int argc, char** argv) {
    Arguments arguments;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!optionsEnded && (argument == "-h" || argument == "--help")) {
            arguments.help = true;
            return arguments;
        }
        if (!optionsEnded && argument == "--version") {
            arguments.version = true;
            return arguments;
        }
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument == "--ppm") {
            if (i + 1 == argc) {
                arguments.error = "--ppm needs a file name (\"-\" for standard output)";
                return arguments;
            }
            arguments.ppm = argv[++i];
        } else if (!optionsEnded && argument.rfind("--ppm=", 0) == 0) {
            arguments.ppm = argv[i] + 6;
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            arguments.error = "unknown option " + argument;
            return arguments;
        } else if (arguments.picture != nullptr) {
            arguments.error = "one FILE at a time";
            return arguments;
        } else {
            arguments.picture = argv[i];
        }
    }
    if (arguments.error.empty() && arguments.picture == nullptr) {
        arguments.error = "no FILE given";
    }
    if (arguments.ppm != nullptr && arguments.ppm[0] == '\0') {
        arguments.error = "--ppm needs a file name (\"-\" for standard output)";
    }
    return arguments;
}

// What the explanation of a refusal looks at: the first bytes of the file and its size.
struct FileHead {
    bool opened = false;
    int openError = 0;
    std::vector<std::uint8_t> bytes;
    std::uint64_t size = 0;
};

// Reads only the head: the size comes from the file system, so a huge file is not read again.
FileHead ReadFileHead(const char* path) {
    FileHead head;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        head.openError = errno;
        return head;
    }
    head.opened = true;
    head.bytes.resize(kExplainHeadBytes);
    head.bytes.resize(std::fread(head.bytes.data(), 1, head.bytes.size(), file));
    if (std::ferror(file) != 0) {
        head.opened = false;
        head.openError = errno;
    }
    std::fclose(file);
    std::error_code unknown;
    const std::uintmax_t size = std::filesystem::file_size(path, unknown);
    head.size = unknown ? head.bytes.size() : static_cast<std::uint64_t>(size);
    return head;
}

// Whether `path` names something that is there but no regular file (a folder, a FIFO, a socket,
// a device), which is never opened here: a FIFO's open could wait for a writer forever, and a
// device could be read without end. False for a regular file and for a path that names nothing.
bool NamesNoRegularFile(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0;
}

// Why such a path is refused, without opening it.
std::string WhyNoPictureFile(const char* path) {
    std::error_code unknown;
    return std::filesystem::is_directory(path, unknown) ? "it is a folder."
                                                       : "it is not a regular file (a pipe, a socket or a device).";
}

// The program's message, exactly, on standard output: it ends its own line only when it
// already ends with one. Then why, on standard error.
void ReportRefusal(const BmpDecodeResult& refused, const char* path) {
    const std::string message = BmpFailureMessage(refused.failure, path);
    std::fputs(message.c_str(), stdout);
    if (message.empty() || message.back() != '\n') {
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);

    if (NamesNoRegularFile(path)) {
        std::fprintf(stderr, "%s: the file cannot be read: %s\n", path, WhyNoPictureFile(path).c_str());
        return;
    }
    const FileHead head = ReadFileHead(path);
    std::string why;
    if (!head.opened) {
        why = std::string("the file cannot be read: ") + std::strerror(head.openError) + ".";
    } else {
#ifdef _WIN32
        // ImageMagick 7 is what Windows users install; its "convert" would be the system's.
        const FixCommandStyle style{"magick", true};
#else
        const FixCommandStyle style = kPosixFixStyle;
#endif
        why = ExplainRefusal(refused.reason, head.bytes, head.size, path, style).Line();
    }
    std::fprintf(stderr, "%s: %s\n", path, why.c_str());
}

// PPM holds the top row first; the decoded picture has the bottom row first.
bool WritePpmRows(std::FILE* file, const RgbImage& image) {
    bool written = std::fprintf(file, "P6\n%d %d\n255\n", image.width, image.height) > 0;
    const auto rowBytes = static_cast<std::size_t>(image.width) * 3;
    for (std::int32_t y = image.height - 1; written && y >= 0; --y) {
        const std::uint8_t* row = image.pixels + static_cast<std::size_t>(y) * rowBytes;
        written = std::fwrite(row, 1, rowBytes, file) == rowBytes;
    }
    return written;
}

// Writes the picture to `path` ("-": standard output). On failure says why, and leaves no
// half-written file behind.
bool WritePpm(const char* path, const RgbImage& image) {
    const bool toStdout = std::strcmp(path, "-") == 0;
    std::error_code ignored;
    const bool existed = !toStdout && std::filesystem::exists(path, ignored);
    std::FILE* file = toStdout ? stdout : std::fopen(path, "wb");
    bool written = file != nullptr && WritePpmRows(file, image);
    written = (toStdout ? std::fflush(file) == 0 : file != nullptr && std::fclose(file) == 0) && written;
    if (!written) {
        const int error = errno;
        // Only a file this run created, and never a device such as /dev/full.
        if (file != nullptr && !toStdout && !existed && std::filesystem::is_regular_file(path, ignored)) {
            std::remove(path);
        }
        std::fprintf(stderr, "bmpcheck: cannot write %s: %s\n", toStdout ? "to standard output" : path,
                     std::strerror(error));
    }
    return written;
}

int Check(const char* path, const char* ppmPath) {
    // Read and decoded exactly as the program reads its logo: mapped in place, never copied.
    const BmpDecodeResult decoded = DecodeBmpFile(path);
    if (decoded.image == nullptr) {
        ReportRefusal(decoded, path);
        return kRefused;
    }
    // With the picture on standard output, the size line must not mix into it.
    const bool ppmToStdout = ppmPath != nullptr && std::strcmp(ppmPath, "-") == 0;
    std::fprintf(ppmToStdout ? stderr : stdout, "%s: %d x %d\n", path, decoded.image->width,
                 decoded.image->height);
    int result = kWorks;
    if (ppmPath != nullptr && !WritePpm(ppmPath, *decoded.image)) {
        result = kCannotWritePpm;
    }
    FreeRgbImage(decoded.image);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // A PPM on standard output is binary: no line-end translation.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const Arguments arguments = ParseArguments(argc, argv);
    if (arguments.help) {
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return kWorks;
    }
    if (arguments.version) {
        std::puts("bmpcheck " HELVANE_VERSION);
        return kWorks;
    }
    if (!arguments.error.empty()) {
        std::fprintf(stderr, "bmpcheck: %s\n%sTry 'bmpcheck --help' for more.\n", arguments.error.c_str(), kUsage);
        return kBadUsage;
    }
    return Check(arguments.picture, arguments.ppm);
}
