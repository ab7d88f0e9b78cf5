// A stand-in for the JavaScript behind OpenGL 1.1 on WebGL 2 (platform/webgl/webgl_calls.h),
// for testing the GL state machine natively: each call is recorded as WebGL would receive it,
// and the answers the browser would give (a context or none, MAX_TEXTURE_SIZE, WebGL's own
// errors, the shader pair's link) are set by the test.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace recording_webgl {

struct Image {
    int texture;
    int level;
    int width;
    int height;
    std::vector<std::uint8_t> texels;  // empty when none were given
};

struct Parameters {
    int texture;
    int minFilter;
    int magFilter;
    int wrapS;
    int wrapT;
};

struct Draw {
    int context;  // the one bound when it was drawn
    int mode;
    std::vector<float> vertices;  // x, y, z, s, t per vertex
    std::array<float, 48> matrices;
    int texture;
    std::array<float, 4> colour;
};

struct Calls {
    // What the browser answers.
    bool givesContexts = true;
    int maxTextureSize = 64;
    bool linked = true;
    std::deque<int> errors;  // WebGL's own, taken one per call of helvane_webgl_error

    // What the layer called, in order, by name without helvane_webgl_; and the arguments.
    std::vector<std::string> log;
    int bound = 0;
    int contextsMade = 0;
    int texturesMade = 0;
    std::vector<Image> images;
    std::vector<std::array<int, 4>> reports;  // the page told of a level-0 image: width, height, why, limit
    std::vector<Parameters> parameters;
    std::vector<Draw> draws;
    std::vector<int> clears;
    std::array<float, 4> clearColour{};
    std::vector<std::array<int, 2>> capabilities;  // capability, on
};

// The record of the calls so far; a test starts it afresh with `Recorded() = {}`.
Calls& Recorded();

}  // namespace recording_webgl
