// Where the page's Save starts its own run of the program: at the loop's first frame, set
// before main as that many steps would leave the cube, so no frame is drawn to be thrown away.
#include <emscripten.h>

#include "scene/logo_cube.h"

extern "C" EMSCRIPTEN_KEEPALIVE void helvane_web_start_at(int frame) { SeekLogoCube(frame); }
