// The JavaScript side of OpenGL 1.1 on WebGL 2 (webgl_calls.js): only WebGL calls, on the
// context made current with helvane_webgl_bind. Contexts and textures are small numbers the
// JavaScript keeps the WebGL objects under; 0 is none. None of these throws, also on a lost
// context, where they do nothing.
#pragma once

#include <cstdint>

extern "C" {

// A WebGL 2 context on Module.canvas with one shader pair, one vertex buffer and a 1 x 1
// white texture; 0 when the browser has no WebGL 2 or the canvas already has a live context.
int helvane_webgl_create(int alpha, int depth, int stencil);
// The context the calls below go to; 0 for none.
void helvane_webgl_bind(int context);
// Gives the context back to the browser at once.
void helvane_webgl_delete(int context);
// The browser's MAX_TEXTURE_SIZE for the bound context (0 on a lost one).
int helvane_webgl_max_texture_size();
// Tells the page what became of a level-0 texture image: `why` 0, taken; 1, refused as larger
// than `limit` a side; 2, refused for want of memory.
void helvane_webgl_report_image(int width, int height, int why, int limit);
// 1 while the browser is still linking the bound context's shaders, where it can tell without
// waiting for the link (KHR_parallel_shader_compile); 0 once linked, and where it cannot tell.
int helvane_webgl_link_pending();
// WebGL's own error for the bound context, taken from its flags as getError takes it; 0 for
// none, also on a lost context.
int helvane_webgl_error();
// Whether the bound context's shader pair linked: 1 when it did (or the context is lost, where
// nothing draws), 0 when it did not, after writing why to the console (the program's stderr).
int helvane_webgl_program_linked();

void helvane_webgl_clear_color(float red, float green, float blue, float alpha);
// `mask` in WebGL's bits (the colour, depth and stencil bits are GL's own).
void helvane_webgl_clear(int mask);
void helvane_webgl_viewport(int x, int y, int width, int height);
void helvane_webgl_depth_func(int func);
// `capability` one of WebGL's (GL_DEPTH_TEST, GL_CULL_FACE, GL_BLEND, GL_DITHER).
void helvane_webgl_set_capability(int capability, int on);

// A texture object of the bound context; 0 when it has none to give (a lost context).
int helvane_webgl_texture_create();
// Level `level` of `texture` as `width` x `height` RGBA texels, 4 bytes each, rows packed
// bottom first; null `texels` leaves them 0.
void helvane_webgl_texture_image(int texture, int level, int width, int height, const std::uint8_t* texels);
void helvane_webgl_texture_parameters(int texture, int minFilter, int magFilter, int wrapS, int wrapT);

// One batch: `count` vertices of 5 floats (x, y, z, s, t) drawn as WebGL `mode` with the
// three column-major matrices (modelview, projection, texture: 48 floats), the texture
// (0: the white one) and the current colour.
void helvane_webgl_draw(int mode, const float* vertices, int count, const float* matrices, int texture,
                        float red, float green, float blue, float alpha);

}
