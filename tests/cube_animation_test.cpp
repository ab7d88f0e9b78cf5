// The cube's timeline, frame by frame, without drawing. Runs in a process of its own: the
// angles start at 0 once per process and are never reset.
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "scene/logo_cube.h"

namespace {

struct Angles {
    float x, y, z;
};

Angles Current() { return {angleX, angleY, angleZ}; }

// The angles after `frames` frames as an exact count of half degrees, reduced modulo 360.
float ExpectedAfter(std::int64_t halfSteps) {
    if (halfSteps <= 0) {
        return 0.0f;
    }
    return static_cast<float>(halfSteps % 720) * 0.5f;
}

}  // namespace

TEST(CubeAnimation, FollowsTheTimelineAndNeverStops) {
    const Angles start = Current();
    EXPECT_EQ(start.x, 0.0f);
    EXPECT_EQ(start.y, 0.0f);
    EXPECT_EQ(start.z, 0.0f);

    // Frames counted from 1; after n frames X has turned n half degrees, Y starts with frame 201
    // (the first to lift X above 100) and Z with frame 401.
    struct Checkpoint {
        std::int64_t frames;
        Angles expected;
    };
    const Checkpoint checkpoints[] = {
        {1, {0.5f, 0.0f, 0.0f}},        {200, {100.0f, 0.0f, 0.0f}},  // exactly 100 starts nothing
        {201, {100.5f, 0.5f, 0.0f}},    {202, {101.0f, 1.0f, 0.0f}},  {400, {200.0f, 100.0f, 0.0f}},
        {401, {200.5f, 100.5f, 0.5f}},  {402, {201.0f, 101.0f, 1.0f}},
        {720, {0.0f, 260.0f, 160.0f}},  // X has come round once; Y and Z keep going
        {1000, {140.0f, 40.0f, 300.0f}},
    };
    std::int64_t done = 0;
    for (const Checkpoint& checkpoint : checkpoints) {
        for (; done < checkpoint.frames; ++done) {
            AdvanceLogoCube();
        }
        const Angles now = Current();
        EXPECT_EQ(now.x, checkpoint.expected.x) << "after " << done << " frames";
        EXPECT_EQ(now.y, checkpoint.expected.y) << "after " << done << " frames";
        EXPECT_EQ(now.z, checkpoint.expected.z) << "after " << done << " frames";
    }

    // Far past the 2^24 frames at which an unbounded float angle would stop changing, every
    // frame still turns each axis by half a degree and stays equal, modulo 360, to the exact sum.
    const std::int64_t farFrames = (std::int64_t{1} << 24) + 1000;
    for (; done < farFrames; ++done) {
        AdvanceLogoCube();
    }
    for (int frame = 0; frame < 3; ++frame) {
        const Angles before = Current();
        AdvanceLogoCube();
        ++done;
        const Angles after = Current();
        EXPECT_EQ(std::fmod(after.x - before.x + 360.0f, 360.0f), 0.5f);
        EXPECT_EQ(std::fmod(after.y - before.y + 360.0f, 360.0f), 0.5f);
        EXPECT_EQ(std::fmod(after.z - before.z + 360.0f, 360.0f), 0.5f);
        EXPECT_EQ(after.x, ExpectedAfter(done));
        EXPECT_EQ(after.y, ExpectedAfter(done - 200));
        EXPECT_EQ(after.z, ExpectedAfter(done - 400));
    }
}

// Runs after the timeline above, which leaves the angles far along: SeekLogoCube(1) starts over.
TEST(CubeAnimation, AnglesAtEachFrameAreThoseSteppingReaches) {
    SeekLogoCube(1);
    // Past several turns of every axis: X wraps every 720 frames, Y and Z 200 and 400 later.
    const long long lastFrame = 12 * kLoopFrames + 3;
    for (long long frame = 1; frame <= lastFrame; ++frame) {
        const CubeAngles at = LogoCubeAnglesAt(frame);
        ASSERT_EQ(at.x, angleX) << "frame " << frame;
        ASSERT_EQ(at.y, angleY) << "frame " << frame;
        ASSERT_EQ(at.z, angleZ) << "frame " << frame;
        AdvanceLogoCube();
    }
    // Seeking anywhere, then stepping, goes on as stepping from the start does.
    for (const long long frame : {1LL, 200LL, 201LL, 202LL, 400LL, 401LL, 402LL, 719LL, 720LL, 921LL, 1121LL,
                                  (1LL << 24) + 7}) {
        SeekLogoCube(frame);
        for (long long next = frame; next < frame + 3 * kLoopFrames; ++next) {
            const CubeAngles at = LogoCubeAnglesAt(next);
            ASSERT_EQ(at.x, angleX) << "seeked to " << frame << ", frame " << next;
            ASSERT_EQ(at.y, angleY) << "seeked to " << frame << ", frame " << next;
            ASSERT_EQ(at.z, angleZ) << "seeked to " << frame << ", frame " << next;
            AdvanceLogoCube();
        }
    }
}

TEST(CubeAnimation, TheLoopStartsOnceEveryAxisTurns) {
    EXPECT_EQ(kLoopFirstFrame, 402);
    EXPECT_EQ(kLoopFrames, 720);
    const auto same = [](CubeAngles a, CubeAngles b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    // The first frame whose step from the one before turned all three axes.
    for (long long frame = 2; frame <= kLoopFirstFrame; ++frame) {
        const CubeAngles before = LogoCubeAnglesAt(frame - 1);
        const CubeAngles at = LogoCubeAnglesAt(frame);
        const bool allTurned = at.x != before.x && at.y != before.y && at.z != before.z;
        EXPECT_EQ(allTurned, frame == kLoopFirstFrame) << "frame " << frame;
    }
    // From there every frame comes back kLoopFrames later, and not sooner.
    for (long long frame = kLoopFirstFrame; frame < kLoopFirstFrame + 2 * kLoopFrames; ++frame) {
        EXPECT_TRUE(same(LogoCubeAnglesAt(frame), LogoCubeAnglesAt(frame + kLoopFrames))) << "frame " << frame;
    }
    for (long long later = 1; later < kLoopFrames; ++later) {
        EXPECT_FALSE(same(LogoCubeAnglesAt(kLoopFirstFrame), LogoCubeAnglesAt(kLoopFirstFrame + later)))
            << later << " frames on";
    }
}
