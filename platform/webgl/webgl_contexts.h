// The contexts of OpenGL 1.1 on WebGL 2: the calls the browser backend makes, makes current
// and deletes them with. The GL functions themselves are the ones <GL/gl.h> and <GL/glu.h>
// declare, defined in this folder one file per GL area as a GL 1.1 state machine, drawn with
// WebGL 2 through a thin layer of our own JavaScript (webgl_calls.js). Their contract, what
// they take and leave out and where they differ from OpenGL 1.1: docs/platform-layer.md,
// "OpenGL 1.1 on WebGL 2".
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
