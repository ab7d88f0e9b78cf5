// The bare peer of the page benchmark: what a page drawing the same frames needs and nothing
// more. It fetches logo.bmp, decodes it with the minimal decoder below, and draws the
// spinning textured cube in immediate-mode GL (emscripten's legacy GL emulation), one frame per
// requestAnimationFrame through emscripten_set_main_loop: the browser's own frame callback, so
// no ASYNCIFY, no file system and no window layer. Counts its frames in window.peer
// (frames, firstFrameTime) for the benchmark driver.
#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <emscripten/emscripten.h>
#include <stdint.h>
#include <stdlib.h>

static GLuint logoTexture;
static float angleX, angleY, angleZ;
static int turningY, turningZ;

// One corner: texture coordinates, then position. Six faces of four, counter-clockwise from
// outside; t = 0 on the lower edge of the front face, where the logo stands upright.
static const GLfloat kFaces[24][5] = {
    {0, 0, -1, -1, 1},  {1, 0, 1, -1, 1},   {1, 1, 1, 1, 1},    {0, 1, -1, 1, 1},
    {1, 0, -1, -1, -1}, {1, 1, -1, 1, -1},  {0, 1, 1, 1, -1},   {0, 0, 1, -1, -1},
    {0, 1, -1, 1, -1},  {0, 0, -1, 1, 1},   {1, 0, 1, 1, 1},    {1, 1, 1, 1, -1},
    {1, 1, -1, -1, -1}, {0, 1, 1, -1, -1},  {0, 0, 1, -1, 1},   {1, 0, -1, -1, 1},
    {1, 0, 1, -1, -1},  {1, 1, 1, 1, -1},   {0, 1, 1, 1, 1},    {0, 0, 1, -1, 1},
    {0, 0, -1, -1, -1}, {1, 0, -1, -1, 1},  {1, 1, -1, 1, 1},   {0, 1, -1, 1, -1},
};

static float Step(float angle) {
    float next = angle + 0.5f;
    return next >= 360.0f ? next - 360.0f : next;
}

static uint32_t Le32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The minimal decoder: 24-bit, uncompressed, bottom-up rows (the logo's format, nothing else).
// Returns tightly packed RGB rows, bottom row first, or NULL.
static uint8_t* DecodeBmp24(const uint8_t* file, int size, int* width, int* height) {
    if (size < 54 || file[0] != 'B' || file[1] != 'M') {
        return NULL;
    }
    const uint32_t offset = Le32(file + 10);
    const int32_t w = (int32_t)Le32(file + 18);
    const int32_t h = (int32_t)Le32(file + 22);
    if (file[28] != 24 || Le32(file + 30) != 0 || w <= 0 || h <= 0 || w > 4096 || h > 4096) {
        return NULL;
    }
    const uint32_t stride = ((uint32_t)w * 3 + 3) & ~3u;
    if (offset > (uint32_t)size || stride * (uint32_t)h > (uint32_t)size - offset) {
        return NULL;
    }
    uint8_t* rgb = malloc((size_t)w * (size_t)h * 3);
    if (rgb == NULL) {
        return NULL;
    }
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* in = file + offset + stride * (uint32_t)y;
        uint8_t* out = rgb + (size_t)w * 3 * (size_t)y;
        for (int32_t x = 0; x < w; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    *width = w;
    *height = h;
    return rgb;
}

static void DrawFrame(void) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -5.0f);
    glRotatef(angleX, 1.0f, 0.0f, 0.0f);
    glRotatef(angleY, 0.0f, 1.0f, 0.0f);
    glRotatef(angleZ, 0.0f, 0.0f, 1.0f);
    glBindTexture(GL_TEXTURE_2D, logoTexture);
    glBegin(GL_QUADS);
    for (int i = 0; i < 24; ++i) {
        glTexCoord2f(kFaces[i][0], kFaces[i][1]);
        glVertex3f(kFaces[i][2], kFaces[i][3], kFaces[i][4]);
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
    // The frame is handed to the browser when this callback returns.
    EM_ASM({
        if (++peer.frames === 1) peer.firstFrameTime = performance.now();
    });
}

static void StartDrawing(void* unused, void* file, int size) {
    (void)unused;
    int width = 0;
    int height = 0;
    uint8_t* rgb = DecodeBmp24(file, size, &width, &height);
    if (rgb == NULL) {
        EM_ASM({ peer.failure = 'logo.bmp is not a 24-bit uncompressed BMP'; });
        return;
    }
    glGenTextures(1, &logoTexture);
    glBindTexture(GL_TEXTURE_2D, logoTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    free(rgb);
    emscripten_set_main_loop(DrawFrame, 0, 0);
}

static void LogoMissing(void* unused) {
    (void)unused;
    EM_ASM({ peer.failure = 'no logo.bmp'; });
}

int main(void) {
    emscripten_async_wget_data("logo.bmp", NULL, StartDrawing, LogoMissing);

    // The context comes from emscripten's EGL: the legacy GL emulation sets itself up on a
    // context made there (not on one from html5.h's emscripten_webgl_create_context).
    static const EGLint kConfig[] = {EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_DEPTH_SIZE, 16, EGL_NONE};
    static const EGLint kContext[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    EGLConfig config;
    EGLint configs = 0;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
    if (eglInitialize(display, NULL, NULL) && eglChooseConfig(display, kConfig, &config, 1, &configs) && configs == 1) {
        surface = eglCreateWindowSurface(display, config, 0, NULL);
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, kContext);
    }
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, context)) {
        EM_ASM({ peer.failure = 'no WebGL context'; });
        return 1;
    }
    glViewport(0, 0, 640, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 640.0 / 480.0, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    return 0;
}
