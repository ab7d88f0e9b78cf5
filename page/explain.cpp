// The page's picture checker, a small module of its own that the page fetches only when a
// visitor gives it a picture: the program's own decoder says whether it takes the bytes and at
// what size, and the project's explainer says why it does not, in bmpcheck's words.
#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "bmp/bmp_decoder.h"
#include "bmp/bmp_explain.h"

extern "C" EMSCRIPTEN_KEEPALIVE int helvane_bmp_accepts(const std::uint8_t* data, std::size_t size, int* width,
                                                        int* height) {
    const BmpDecodeResult result = DecodeBmp(data, size);
    if (result.image == nullptr) return 0;
    *width = result.image->width;
    *height = result.image->height;
    FreeRgbImage(result.image);
    return 1;
}

// Why the program refuses `data`, for a file called `name`; empty when it takes it. Without
// `withFix` the shell command that would convert the file is left off: a visitor in a browser
// has no shell, and the page converts every picture the browser reads.
extern "C" EMSCRIPTEN_KEEPALIVE const char* helvane_explain(const std::uint8_t* data, std::size_t size,
                                                             const char* name, int withFix) {
    static std::string text;
    const BmpDecodeResult result = DecodeBmp(data, size);
    if (result.image != nullptr) {
        FreeRgbImage(result.image);
        text.clear();
        return text.c_str();
    }
    const RefusalExplanation explained =
        ExplainRefusal(result.reason, std::span<const std::uint8_t>(data, size), size, name);
    text = withFix != 0 ? explained.Line() : explained.why;
    return text.c_str();
}
