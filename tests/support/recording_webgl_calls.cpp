// The recording stand-in for webgl_calls.js: see recording_webgl_calls.h.
#include "recording_webgl_calls.h"

#include "webgl_calls.h"

#include <algorithm>
#include <cstddef>

namespace recording_webgl {

// Stands in for the WebGL calls by recording them: every function appends its own name, without
// the prefix, to one shared log, so the order of calls can be checked. Many also store their
// arguments, or answer from values set beforehand in the same record. That record is a
// function-local static, built on first use and kept until the process ends, so its counters,
// queues and binding carry over until something resets them.
Calls& Recorded() {
    static Calls calls;
    return calls;
}

}  // namespace recording_webgl

using recording_webgl::Recorded;

extern "C" {

int helvane_webgl_create(int, int, int) {
    Recorded().log.push_back("create");
    if (!Recorded().givesContexts) return 0;
    // Numbers start at 1, which keeps 0 free for a refused creation; a refusal uses up no number,
    // and creating does not bind.
    return ++Recorded().contextsMade;
}

void helvane_webgl_bind(int context) {
    Recorded().log.push_back("bind");
    Recorded().bound = context;
}

void helvane_webgl_delete(int context) {
    Recorded().log.push_back("delete");
    // Deleting a context that is not bound leaves the binding alone.
    if (Recorded().bound == context) Recorded().bound = 0;
}

int helvane_webgl_max_texture_size() {
    Recorded().log.push_back("max_texture_size");
    // Without a bound context the answer is 0, whatever limit is set.
    return Recorded().bound != 0 ? Recorded().maxTextureSize : 0;
}

void helvane_webgl_report_image(int width, int height, int why, int limit) {
    Recorded().log.push_back("report_image");
    Recorded().reports.push_back({width, height, why, limit});
}

int helvane_webgl_error() {
    Recorded().log.push_back("error");
    auto& errors = Recorded().errors;
    // Each call takes one queued error, oldest first: with 5 and 7 queued, three calls give 5, 7
    // and 0.
    if (errors.empty()) return 0;
    const int error = errors.front();
    errors.pop_front();
    return error;
}

int helvane_webgl_program_linked() {
    Recorded().log.push_back("program_linked");
    return Recorded().linked ? 1 : 0;
}

void helvane_webgl_clear_color(float red, float green, float blue, float alpha) {
    Recorded().log.push_back("clear_color");
    Recorded().clearColour = {red, green, blue, alpha};
}

void helvane_webgl_clear(int mask) {
    Recorded().log.push_back("clear");
    Recorded().clears.push_back(mask);
}

void helvane_webgl_viewport(int, int, int, int) {
    Recorded().log.push_back("viewport");
}

void helvane_webgl_depth_func(int) {
    Recorded().log.push_back("depth_func");
}

void helvane_webgl_set_capability(int capability, int on) {
    Recorded().log.push_back("set_capability");
    Recorded().capabilities.push_back({capability, on});
}

int helvane_webgl_texture_create() {
    Recorded().log.push_back("texture_create");
    return ++Recorded().texturesMade;
}

void helvane_webgl_texture_image(int texture, int level, int width, int height, const std::uint8_t* texels) {
    Recorded().log.push_back("texture_image");
    std::vector<std::uint8_t> copy;
    // Copied at four bytes per texel, so 2 by 2 takes 16, and the record outlives the caller's
    // buffer. Null texels still record an image, with no bytes.
    if (texels != nullptr) copy.assign(texels, texels + static_cast<std::ptrdiff_t>(width) * height * 4);
    Recorded().images.push_back({texture, level, width, height, copy});
}

void helvane_webgl_texture_parameters(int texture, int minFilter, int magFilter, int wrapS, int wrapT) {
    Recorded().log.push_back("texture_parameters");
    Recorded().parameters.push_back({texture, minFilter, magFilter, wrapS, wrapT});
}

void helvane_webgl_draw(int mode, const float* vertices, int count, const float* matrices, int texture, float red,
                        float green, float blue, float alpha) {
    Recorded().log.push_back("draw");
    // Five floats per vertex: a count of 3 reads 15. The context is the one bound at this moment.
    recording_webgl::Draw draw{Recorded().bound, mode, std::vector<float>(vertices, vertices + count * 5), {}, texture,
                               {red, green, blue, alpha}};
    std::copy(matrices, matrices + 48, draw.matrices.begin());
    Recorded().draws.push_back(draw);
}

}
