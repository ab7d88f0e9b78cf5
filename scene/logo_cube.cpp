#include "scene/logo_cube.h"

#include <cmath>
#include <numbers>

#include "scene/texture.h"

float angleX = 0.0f;
float angleY = 0.0f;
float angleZ = 0.0f;
HDC presentContext = nullptr;

namespace {

// Whether Y and Z have started turning. Once an axis passes 100 degrees it would stay past
// 100 forever if it never wrapped; wrapping hides that, so the start is remembered here.
bool turningY = false;
bool turningZ = false;

// 0.5 and 360 are exact in float, so wrapping keeps every angle an exact multiple of 0.5.
float Step(float angle) {
    const float next = angle + kStepDegrees;
    return next >= 360.0f ? next - 360.0f : next;
}

struct Corner {
    GLfloat s, t;
    GLfloat x, y, z;
};

// Six faces of four corners, counter-clockwise seen from outside; t = 0 on the lower edge of
// the front face, so the logo (bottom row first) stands upright there.
constexpr Corner kFaces[24] = {
    // front (z = +1)
    {0, 0, -1, -1, 1}, {1, 0, 1, -1, 1}, {1, 1, 1, 1, 1}, {0, 1, -1, 1, 1},
    // back (z = -1)
    {1, 0, -1, -1, -1}, {1, 1, -1, 1, -1}, {0, 1, 1, 1, -1}, {0, 0, 1, -1, -1},
    // top (y = +1)
    {0, 1, -1, 1, -1}, {0, 0, -1, 1, 1}, {1, 0, 1, 1, 1}, {1, 1, 1, 1, -1},
    // bottom (y = -1)
    {1, 1, -1, -1, -1}, {0, 1, 1, -1, -1}, {0, 0, 1, -1, 1}, {1, 0, -1, -1, 1},
    // right (x = +1)
    {1, 0, 1, -1, -1}, {1, 1, 1, 1, -1}, {0, 1, 1, 1, 1}, {0, 0, 1, -1, 1},
    // left (x = -1)
    {0, 0, -1, -1, -1}, {1, 0, -1, -1, 1}, {1, 1, -1, 1, 1}, {0, 1, -1, 1, -1},
};

}  // namespace

void SetSceneGlState() {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glEnable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

void AdvanceLogoCube() {
    angleX = Step(angleX);
    turningY = turningY || angleX > kJoinDegrees;
    if (turningY) {
        angleY = Step(angleY);
        turningZ = turningZ || angleY > kJoinDegrees;
    }
    if (turningZ) {
        angleZ = Step(angleZ);
    }
}

namespace {

// An axis's angle after `steps` of its own steps. Every angle Step makes is an exact multiple
// of 0.5 below 360, so the count of half degrees modulo 720, halved, is that float exactly.
float AngleAfter(long long steps) {
    if (steps <= 0) {
        return 0.0f;
    }
    const long long perTurn = kLoopFrames;
    return static_cast<float>(steps % perTurn) * kStepDegrees;
}

}  // namespace

CubeAngles LogoCubeAnglesAt(long long frame) {
    const long long steps = frame - 1;
    return {AngleAfter(steps), AngleAfter(steps - (kStepsToJoin - 1)), AngleAfter(steps - 2 * (kStepsToJoin - 1))};
}

void SeekLogoCube(long long frame) {
    const CubeAngles angles = LogoCubeAnglesAt(frame);
    angleX = angles.x;
    angleY = angles.y;
    angleZ = angles.z;
    const long long steps = frame - 1;
    turningY = steps >= kStepsToJoin;
    turningZ = steps >= 2 * kStepsToJoin - 1;
}

namespace {

// The vertical field of view, in degrees: 45, unless the client area is taller than wide,
// where 45 vertical degrees would leave less than 45 across and cut the turning cube off at
// the sides; there the horizontal field is held at 45 instead.
double VerticalFieldOfView(int width, int height) {
    if (width <= 0 || height <= width) {
        return 45.0;
    }
    const double halfAcross = 22.5 * std::numbers::pi / 180.0;
    const double halfUp = std::atan(std::tan(halfAcross) * static_cast<double>(height) / static_cast<double>(width));
    return 2.0 * halfUp * 180.0 / std::numbers::pi;
}

}  // namespace

void SetSceneProjection(int width, int height) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The near plane is the float 0.1 widened, as the projection has always used.
    const double nearPlane = static_cast<double>(0.1f);
    gluPerspective(VerticalFieldOfView(width, height), static_cast<double>(width) / static_cast<double>(height),
                   nearPlane, 100.0);
}

void DrawLogoCube() {
    glTranslatef(0.0f, 0.0f, -5.0f);
    glRotatef(angleX, 1.0f, 0.0f, 0.0f);
    glRotatef(angleY, 0.0f, 1.0f, 0.0f);
    glRotatef(angleZ, 0.0f, 0.0f, 1.0f);

    logoTexture.Bind();
    glBegin(GL_QUADS);
    for (const Corner& corner : kFaces) {
        glTexCoord2f(corner.s, corner.t);
        glVertex3f(corner.x, corner.y, corner.z);
    }
    glEnd();

    AdvanceLogoCube();
}

void RenderFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    DrawLogoCube();
    SwapBuffers(presentContext);
}
