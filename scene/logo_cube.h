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

// The cube's rule as numbers: each step turns an axis by kStepDegrees, and an axis starts
// turning on the step after the one before it has passed kJoinDegrees.
constexpr float kStepDegrees = 0.5f;
constexpr float kJoinDegrees = 100.0f;
// Steps an axis takes to pass kJoinDegrees (201: exactly 100 starts nothing).
constexpr long kStepsToJoin = static_cast<long>(kJoinDegrees / kStepDegrees) + 1;

// The seamless loop, frames counted from 1 (frame N is drawn after N - 1 steps): from the
// first frame after a step that turned all three axes (Y's first step is step 201, Z's
// step 401, so frame 402), every axis turns each step, and after kLoopFrames of them each
// has come round a whole circle: frame N + kLoopFrames is frame N again.
constexpr long kLoopFirstFrame = 2 * (kStepsToJoin - 1) + 1 + 1;
constexpr long kLoopFrames = static_cast<long>(360.0f / kStepDegrees);
// The rate the saved loop plays at, a common display's: twelve seconds for the 720 frames.
constexpr long kLoopFramesPerSecond = 60;
// The program's window, whose client area each frame fills.
constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;

struct CubeAngles {
    float x, y, z;
};

// The angles frame `frame` (from 1) is drawn with, bit for bit as frame - 1 steps leave them.
CubeAngles LogoCubeAnglesAt(long long frame);

// Puts the animation where frame `frame` (from 1) is drawn next, as frame - 1 steps from the
// start would: the tools start at a loop's first frame without drawing the ones before it.
void SeekLogoCube(long long frame);

// The program's projection for a client area of width x height: 45 degrees of view, near
// plane 0.1, far 100. The 45 degrees are vertical where the area is at least as wide as it is
// tall, and across where it is taller, so the turning cube stays whole in a tall window too.
// Leaves the projection matrix current.
void SetSceneProjection(int width, int height);
