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

#include "bmp/bmp_decoder.h"
#include "bench/bench_pictures.h"

// stb_image, read as a system header so that our warnings do not apply to it. Only its bitmap
// reader is built, which spares it the probing for other formats.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#include <stb/stb_image.h>

namespace {

constexpr int kSide = kBenchSide;
constexpr std::size_t kRgbBytes = std::size_t{kSide} * kSide * 3;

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
