// The spinning logo cube: one frame per call of RenderFrame.
#pragma once

#include "platform.h"

// Rotation angles in degrees, as drawn. They are kept within [0, 360): a float that grew
// without bound would stop changing after 2^24 half-degree steps and freeze the cube.
extern float angleX;
extern float angleY;
extern float angleZ;

// The device context each frame is presented to; the render window sets it at creation.
extern HDC presentContext;

// The fixed GL state the scene is drawn with: black clear colour, texturing, smooth shading,
// depth test (less or equal) and the nicest perspective correction. Set once, after the
// context is made.
void SetSceneGlState();

// Draws one frame (clear, cube, advance, present). Needs the window's GL context current
// and the modelview matrix current.
void RenderFrame();

// Draws the cube with the current angles and the logo texture, then advances the angles.
void DrawLogoCube();

// Advances the animation one frame: X turns half a degree every frame; Y joins once X has
// passed 100 degrees, Z once Y has.
void AdvanceLogoCube();
