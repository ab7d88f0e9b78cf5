// The program's window, loop and frame against a bare SDL2 loop that draws the same frames
// with nothing between it and the GL driver. Needs a display:
//
//   cmake --preset linux-bench && cmake --build --preset linux-bench -j2 &&
//   scripts/with-xvfb.sh build/linux-bench/bench/frame_bench [PAIRS] [--callgrind]
//
// Each pair runs both, one after the other, each in a fresh process: frames 101 to 3100 with
// our logo (the cost of a frame depends on how much of the window the cube covers, so both
// count the same frames), then start-up alone with a 4096 x 4096 logo, which the program loads
// with its own loader and the bare loop with stb_image. PAIRS defaults to 9. Printed: medians
// of frames per second and their ratio, start to first frame (process start to the return of
// the first buffer swap) and peak memory (ru_maxrss) of each.
// --callgrind instead runs each once under callgrind for frames 101 to 400 and prints the
// instructions per frame spent outside the GL driver (Mesa and its JIT code).
#include <SDL.h>
#include <valgrind/callgrind.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_pictures.h"
#include "bench/child_process.h"
#include "bench/median.h"
#include "platform.h"
#include "scene/logo_cube.h"
#include "shell/program.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#include <stb/stb_image.h>

namespace {

namespace fs = std::filesystem;

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---------------------------------------------------------------------------------------------
// What a child measures, counted the same way by both loops.

struct FrameCounter {
    long first = 101;
    long last = 3100;
    std::int64_t processStartNs = 0;
    long frames = 0;
    std::int64_t firstFrameNs = 0;
    std::int64_t beforeFirstNs = 0;  // when frame `first` starts
    std::int64_t afterLastNs = 0;

    // Called after each presented frame; true when the last one has been drawn.
    bool Presented() {
        ++frames;
        const std::int64_t now = NowNs();
        if (frames == 1) {
            firstFrameNs = now;
        }
        if (frames == first - 1) {
            beforeFirstNs = now;
            CALLGRIND_TOGGLE_COLLECT;
        }
        if (frames == last) {
            afterLastNs = now;
            if (first > 1) {
                CALLGRIND_TOGGLE_COLLECT;
            }
            return true;
        }
        return false;
    }

    void Print() const {
        const double seconds = static_cast<double>(afterLastNs - beforeFirstNs) / 1e9;
        std::printf("%.3f %.3f\n", static_cast<double>(last - first + 1) / seconds,
                    static_cast<double>(firstFrameNs - processStartNs) / 1e6);
    }
};

FrameCounter counter;

// The program's frame, counted: the program itself runs it (RunProgram), as its entry does.
void CountedFrame() {
    RenderFrame();
    if (counter.Presented()) {
        PostQuitMessage(0);
    }
}

// The bare loop draws 640 x 480: a client of another size would not be a fair match. The size
// is the one the program draws at, from the window's last WM_SIZE.
void CheckClientSize(bool /*logoLoaded*/) {
    const int width = RenderWindow::ClientWidth();
    const int height = RenderWindow::ClientHeight();
    if (width != 640 || height != 480) {
        std::fprintf(stderr, "frame_bench: the client is %d x %d, the bare loop draws 640 x 480\n", width, height);
    }
}

int RunOurs() {
    if (!RunProgram(CountedFrame, CheckClientSize).started) {
        return 1;  // the box has said why
    }
    counter.Print();
    return 0;
}

// The bare loop: the same frame written straight against GL, the same state and projection.
struct Corner {
    GLfloat s, t;
    GLfloat x, y, z;
};

constexpr Corner kFaces[24] = {
    {0, 0, -1, -1, 1},  {1, 0, 1, -1, 1},  {1, 1, 1, 1, 1},    {0, 1, -1, 1, 1},   {1, 0, -1, -1, -1},
    {1, 1, -1, 1, -1},  {0, 1, 1, 1, -1},  {0, 0, 1, -1, -1},  {0, 1, -1, 1, -1},  {0, 0, -1, 1, 1},
    {1, 0, 1, 1, 1},    {1, 1, 1, 1, -1},  {1, 1, -1, -1, -1}, {0, 1, 1, -1, -1},  {0, 0, 1, -1, 1},
    {1, 0, -1, -1, 1},  {1, 0, 1, -1, -1}, {1, 1, 1, 1, -1},   {0, 1, 1, 1, 1},    {0, 0, 1, -1, 1},
    {0, 0, -1, -1, -1}, {1, 0, -1, -1, 1}, {1, 1, -1, 1, 1},   {0, 1, -1, 1, -1},
};

float Step(float angle) {
    const float next = angle + 0.5f;
    return next >= 360.0f ? next - 360.0f : next;
}

GLuint LoadTextureWithStb(const char* path) {
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_set_flip_vertically_on_load(1);  // bottom row first, as the program uploads it
    stbi_uc* pixels = stbi_load(path, &width, &height, &channels, 3);
    if (pixels == nullptr) {
        return 0;
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    stbi_image_free(pixels);
    return name;
}

int RunBare(int width, int height) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window = SDL_CreateWindow("bare", 0, 0, width, height, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr) {
        return 1;
    }
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / static_cast<double>(height), static_cast<double>(0.1f), 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glEnable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    const GLuint texture = LoadTextureWithStb("logo.bmp");

    float angleX = 0, angleY = 0, angleZ = 0;
    bool turningY = false, turningZ = false;
    bool done = false;
    while (!done) {
        SDL_Event event;
        if (SDL_PollEvent(&event) && event.type == SDL_QUIT) {
            break;
        }
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        glTranslatef(0.0f, 0.0f, -5.0f);
        glRotatef(angleX, 1.0f, 0.0f, 0.0f);
        glRotatef(angleY, 0.0f, 1.0f, 0.0f);
        glRotatef(angleZ, 0.0f, 0.0f, 1.0f);
        glBindTexture(GL_TEXTURE_2D, texture);
        glBegin(GL_QUADS);
        for (const Corner& corner : kFaces) {
            glTexCoord2f(corner.s, corner.t);
            glVertex3f(corner.x, corner.y, corner.z);
        }
        glEnd();
        angleX = Step(angleX);
        turningY = turningY || angleX > 100.0f;
        if (turningY) {
            angleY = Step(angleY);
            turningZ = turningZ || angleY > 100.0f;
        }
        if (turningZ) {
            angleZ = Step(angleZ);
        }
        SDL_GL_SwapWindow(window);
        done = counter.Presented();
    }
    counter.Print();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The parent.

struct Run {
    bool ok = false;
    double fps = 0;
    double startMs = 0;
    double peakMiB = 0;
};

struct Launch {
    std::string self;
    std::string folder;  // holds logo.bmp; the child starts there, as the program does
    std::string loop;
    long first;
    long last;
    std::vector<std::string> wrapper;  // e.g. valgrind and its options
};

Run RunChild(const Launch& launch) {
    std::vector<std::string> words = launch.wrapper;
    for (const std::string& word : {launch.self, std::string("--child"), launch.loop, std::to_string(launch.first),
                                    std::to_string(launch.last), std::to_string(NowNs())}) {
        words.push_back(word);
    }
    const ChildProcessResult child = RunChildProcess(words, launch.folder);
    Run run;
    run.ok = child.ok && std::sscanf(child.output.c_str(), "%lf %lf", &run.fps, &run.startMs) == 2;
    run.peakMiB = child.peakMiB;
    return run;
}

bool WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Self cost (instructions) per object in a callgrind profile; calls' inclusive costs skipped.
std::map<std::string, double> CostPerObject(const std::string& path) {
    std::map<std::string, double> cost;
    std::map<std::string, std::string> names;  // "(id)" -> name
    std::ifstream in(path);
    std::string line;
    std::string object = "???";
    bool skipNext = false;
    const auto resolve = [&names](const std::string& value) {
        if (value.empty() || value[0] != '(') {
            return value;
        }
        const std::size_t close = value.find(')');
        const std::string id = value.substr(0, close + 1);
        if (close + 1 < value.size()) {
            names[id] = value.substr(close + 2);
        }
        return names[id];
    };
    while (std::getline(in, line)) {
        if (line.rfind("ob=", 0) == 0) {
            object = resolve(line.substr(3));
        } else if (line.rfind("cob=", 0) == 0) {
            resolve(line.substr(4));
        } else if (line.rfind("calls=", 0) == 0) {
            skipNext = true;
        } else if (!line.empty() && (std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '+' ||
                                     line[0] == '-' || line[0] == '*')) {
            if (skipNext) {
                skipNext = false;
                continue;
            }
            const std::size_t space = line.find(' ');
            if (space != std::string::npos) {
                cost[object] += std::strtod(line.c_str() + space + 1, nullptr);
            }
        }
    }
    return cost;
}

// Mesa's libraries and its generated code, which has no object of its own.
bool IsDriver(const std::string& object) {
    const std::string name = fs::path(object).filename().string();
    for (const char* part : {"libGL", "libglapi", "libgallium", "_dri.so", "libLLVM", "libEGL", "libGLX", "???"}) {
        if (name.find(part) != std::string::npos || object == "???") {
            return true;
        }
    }
    return false;
}

int RunCallgrind(Launch launch) {
    launch.first = 101;
    launch.last = 400;
    const double frames = static_cast<double>(launch.last - launch.first + 1);
    std::map<std::string, double> outside;
    for (const char* loop : {"ours", "bare"}) {
        const std::string profile = launch.folder + "/callgrind." + loop;
        launch.loop = loop;
        launch.wrapper = {"valgrind", "--tool=callgrind", "--collect-atstart=no", "--callgrind-out-file=" + profile};
        if (!RunChild(launch).ok) {
            std::fprintf(stderr, "frame_bench: %s under callgrind failed\n", loop);
            return 1;
        }
        double total = 0;
        for (const auto& [object, cost] : CostPerObject(profile)) {
            total += cost;
            if (!IsDriver(object)) {
                outside[loop] += cost;
            }
        }
        std::printf("%-4s %.0f instructions per frame in all, %.0f outside the driver\n", loop, total / frames,
                    outside[loop] / frames);
    }
    const double ratio = outside["ours"] / outside["bare"];
    std::printf("instructions per frame outside the driver, ours / bare: %.3f (%s 1.2)\n", ratio,
                ratio <= 1.2 ? "met" : "MISSED");
    return 0;
}

int RunParent(const std::string& self, int pairs, bool callgrind) {
    const fs::path root = fs::temp_directory_path() / ("frame_bench_" + std::to_string(getpid()));
    const fs::path small = root / "small";
    const fs::path large = root / "large";
    fs::create_directories(small);
    fs::create_directories(large);
    const fs::path logo = fs::path(HELVANE_LOGO_PATH);
    fs::copy_file(logo, small / "logo.bmp");
    if (!WriteFile(large / "logo.bmp", MakeDirect(3))) {
        return 1;
    }
    Launch launch{self, small.string(), "ours", 101, 3100, {}};
    int result = 0;
    if (callgrind) {
        result = RunCallgrind(launch);
    } else {
        std::map<std::string, std::vector<double>> fps, start, peak, largeStart, largePeak;
        for (int pair = 0; pair < pairs && result == 0; ++pair) {
            for (const char* loop : {"ours", "bare"}) {
                launch.loop = loop;
                launch.folder = small.string();
                launch.first = 101;
                launch.last = 3100;
                const Run frames = RunChild(launch);
                launch.folder = large.string();
                launch.first = 1;
                launch.last = 2;
                const Run startUp = RunChild(launch);
                if (!frames.ok || !startUp.ok) {
                    std::fprintf(stderr, "frame_bench: %s failed\n", loop);
                    result = 1;
                    break;
                }
                fps[loop].push_back(frames.fps);
                start[loop].push_back(frames.startMs);
                peak[loop].push_back(frames.peakMiB);
                largeStart[loop].push_back(startUp.startMs);
                largePeak[loop].push_back(startUp.peakMiB);
                std::printf("pair %d %-4s %7.1f fps, first frame %6.1f ms, %6.1f MiB; 4096 logo: first frame %7.1f ms, "
                            "%6.1f MiB\n",
                            pair + 1, loop, frames.fps, frames.startMs, frames.peakMiB, startUp.startMs,
                            startUp.peakMiB);
                std::fflush(stdout);
            }
        }
        if (result == 0) {
            const auto ratio = [](std::map<std::string, std::vector<double>>& m) {
                return Median(m["ours"]) / Median(m["bare"]);
            };
            std::printf("\nMedians of %d pairs (this machine is shared: figures move from run to run)\n", pairs);
            std::printf("%-34s %9s %9s %7s\n", "", "ours", "bare", "ratio");
            std::printf("%-34s %9.1f %9.1f %7.3f (%s >= 0.97)\n", "frames per second, frames 101-3100",
                        Median(fps["ours"]), Median(fps["bare"]), ratio(fps), ratio(fps) >= 0.97 ? "met" : "MISSED");
            std::printf("%-34s %9.1f %9.1f %7.3f (%s <= 1.05)\n", "start to first frame, ms", Median(start["ours"]),
                        Median(start["bare"]), ratio(start), ratio(start) <= 1.05 ? "met" : "MISSED");
            std::printf("%-34s %9.1f %9.1f %7.3f\n", "peak memory, MiB", Median(peak["ours"]), Median(peak["bare"]),
                        ratio(peak));
            std::printf("%-34s %9.1f %9.1f %7.3f\n", "4096 logo: start to first frame, ms", Median(largeStart["ours"]),
                        Median(largeStart["bare"]), ratio(largeStart));
            std::printf("%-34s %9.1f %9.1f %7.3f\n", "4096 logo: peak memory, MiB", Median(largePeak["ours"]),
                        Median(largePeak["bare"]), ratio(largePeak));
        }
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--child") == 0) {
        counter.first = std::atol(argv[3]);
        counter.last = std::atol(argv[4]);
        counter.processStartNs = std::atoll(argv[5]);
        return std::strcmp(argv[2], "ours") == 0 ? RunOurs() : RunBare(640, 480);
    }
    int pairs = 9;
    bool callgrind = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--callgrind") == 0) {
            callgrind = true;
        } else if (std::atoi(argv[i]) > 0) {
            pairs = std::atoi(argv[i]);
        } else {
            std::fprintf(stderr, "usage: frame_bench [PAIRS] [--callgrind]\n");
            return 2;
        }
    }
    return RunParent(fs::read_symlink("/proc/self/exe").string(), pairs, callgrind);
}
