// How fast, and in how much memory, the logo loader turns a picture file into RGB rows, next
// to stb_image and SDL2 loading the same file, and next to the limit this machine sets. Every
// load runs in a process of its own, so each has its own peak memory (ru_maxrss from wait4);
// the loaders take turns within each round, so a busy machine slows them all alike.
//
//   cmake --preset linux-bench && cmake --build --preset linux-bench -j2 && build/linux-bench/bench/load_bench [ROUNDS]
//
// ROUNDS (default 9) is the number of loads per loader and picture; the table gives medians.
// The pictures are 4096 x 4096, 24-, 32- and 8-bit and RLE8, written to a temporary folder and
// read once first, so every load finds its file in the page cache.
//
// The loaders:
//   ours   DecodeBmpFile, as the program and bmpcheck load a picture (mapped, decoded in place)
//   read   the file read into a heap block, then DecodeBmp: how the program loaded before
//   stb    stbi_load(path, ..., 3)
//   sdl2   SDL_LoadBMP, then SDL_ConvertSurfaceFormat to RGB24
// The limit: mapping the file with every page present, plus the first touch of a fresh block
// the size of the picture (as the loader's block is made), plus our conversion into a block
// that is already touched. It is also shown with 4 KiB pages for the fresh block.
#include <SDL.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_pictures.h"
#include "bench/child_process.h"
#include "bench/median.h"
#include "bmp/bmp_decoder.h"
#include "bmp/bmp_header.h"
#include "bmp/bmp_pixels.h"
#include "bmp/picture_file.h"
#include "bmp/pixel_block.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#include <stb/stb_image.h>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::size_t kPictureBytes = std::size_t{kBenchSide} * kBenchSide * 3;
constexpr double kMiB = 1024.0 * 1024.0;

double CpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Wall time, and the CPU time of the process (page faults included, as system time): on a
// machine that others share, the CPU time moves far less from run to run.
struct Stopwatch {
    Clock::time_point wallStart = Clock::now();
    double cpuStart = CpuMs();

    // Prints "wall cpu" in ms and starts again.
    void Lap() {
        std::printf("%.3f %.3f ", std::chrono::duration<double, std::milli>(Clock::now() - wallStart).count(),
                    CpuMs() - cpuStart);
        wallStart = Clock::now();
        cpuStart = CpuMs();
    }
};

// ---------------------------------------------------------------------------------------------
// The child: one load, its time printed on stdout.

bool LoadOurs(const char* path) {
    const BmpDecodeResult decoded = DecodeBmpFile(path);
    FreeRgbImage(decoded.image);
    return decoded.image != nullptr;
}

// The loader as it was: the whole file in a heap block, then decoded into a second.
bool LoadByReading(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    std::fseek(file, 0, SEEK_END);
    const auto size = static_cast<std::size_t>(std::ftell(file));
    std::fseek(file, 0, SEEK_SET);
    auto* bytes = static_cast<std::uint8_t*>(std::malloc(size));
    const bool read = bytes != nullptr && std::fread(bytes, 1, size, file) == size;
    std::fclose(file);
    const BmpDecodeResult decoded = read ? DecodeBmp(bytes, size) : BmpRefusal(BmpReason::FileUnreadable);
    std::free(bytes);
    FreeRgbImage(decoded.image);
    return decoded.image != nullptr;
}

bool LoadStb(const char* path) {
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels = stbi_load(path, &width, &height, &channels, 3);
    stbi_image_free(pixels);
    return pixels != nullptr;
}

bool LoadSdl(const char* path) {
    SDL_Surface* loaded = SDL_LoadBMP(path);
    if (loaded == nullptr) {
        return false;
    }
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(loaded);
    SDL_FreeSurface(rgb);
    return rgb != nullptr;
}

// Prints the parts of the limit, wall and CPU ms of each: map, fresh block with huge pages,
// fresh block with 4 KiB pages, conversion into a warm block.
int MeasureLimit(const char* path) {
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (file < 0 || fstat(file, &status) != 0) {
        return 1;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    Stopwatch watch;
    void* view = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file, 0);
    if (view == MAP_FAILED) {
        return 1;
    }
    watch.Lap();

    std::uint8_t* hugeBlock = AllocatePixelBlock(kPictureBytes, false);
    std::memset(hugeBlock, 1, kPictureBytes);
    watch.Lap();

    auto* smallPageBlock = static_cast<std::uint8_t*>(std::malloc(kPictureBytes));
    std::memset(smallPageBlock, 1, kPictureBytes);
    watch.Lap();
    std::free(smallPageBlock);

    BmpLayout layout{};
    if (ReadBmpLayout(static_cast<const std::uint8_t*>(view), size, layout) != BmpReason::None) {
        return 1;
    }
    // Run-length pictures are converted into a zeroed block, as the decoder does; the clearing
    // is part of the conversion then.
    const bool zeroFirst = IsRunLength(layout.encoding);
    ConvertBmpPixels(layout, hugeBlock);  // warms the code and the tables
    watch = Stopwatch();
    if (zeroFirst) {
        std::memset(hugeBlock, 0, kPictureBytes);
    }
    ConvertBmpPixels(layout, hugeBlock);
    watch.Lap();
    std::printf("\n");
    std::free(hugeBlock);
    munmap(view, size);
    close(file);
    return 0;
}

int RunChild(const std::string& method, const char* path) {
    if (method == "limit") {
        return MeasureLimit(path);
    }
    const std::map<std::string, bool (*)(const char*)> loaders{
        {"ours", LoadOurs}, {"read", LoadByReading}, {"stb", LoadStb}, {"sdl2", LoadSdl}};
    const auto loader = loaders.find(method);
    if (method == "none") {
        std::printf("0 0\n");  // the process alone: what every other peak is measured from
        return 0;
    }
    if (loader == loaders.end()) {
        return 2;
    }
    Stopwatch watch;
    if (!loader->second(path)) {
        return 1;
    }
    watch.Lap();
    std::printf("\n");
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The parent: writes the pictures, runs the rounds, prints the table.

struct ChildResult {
    bool ok = false;
    std::vector<double> figures;
    double peakMiB = 0;
};

ChildResult RunInChild(const std::string& self, const std::string& method, const std::string& path) {
    ChildResult result;
    const ChildProcessResult child = RunChildProcess({self, "--child", method, path});
    if (!child.ok) {
        return result;
    }
    const std::string& output = child.output;
    const char* cursor = output.c_str();
    char* end = nullptr;
    for (double value = std::strtod(cursor, &end); end != cursor; value = std::strtod(cursor, &end)) {
        result.figures.push_back(value);
        cursor = end;
    }
    result.peakMiB = child.peakMiB;
    result.ok = !result.figures.empty();
    return result;
}

struct Picture {
    std::string name;
    Bytes bytes;
    bool stbCanRead;  // stb_image has no run-length support
    std::string path;
};

// One kind of time: wall or CPU.
struct Times {
    std::map<std::string, std::vector<double>> ms;  // per loader
    std::vector<double> limitParts[4];              // map, huge pages, small pages, conversion
};

struct Samples {
    Times wall;
    Times cpu;
    std::map<std::string, std::vector<double>> peak;  // per loader, MiB
};

// A figure, or "-" where the loader cannot read the picture.
std::string Cell(double value, bool present) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return present ? text : "-";
}

std::string Verdict(double ratio, double goal) {
    char text[48];
    std::snprintf(text, sizeof text, "%.3f (%s)", ratio, ratio <= goal ? "met" : "MISSED");
    return text;
}

void PrintTimes(const std::vector<Picture>& pictures, std::map<std::string, Samples>& samples, int rounds,
                const char* kind, Times Samples::*times) {
    const double pictureMiB = static_cast<double>(kPictureBytes) / kMiB;
    std::printf("\nMedians of %d loads each, %s ms from the path to the RGB rows\n", rounds, kind);
    std::printf("%-6s %8s %8s %8s %8s %8s | %-15s %-15s %-10s\n", "", "ours", "read", "stb", "sdl2", "limit",
                "ours/stb<=0.25", "ours/sdl2<=0.25", "ours/limit");
    for (const Picture& picture : pictures) {
        Times& t = samples[picture.name].*times;
        const double ours = Median(t.ms["ours"]);
        const double stb = picture.stbCanRead ? Median(t.ms["stb"]) : 0;
        const double sdl = Median(t.ms["sdl2"]);
        const double limit = Median(t.limitParts[0]) + Median(t.limitParts[1]) + Median(t.limitParts[3]);
        std::printf("%-6s %8.1f %8.1f %8s %8.1f %8.1f | %-15s %-15s %.2f\n", picture.name.c_str(), ours,
                    Median(t.ms["read"]), Cell(stb, picture.stbCanRead).c_str(), sdl, limit,
                    picture.stbCanRead ? Verdict(ours / stb, 0.25).c_str() : "-", Verdict(ours / sdl, 0.25).c_str(),
                    ours / limit);
    }
    std::printf("The limit's parts, %s ms: map (all pages present) + first touch of a fresh %.0f MiB block "
                "(huge pages; 4 KiB pages beside) + conversion into a warm block\n",
                kind, pictureMiB);
    for (const Picture& picture : pictures) {
        Times& t = samples[picture.name].*times;
        std::printf("%-6s map %6.1f  fresh block %6.1f (4 KiB pages: %6.1f)  conversion %6.1f\n",
                    picture.name.c_str(), Median(t.limitParts[0]), Median(t.limitParts[1]), Median(t.limitParts[2]),
                    Median(t.limitParts[3]));
    }
}

void PrintTable(const std::vector<Picture>& pictures, std::map<std::string, Samples>& samples, int rounds) {
    const double pictureMiB = static_cast<double>(kPictureBytes) / kMiB;
    std::printf("\nThis machine may be shared: wall times then include waiting for a core, CPU times less so.\n");
    PrintTimes(pictures, samples, rounds, "wall", &Samples::wall);
    PrintTimes(pictures, samples, rounds, "CPU", &Samples::cpu);
    std::printf("\nPeak memory above a process that loads nothing, MiB (medians; the picture is %.1f MiB, "
                "the goal for ours is at most %.1f)\n",
                pictureMiB, pictureMiB + 2);
    std::printf("%-6s %8s %8s %8s %8s | %s\n", "", "ours", "read", "stb", "sdl2", "ours");
    for (const Picture& picture : pictures) {
        Samples& s = samples[picture.name];
        const double base = Median(s.peak["none"]);
        const auto above = [&](const char* loader) { return Median(s.peak[loader]) - base; };
        const double ours = above("ours");
        std::printf("%-6s %8.1f %8.1f %8s %8.1f | %s\n", picture.name.c_str(), ours, above("read"),
                    Cell(above("stb"), picture.stbCanRead).c_str(), above("sdl2"),
                    ours <= pictureMiB + 2 ? "met" : "MISSED");
    }
}

// Reads the file once so that every load finds it in the page cache.
void WarmPageCache(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    char chunk[1 << 16];
    while (file != nullptr && std::fread(chunk, 1, sizeof chunk, file) == sizeof chunk) {
    }
    if (file != nullptr) {
        std::fclose(file);
    }
}

int RunParent(const std::string& self, int rounds) {
    const fs::path folder = fs::temp_directory_path() / ("load_bench_" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::vector<Picture> pictures;
    pictures.push_back({"24bit", MakeDirect(3), true, {}});
    pictures.push_back({"32bit", MakeDirect(4), true, {}});
    pictures.push_back({"8bit", MakePaletted8(), true, {}});
    pictures.push_back({"rle8", MakeRle8(), false, {}});
    for (Picture& picture : pictures) {
        picture.path = (folder / (picture.name + ".bmp")).string();
        std::FILE* file = std::fopen(picture.path.c_str(), "wb");
        if (file == nullptr || std::fwrite(picture.bytes.data(), 1, picture.bytes.size(), file) != picture.bytes.size() ||
            std::fclose(file) != 0) {
            std::fprintf(stderr, "load_bench: cannot write %s\n", picture.path.c_str());
            return 1;
        }
        std::printf("%-6s %.1f MiB file\n", picture.name.c_str(), static_cast<double>(picture.bytes.size()) / kMiB);
        picture.bytes = Bytes();
        WarmPageCache(picture.path);
    }

    std::map<std::string, Samples> samples;
    bool failed = false;
    for (int round = 0; round < rounds && !failed; ++round) {
        std::printf("round %d/%d\n", round + 1, rounds);
        std::fflush(stdout);
        for (const Picture& picture : pictures) {
            Samples& s = samples[picture.name];
            for (const char* loader : {"none", "ours", "read", "stb", "sdl2", "limit"}) {
                if (!picture.stbCanRead && std::strcmp(loader, "stb") == 0) {
                    continue;
                }
                const ChildResult result = RunInChild(self, loader, picture.path);
                if (!result.ok) {
                    std::fprintf(stderr, "load_bench: %s failed on %s\n", loader, picture.name.c_str());
                    failed = true;
                    break;
                }
                if (std::strcmp(loader, "limit") == 0) {
                    for (std::size_t part = 0; part < 4 && 2 * part + 1 < result.figures.size(); ++part) {
                        s.wall.limitParts[part].push_back(result.figures[2 * part]);
                        s.cpu.limitParts[part].push_back(result.figures[2 * part + 1]);
                    }
                } else if (result.figures.size() >= 2) {
                    s.wall.ms[loader].push_back(result.figures[0]);
                    s.cpu.ms[loader].push_back(result.figures[1]);
                    s.peak[loader].push_back(result.peakMiB);
                }
            }
        }
    }
    if (!failed) {
        PrintTable(pictures, samples, rounds);
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        return RunChild(argv[2], argv[3]);
    }
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
    if (argc > 2 || rounds < 1) {
        std::fprintf(stderr, "usage: load_bench [ROUNDS]\n");
        return 2;
    }
    return RunParent(fs::read_symlink("/proc/self/exe").string(), rounds);
}
