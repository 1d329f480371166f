// The picture as the window shows it, the same for any number of threads,
// and the floating-point fault that stops it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

#include "render/options.h"
#include "render/parallel_render.h"
#include "support/render_files.h"
#include "tracer/pass/float_faults.h"

namespace {

// What the window shows where no pixel is traced: the white of a progress
// line drawn below a row whose scene y is a multiple of 10, else the grey.
uint32_t UntracedPixel(int32_t column, int32_t row, int32_t height) {
    const int32_t hy = height / 2;
    const int32_t y = row - 1 - hy;  // the scene row after which a line lands here
    const bool lineRow = y >= -hy && y < hy && y % 10 == 0;
    return lineRow && column < 750 ? kWhitePixel : kGreyPixel;
}

TEST(WindowPicture, GreyFillTracedAreaAndProgressLineWhite) {
    const SceneTables empty;
    const std::vector<std::pair<int32_t, int32_t>> sizes = {
        {665, 561}, {23, 23}, {21, 21}, {1, 25}, {25, 1}, {801, 23}, {2, 2}, {1, 1}};
    for (const auto& [width, height] : sizes) {
        for (int32_t threads : {1, 3, 16}) {
            const Bitmap picture = RenderPicture(empty, 50, width, height, threads);
            int32_t mismatches = 0;
            for (int32_t row = 0; row < height; ++row) {
                for (int32_t column = 0; column < width; ++column) {
                    const bool traced = column < width / 2 * 2 && row < height / 2 * 2;
                    const uint32_t expected =
                        traced ? kBackgroundPixel : UntracedPixel(column, row, height);
                    if (picture.Pixel(column, row) != expected && mismatches++ < 5) {
                        ADD_FAILURE() << width << "x" << height << " threads " << threads << " at "
                                      << column << "," << row;
                    }
                }
            }
        }
    }
    // The cases the window shows at its own size and at an odd one.
    const Bitmap window = RenderPicture(empty, 50, 665, 561, 4);
    EXPECT_EQ(window.Pixel(664, 551), kWhitePixel);
    EXPECT_EQ(window.Pixel(664, 552), kGreyPixel);
    EXPECT_EQ(window.Pixel(0, 560), kGreyPixel);
    const Bitmap odd = RenderPicture(empty, 50, 23, 23, 4);  // last scene row y = 10
    EXPECT_EQ(odd.Pixel(0, 22), kWhitePixel);
    EXPECT_EQ(odd.Pixel(22, 12), kWhitePixel);
}

TEST(ParallelRender, SameBytesForEveryThreadCount) {
    const SceneTables scene = SixtySpheres();
    const Bitmap reference = RenderPicture(scene, 50, 97, 73, 1);  // the window's row loop
    int32_t hits = 0;
    for (int32_t row = 0; row < 72; ++row) {
        for (int32_t column = 0; column < 96; ++column) {
            hits += reference.Pixel(column, row) != kBackgroundPixel;
        }
    }
    EXPECT_GT(hits, 96 * 72 / 4);  // the scene covers a good part of the picture
    for (int32_t threads : ThreadCounts()) {
        EXPECT_EQ(RenderPicture(scene, 50, 97, 73, threads).Bytes(), reference.Bytes())
            << threads << " threads";
    }
    EXPECT_NE(RenderPicture(scene, 5, 97, 73, 3).Bytes(), reference.Bytes());  // exponent counts
}

TEST(ParallelRender, SameBytesThroughTheSceneFiles) {
    TempDir dir;
    const RenderPassSettings settings = WriteSceneFiles(SixtySpheres(), dir);
    const Bitmap reference = RenderPicture(settings, 64, 48, 1);
    for (int32_t threads : {2, 5}) {
        EXPECT_EQ(RenderPicture(settings, 64, 48, threads).Bytes(), reference.Bytes());
    }
    EXPECT_EQ(reference.Bytes(), RenderPicture(SixtySpheres(), 50, 64, 48, 1).Bytes());
}

RenderError FaultOf(const SceneTables& scene, int32_t width, int32_t height, int32_t threads) {
    try {
        RenderPicture(scene, 50, width, height, threads);
    } catch (const RenderError& error) {
        return error;
    }
    ADD_FAILURE() << "expected a floating-point fault with " << threads << " threads";
    return RenderError(FloatFault::None, -1, -1);
}

// A sphere whose colour is near the largest double overflows where the lit
// colour exceeds about 1.8: a patch in the middle of the picture, many rows
// tall, so several threads meet faults at once.
TEST(ParallelRender, FaultIsTheFirstInRasterOrder) {
    SceneTables scene;
    AddSphere(scene, {0, 0, -100}, 100, {1e308, 1e308, 1e308});
    AddLight(scene, {0, 0, 500}, {3, 3, 3});
    const RenderError first = FaultOf(scene, 101, 101, 1);
    EXPECT_EQ(first.Fault, FloatFault::Overflow);
    EXPECT_GT(first.Row, 10);
    EXPECT_GT(first.Column, 10);
    for (int32_t threads : ThreadCounts()) {
        for (int repeat = 0; repeat < 3; ++repeat) {
            const RenderError error = FaultOf(scene, 101, 101, threads);
            EXPECT_EQ(error.Fault, first.Fault);
            EXPECT_EQ(error.Row, first.Row) << threads << " threads";
            EXPECT_EQ(error.Column, first.Column) << threads << " threads";
        }
    }
}

// Every ray tests a sphere 1e300 away, and L . L - R * R overflows on the
// first pixel already.
TEST(ParallelRender, FarSphereFaultsAtTheFirstPixel) {
    SceneTables scene;
    AddSphere(scene, {0, 0, 1e300}, 1);
    for (int32_t threads : ThreadCounts()) {
        const RenderError error = FaultOf(scene, 40, 30, threads);
        EXPECT_STREQ(error.what(), "Floating point overflow");
        EXPECT_EQ(error.Column, 0);
        EXPECT_EQ(error.Row, 0);
    }
}

// The calling thread traces rows as well and tells the progress between
// them: always on that thread, never going back, ending with every row.
TEST(ParallelRender, ProgressIsToldOnTheCallingThread) {
    const SceneTables scene = SixtySpheres();
    const std::thread::id caller = std::this_thread::get_id();
    for (int32_t threads : ThreadCounts()) {
        int32_t last = 0, calls = 0;
        bool sameThread = true, forward = true;
        RenderPicture(scene, 50, 321, 201, threads, [&](int32_t finished, int32_t rows) {
            sameThread = sameThread && std::this_thread::get_id() == caller;
            forward = forward && finished >= last && rows == 200;
            last = finished;
            ++calls;
        });
        EXPECT_TRUE(sameThread) << threads << " threads";
        EXPECT_TRUE(forward) << threads << " threads";
        EXPECT_GE(calls, 1) << threads << " threads";
        EXPECT_EQ(last, 200) << threads << " threads";
    }
}

// Not a test: the tracing time of the sixty-sphere scene at the window's size
// for 1 and more threads, best of three, for reading by hand
// (--gtest_also_run_disabled_tests --gtest_filter=*MeasureScaling).
TEST(ParallelRender, DISABLED_MeasureScaling) {
    const SceneTables scene = SixtySpheres();
    auto seconds = [&](int32_t threads) {
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            const auto start = std::chrono::steady_clock::now();
            RenderPicture(scene, 50, 665, 561, threads);
            const std::chrono::duration<double> time = std::chrono::steady_clock::now() - start;
            best = std::min(best, time.count());
        }
        return best;
    };
    const double one = seconds(1);
    std::printf("1 thread: %.3f s\n", one);
    const int32_t cores = DefaultThreadCount();
    for (int32_t threads : {2, 4, cores / 2, cores - 1, cores}) {
        const double many = seconds(threads);
        std::printf("%d threads: %.3f s, speed-up %.2f = %.2f x threads\n", threads, many,
                    one / many, one / many / threads);
    }
}

}  // namespace
