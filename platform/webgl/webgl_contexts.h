// The contexts of OpenGL 1.1 on WebGL 2: the calls the browser backend makes, makes current
// and deletes them with. The GL functions themselves are the ones <GL/gl.h> and <GL/glu.h>
// declare, defined in this folder one file per GL area as a GL 1.1 state machine, drawn with
// WebGL 2 through a thin layer of our own JavaScript (webgl_calls.js). This comment is their
// contract.
//
// The contract: the functions the program calls, with OpenGL 1.1's meaning, and nothing else
// (scripts/check-contract.py fails when shell/ or scene/ calls a gl*/glu* function that this
// folder does not define):
//   glBegin glEnd glVertex3f glTexCoord2f              immediate mode, batched per glEnd
//   glMatrixMode glLoadIdentity glTranslatef glRotatef  float matrices, as GL keeps them
//   gluPerspective                                      GLU's matrix, multiplied onto the current
//   glViewport glClear glClearColor glDepthFunc glEnable glHint glShadeModel
//   glGenTextures glBindTexture glTexImage2D glTexParameteri glPixelStorei
//   glGetError                                          the layer's error, then WebGL's
// Enums taken: every primitive of glBegin (GL_QUADS, GL_QUAD_STRIP and GL_POLYGON become
// triangles); GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE; every GL 1.1 capability in glEnable
// (GL_TEXTURE_2D, GL_DEPTH_TEST, GL_CULL_FACE, GL_DITHER take effect, GL_BLEND is recorded: with
// the default blend function it changes nothing; the rest are recorded without effect); the
// five hint targets and three modes; GL_FLAT and GL_SMOOTH; glTexImage2D's internal formats
// 1, 2, 3, 4 and every GL 1.1 base and sized format, from GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA,
// GL_RGB, GL_RGBA, GL_LUMINANCE and GL_LUMINANCE_ALPHA pixels of GL_UNSIGNED_BYTE, any size
// WebGL 2 takes (also sides that are not powers of two, as current desktop GL takes them);
// min and mag filters, GL_REPEAT and GL_CLAMP wraps, GL_TEXTURE_PRIORITY; every glPixelStorei
// name (unpack alignment, row length, skipped rows and pixels take effect).
// The texture environment is GL_MODULATE, the default and the only one: texels are kept
// already expanded for it (a GL_LUMINANCE texel L as L, L, L, 1; a GL_ALPHA one as 1, 1, 1, A),
// so one shader pair multiplies the colour by the texel for every format. The default texture
// (name 0) takes images as any other. A texture without a complete image draws in the current
// colour, untextured: no level 0, or under a mipmap filter a level missing, of the wrong size or
// of another base format (every level is kept as 8-bit RGBA, so formats of one base agree).
// Left out, and why: the program never calls them, and no GL 1.1 call here can reach them:
// glColor (the current colour stays white, GL's default; with a constant colour and no
// lighting, flat and smooth shading draw the same), matrix push and pop (each stack holds its
// top matrix only), lighting, fog, stipple, polygon modes, the accumulation buffer (the pixel
// formats have none), texture borders and GL_TEXTURE_1D (GL_INVALID_VALUE and GL_INVALID_ENUM),
// pixel types other than GL_UNSIGNED_BYTE and colour-index pixels (GL_INVALID_ENUM), and
// GL_CLAMP's border colour (it clamps to the edge texel).
// Errors are recorded as GL records them (the first one waits in the layer's flag until
// glGetError), never thrown; texels with no room in memory are GL_OUT_OF_MEMORY. WebGL keeps
// flags of its own, which glGetError gives once the layer's is clear (GL allows several flags).
// The shader pair is asked whether it linked at the context's first draw; if it did not, the
// console says why, once, and every draw draws nothing and records GL_INVALID_OPERATION. With
// no current context every call does nothing; a lost WebGL context draws nothing, throws
// nothing and has no error to give.
// All of this, also what the program's own calls never reach, is proven natively against a
// recording stand-in for the JavaScript (tests/webgl_gl_test.cpp).
#pragma once

namespace webgl {

struct ContextAttributes {
    bool alpha;
    bool depth;
    bool stencil;
};

struct Context;

// A WebGL 2 context on the page's canvas (Module.canvas) with a fresh GL 1.1 state; null when
// the browser gives none, or when the canvas already has a live one.
Context* CreateContext(const ContextAttributes& attributes);
// Makes `context` the one the GL calls go to; null leaves none current.
void MakeCurrent(Context* context);
// Gives the WebGL context back to the browser; current no more.
void DeleteContext(Context* context);

}  // namespace webgl
