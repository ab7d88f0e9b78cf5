// How fast our bitmap decoder turns 4096 x 4096 pictures into RGB rows, next to stb_image, SDL2
// and plain memory copies of the same output size, all in one run. Ends with a table of ratios.
// Run it (about a minute):
//   cmake --preset linux-bench && cmake --build --preset linux-bench && build/linux-bench/bench/bmp_bench
// Any Google Benchmark flag may be added; without flags every case runs 5 times and the medians
// are compared.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "scene/bmp_decoder.h"
#include "tests/support/bmp_builder.h"

// stb_image, read as a system header so that our warnings do not apply to it. Only its bitmap
// reader is built, which spares it the probing for other formats.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#include <stb/stb_image.h>

namespace {

constexpr int kSide = 4096;
constexpr std::size_t kRgbBytes = std::size_t{kSide} * kSide * 3;

// ---------------------------------------------------------------------------------------------
// Test pictures: smooth gradients with noise, so that nothing compresses into a single colour.

// A small fast generator: the pictures are the same in every run.
class Noise {
public:
    std::uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    std::uint8_t Byte(unsigned spread) { return static_cast<std::uint8_t>(Next() % spread); }

private:
    std::uint32_t state_ = 0x9e3779b9u;
};

// A 4096 x 4096 bitmap of the given depth and compression; colour entries are 4 bytes each.
Bytes MakeBitmap(unsigned bits, std::uint32_t compression, Bytes colourTable, Bytes pixels) {
    BitmapRecipe recipe;
    recipe.width = kSide;
    recipe.height = kSide;
    recipe.bitCount = static_cast<std::uint16_t>(bits);
    recipe.compression = compression;
    recipe.coloursUsed = static_cast<std::uint32_t>(colourTable.size() / 4);
    recipe.colourTable = std::move(colourTable);
    recipe.pixels = std::move(pixels);
    return BuildBitmap(recipe);
}

std::uint8_t Clamp(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// Blue, green, red of the gradient at (x, y), with up to 16 levels of noise.
void GradientBgr(Noise& noise, int x, int y, std::uint8_t* bgr) {
    bgr[0] = Clamp((x + y) / 32 + noise.Byte(16));
    bgr[1] = Clamp(y / 16 + noise.Byte(16));
    bgr[2] = Clamp(x / 16 + noise.Byte(16));
}

Bytes MakeDirect(unsigned bytesPerPixel) {
    const std::size_t stride = std::size_t{kSide} * bytesPerPixel;  // already a multiple of 4
    Bytes pixels(stride * kSide);
    Noise noise;
    for (int y = 0; y < kSide; ++y) {
        std::uint8_t* row = pixels.data() + stride * static_cast<std::size_t>(y);
        for (int x = 0; x < kSide; ++x) {
            GradientBgr(noise, x, y, row + static_cast<std::size_t>(x) * bytesPerPixel);
        }
    }
    return MakeBitmap(bytesPerPixel * 8, 0, {}, std::move(pixels));
}

Bytes GradientPalette(unsigned colours) {
    Bytes table;
    for (unsigned i = 0; i < colours; ++i) {
        const unsigned level = i * 255 / (colours - 1);
        table.insert(table.end(), {static_cast<std::uint8_t>(255 - level), static_cast<std::uint8_t>(level / 2),
                                   static_cast<std::uint8_t>(level), 0});
    }
    return table;
}

// The index of a diagonal gradient with noise.
std::uint8_t GradientIndex(Noise& noise, int x, int y) {
    return static_cast<std::uint8_t>(((x + y) / 32 + noise.Byte(8)) & 255);
}

Bytes MakePaletted8() {
    Bytes pixels;
    pixels.reserve(std::size_t{kSide} * kSide);
    Noise noise;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            pixels.push_back(GradientIndex(noise, x, y));
        }
    }
    return MakeBitmap(8, 0, GradientPalette(256), std::move(pixels));
}

// Ordered dithering of a gradient: about as many 0 as 1 bits, in irregular patterns.
Bytes MakeOneBit() {
    Bytes pixels;
    Noise noise;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; x += 8) {
            unsigned byte = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const unsigned level = static_cast<unsigned>((x + bit) * 255 / kSide);
                byte = byte << 1 | (noise.Byte(256) < level ? 1u : 0u);
            }
            pixels.push_back(static_cast<std::uint8_t>(byte));
        }
    }
    return MakeBitmap(1, 0, {0x40, 0x20, 0x10, 0, 0xd0, 0xf0, 0xff, 0}, std::move(pixels));
}

// Rows of runs 1 to 64 pixels long with now and then a literal stretch of 3 to 34 noisy indexes,
// as a paint program's flat areas and edges give.
void AppendRle8Row(Bytes& stream, Noise& noise, int y) {
    int x = 0;
    while (x < kSide) {
        const int left = kSide - x;
        if (noise.Byte(4) == 0 && left >= 3) {
            const int count = std::min(3 + static_cast<int>(noise.Byte(32)), left);
            stream.push_back(0);
            stream.push_back(static_cast<std::uint8_t>(count));
            for (int i = 0; i < count; ++i) {
                stream.push_back(GradientIndex(noise, x + i, y));
            }
            if (count % 2 != 0) {
                stream.push_back(0);
            }
            x += count;
        } else {
            const int count = std::min(1 + static_cast<int>(noise.Byte(64)), left);
            stream.push_back(static_cast<std::uint8_t>(count));
            stream.push_back(GradientIndex(noise, x, y));
            x += count;
        }
    }
    stream.push_back(0);
    stream.push_back(0);
}

Bytes MakeRle8() {
    Bytes stream;
    Noise noise;
    for (int y = 0; y < kSide; ++y) {
        AppendRle8Row(stream, noise, y);
    }
    stream.push_back(0);
    stream.push_back(1);
    return MakeBitmap(8, 1, GradientPalette(256), std::move(stream));
}

// ---------------------------------------------------------------------------------------------
// The decoders, each producing packed 24-bit RGB rows and releasing them.

bool DecodeOurs(const Bytes& file) {
    const BmpDecodeResult result = DecodeBmp(file.data(), file.size());
    benchmark::DoNotOptimize(result.image);
    FreeRgbImage(result.image);
    return result.image != nullptr;
}

bool DecodeStb(const Bytes& file) {
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height, &channels, 3);
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
    return pixels != nullptr;
}

SDL_Surface* LoadWithSdl(const Bytes& file) {
    SDL_RWops* stream = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
    SDL_Surface* loaded = SDL_LoadBMP_RW(stream, 1);
    if (loaded == nullptr) {
        return nullptr;
    }
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(loaded);
    return rgb;
}

bool DecodeSdl(const Bytes& file) {
    SDL_Surface* rgb = LoadWithSdl(file);
    benchmark::DoNotOptimize(rgb);
    SDL_FreeSurface(rgb);
    return rgb != nullptr;
}

// Our output is bottom row first, SDL's top row first: compares the two row by row.
bool SameAsSdl(const Bytes& file) {
    const BmpDecodeResult ours = DecodeBmp(file.data(), file.size());
    SDL_Surface* theirs = LoadWithSdl(file);
    bool same = ours.image != nullptr && theirs != nullptr;
    const std::size_t rowBytes = std::size_t{kSide} * 3;
    for (int y = 0; same && y < kSide; ++y) {
        const auto* theirRow = static_cast<const std::uint8_t*>(theirs->pixels) + static_cast<std::size_t>(theirs->pitch) * static_cast<std::size_t>(kSide - 1 - y);
        same = std::memcmp(ours.image->pixels + rowBytes * static_cast<std::size_t>(y), theirRow, rowBytes) == 0;
    }
    FreeRgbImage(ours.image);
    SDL_FreeSurface(theirs);
    return same;
}

// ---------------------------------------------------------------------------------------------
// Benchmarks. Each reports bytes of RGB output per second, so every row of the table is
// measured against the same 48 MiB.

void RunDecoder(benchmark::State& state, const Bytes& file, const std::function<bool(const Bytes&)>& decode) {
    for (auto _ : state) {
        if (!decode(file)) {
            state.SkipWithError("the decoder refused the picture");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kRgbBytes));
}

// The floor for any decoder writing into a buffer that is already mapped.
void CopyIntoWarmBuffer(benchmark::State& state) {
    Bytes source(kRgbBytes, 0x5a);
    Bytes target(kRgbBytes, 0);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), kRgbBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kRgbBytes));
}

// What a decoder that hands out a new picture really competes with: a new block whose pages the
// system must map on first touch.
void CopyIntoFreshBlock(benchmark::State& state) {
    Bytes source(kRgbBytes, 0x5a);
    for (auto _ : state) {
        void* target = std::malloc(kRgbBytes);
        benchmark::DoNotOptimize(target);
        std::memcpy(target, source.data(), kRgbBytes);
        benchmark::ClobberMemory();
        std::free(target);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kRgbBytes));
}

struct Picture {
    std::string name;
    Bytes file;
    bool stbCanRead;  // stb_image has no run-length support
};

std::vector<Picture>& Pictures() {
    static std::vector<Picture> pictures = [] {
        std::vector<Picture> made;
        made.push_back({"24bit", MakeDirect(3), true});
        made.push_back({"32bit", MakeDirect(4), true});
        made.push_back({"8bit", MakePaletted8(), true});
        made.push_back({"rle8", MakeRle8(), false});
        made.push_back({"1bit", MakeOneBit(), true});
        return made;
    }();
    return pictures;
}

void RegisterAll() {
    benchmark::RegisterBenchmark("memcpy/warm", CopyIntoWarmBuffer)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("memcpy/fresh_malloc", CopyIntoFreshBlock)->Unit(benchmark::kMillisecond);
    for (const Picture& picture : Pictures()) {
        const Bytes* file = &picture.file;
        benchmark::RegisterBenchmark((picture.name + "/ours").c_str(), [file](benchmark::State& state) {
            RunDecoder(state, *file, DecodeOurs);
        })->Unit(benchmark::kMillisecond);
        if (picture.stbCanRead) {
            benchmark::RegisterBenchmark((picture.name + "/stb").c_str(), [file](benchmark::State& state) {
                RunDecoder(state, *file, DecodeStb);
            })->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark((picture.name + "/sdl2").c_str(), [file](benchmark::State& state) {
            RunDecoder(state, *file, DecodeSdl);
        })->Unit(benchmark::kMillisecond);
    }
}

// ---------------------------------------------------------------------------------------------
// The ratio table: keeps the median rate of every case while the console shows the runs.

class MedianCollector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            const auto rate = run.counters.find("bytes_per_second");
            if (run.error_occurred || rate == run.counters.end()) {
                continue;
            }
            // With repetitions only the median counts; a single run stands for itself.
            if (run.aggregate_name == "median" || (run.run_type == Run::RT_Iteration && run.repetitions <= 1)) {
                medians_[run.run_name.function_name] = rate->second.value;
            }
        }
        ConsoleReporter::ReportRuns(reports);
    }

    double Rate(const std::string& name) const {
        const auto found = medians_.find(name);
        return found == medians_.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> medians_;
};

// Goals, as ratios of our rate to another's (0 when there is no goal).
struct Goal {
    const char* picture;
    double overFreshCopy;
    double overStb;
    double overSdl;
};

constexpr Goal kGoals[] = {
    {"24bit", 0.9, 2.5, 0}, {"32bit", 0.9, 2.5, 0}, {"8bit", 0.9, 2.5, 0}, {"rle8", 0, 0, 2.0}, {"1bit", 0, 0, 2.0},
};

std::string Ratio(double ours, double theirs, double goal) {
    if (ours <= 0 || theirs <= 0) {
        return "-";
    }
    const double ratio = ours / theirs;
    char text[48];
    if (goal > 0) {
        std::snprintf(text, sizeof text, "%.2fx (%s %.1fx)", ratio, ratio >= goal ? "met" : "MISSED", goal);
    } else {
        std::snprintf(text, sizeof text, "%.2fx", ratio);
    }
    return text;
}

void PrintRatioTable(const MedianCollector& medians) {
    const double freshCopy = medians.Rate("memcpy/fresh_malloc");
    std::printf("\nMedian MB/s of RGB output (warm memcpy %.0f, fresh malloc + memcpy %.0f)\n",
                medians.Rate("memcpy/warm") / 1e6, freshCopy / 1e6);
    std::printf("%-6s %9s %9s %9s | %-22s %-22s %-22s\n", "", "ours", "stb", "sdl2", "ours / fresh memcpy",
                "ours / stb", "ours / sdl2");
    for (const Goal& goal : kGoals) {
        const std::string name = goal.picture;
        const double ours = medians.Rate(name + "/ours");
        const double stb = medians.Rate(name + "/stb");
        const double sdl = medians.Rate(name + "/sdl2");
        std::printf("%-6s %9.0f %9.0f %9.0f | %-22s %-22s %-22s\n", goal.picture, ours / 1e6, stb / 1e6, sdl / 1e6,
                    Ratio(ours, freshCopy, goal.overFreshCopy).c_str(), Ratio(ours, stb, goal.overStb).c_str(),
                    Ratio(ours, sdl, goal.overSdl).c_str());
    }
}

bool CheckPictures() {
    bool allSame = true;
    for (const Picture& picture : Pictures()) {
        if (!SameAsSdl(picture.file)) {
            std::fprintf(stderr, "%s: our pixels differ from SDL2's\n", picture.name.c_str());
            allSame = false;
        }
    }
    return allSame;
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults that keep the whole run near a minute; flags given on the command line
    // come later and win.
    char repetitions[] = "--benchmark_repetitions=5";
    char minTime[] = "--benchmark_min_time=0.3";
    char onlyAggregates[] = "--benchmark_report_aggregates_only=true";
    std::vector<char*> args{argv[0], repetitions, minTime, onlyAggregates};
    for (int i = 1; i < argc; ++i) {
        args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    if (!CheckPictures()) {
        return 1;
    }
    RegisterAll();
    MedianCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatioTable(reporter);
    benchmark::Shutdown();
    return 0;
}
