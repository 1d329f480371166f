#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cfenv>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "geometry/extended.h"
#include "support/recording_surface.h"
#include "support/scene_builders.h"
#include "tracer/pass/float_faults.h"
#include "tracer/pass/pixel.h"
#include "tracer/pass/render_pass.h"
#include "tracer/tracer.h"

namespace {

constexpr uint32_t kBackgroundPixel = 0x4C4C4C;  // 0.3 -> 76 in each channel
constexpr uint32_t kAmbientPixel = 0x030303;     // 0.015 -> 3

// Records the origin of every ray it is asked about; it is never hit.
class RayRecorder : public OBJECT_3D {
  public:
    bool Intersect(const RAY& ray, VECTOR_3D&, VECTOR_3D&) override {
        Origins.push_back(ray.Origin);
        EXPECT_EQ(ray.Direction.z, -1.0);
        return false;
    }
    std::vector<VECTOR_3D> Origins;
};

RenderPassSettings MissingFiles() {
    RenderPassSettings settings;
    settings.ObjectFile = "no-such-dir/objekt.gra";
    settings.LightFile = "no-such-dir/svetlo.sve";
    return settings;
}

TEST(RenderPass, RaysRunOncePerPixelFromTheEyePlane) {
    SceneTables scene;
    auto recorder = std::make_unique<RayRecorder>();
    RayRecorder* rays = recorder.get();
    scene.Objects.push_back(std::move(recorder));
    RecordingSurface surface(665, 561);
    RenderRows(surface, Tracer(scene, 50));

    ASSERT_EQ(rays->Origins.size(), 664u * 560u);
    const VECTOR_3D first = rays->Origins.front(), second = rays->Origins[1],
                    last = rays->Origins.back();
    EXPECT_EQ(first.x, -332);
    EXPECT_EQ(first.y, -280);
    EXPECT_EQ(first.z, 300);
    EXPECT_EQ(second.x, -331);  // left to right within a run
    EXPECT_EQ(last.x, 331);
    EXPECT_EQ(last.y, 279);
    std::vector<int32_t> times(664u * 560u, 0);
    for (const VECTOR_3D& origin : rays->Origins) {
        ASSERT_EQ(origin.z, 300);
        ++times.at(size_t(origin.y + 280) * 664 + size_t(origin.x + 332));
    }
    EXPECT_EQ(std::count(times.begin(), times.end(), 1), 664 * 560);
}

TEST(RenderPass, MissingFilesGiveBackgroundAndTheProgressMarks) {
    RecordingSurface surface(665, 561);
    RunRenderPass(surface, MissingFiles());

    std::vector<int32_t> expectedProgress;
    for (int32_t row = 0; row <= 550; row += 10) expectedProgress.push_back(row);
    std::vector<int32_t> expectedLines;
    for (int32_t row : expectedProgress) expectedLines.push_back(row + 1);
    expectedProgress.push_back(0);
    EXPECT_EQ(surface.Progress, expectedProgress);
    EXPECT_EQ(surface.LineRows, expectedLines);
    EXPECT_EQ(surface.Status, (std::vector<std::string>{"Rendering ...", ""}));
    ASSERT_EQ(surface.EventRounds.size(), 56u);
    EXPECT_EQ(surface.EventRounds.front(), 664);  // after the first row, never per pixel

    for (int32_t row = 0; row < 560; ++row) {
        for (int32_t column = 0; column < 664; ++column) {
            ASSERT_EQ(surface.At(column, row), kBackgroundPixel) << column << "," << row;
        }
        // The untraced column keeps the white of the progress lines.
        const bool lineRow = row % 10 == 1 && row <= 551;
        EXPECT_EQ(surface.At(664, row),
                  lineRow ? RecordingSurface::kWhite : RecordingSurface::kGrey)
            << row;
    }
    for (int32_t column = 0; column < 665; ++column) {
        ASSERT_EQ(surface.At(column, 560), RecordingSurface::kGrey) << column;
    }
}

TEST(RenderPass, SpheresWithoutLightsShowTheAmbientColour) {
    SceneTables scene;
    AddSphere(scene, {0, 0, -100}, 60, {1, 0, 0});
    RecordingSurface surface(200, 150);
    RenderRows(surface, Tracer(scene, 50));
    EXPECT_EQ(surface.At(100, 75), kAmbientPixel);  // the ray through (0, 0)
    EXPECT_EQ(surface.At(0, 0), kBackgroundPixel);
}

// The rows between two marks are traced together, a run of each in turn: every
// pixel still gets the value its own ray traces to, whatever the picture's
// size against the runs and strips.
TEST(RenderPass, EveryPixelHoldsWhatItsRayTracesTo) {
    SceneTables scene;
    AddSphere(scene, {-15, -10, -50}, 30, {0.9, 0.2, 0.2});
    AddSphere(scene, {20, 15, -20}, 18, {0.2, 0.8, 0.4});
    AddSphere(scene, {5, -30, 10}, 12, {0.3, 0.3, 0.9});
    AddLight(scene, {100, 200, 400});
    AddLight(scene, {-300, 50, 200}, {0.5, 0.5, 0.5});
    const Tracer tracer(scene, 50);
    const struct {
        int32_t Width, Height;
    } sizes[] = {{80, 80}, {27, 53}, {7, 61}, {120, 3}, {17, 12}};
    for (const auto& size : sizes) {
        RecordingSurface surface(size.Width, size.Height);
        RenderRows(surface, tracer);
        const int32_t hx = size.Width / 2, hy = size.Height / 2;
        EXPECT_EQ(surface.PixelWrites, int64_t(2 * hx) * (2 * hy)) << size.Width;
        for (int32_t row = 0; row < 2 * hy; ++row) {
            for (int32_t column = 0; column < 2 * hx; ++column) {
                ASSERT_EQ(surface.At(column, row),
                          RenderPixel(tracer, column - hx, row - hy, column, row))
                    << size.Width << " x " << size.Height << ": " << column << ", " << row;
            }
        }
    }
}

TEST(RenderPass, NarrowPictureWalksRowsWithoutTracing) {
    RecordingSurface surface(1, 40);
    RunRenderPass(surface, MissingFiles());
    EXPECT_EQ(surface.PixelWrites, 0);
    EXPECT_EQ(surface.Progress, (std::vector<int32_t>{0, 10, 20, 30, 0}));
    EXPECT_EQ(surface.At(0, 1), RecordingSurface::kWhite);
}

// The error a pass over the scene ends with; fails the test if it ends normally.
RenderError PassFault(const SceneTables& scene, RecordingSurface& surface) {
    try {
        RenderRows(surface, Tracer(scene, 50));
    } catch (const RenderError& error) {
        return error;
    }
    ADD_FAILURE() << "expected a floating-point fault";
    return RenderError(FloatFault::None, -1, -1);
}

// A sphere 1e300 away makes L . L - R * R overflow when it is stored: the pass
// ends at the first pixel and leaves it unwritten.
TEST(RenderPass, FloatingPointFaultEndsThePassAtThatPixel) {
    SceneTables scene;
    AddSphere(scene, {0, 0, 1e300}, 1);
    RecordingSurface surface(20, 20);
    const RenderError error = PassFault(scene, surface);
    EXPECT_STREQ(error.what(), "Floating point overflow");
    EXPECT_EQ(error.Column, 0);
    EXPECT_EQ(error.Row, 0);
    EXPECT_EQ(surface.PixelWrites, 0);
}

// Pixels are traced in runs with one check of the flags each: a fault in the
// middle of a row still ends the pass at its pixel, with every pixel before it
// written as a clean pass writes it. The lit colour overflows where it exceeds
// about 1.8, in a patch in the middle of the picture.
TEST(RenderPass, FaultMidRowKeepsEveryPixelBeforeIt) {
    SceneTables scene;
    AddSphere(scene, {0, 0, -100}, 100, {1e308, 1e308, 1e308});
    AddLight(scene, {0, 0, 500}, {3, 3, 3});
    RecordingSurface surface(101, 101);
    const RenderError error = PassFault(scene, surface);
    EXPECT_STREQ(error.what(), "Floating point overflow");
    ASSERT_GT(error.Column, 40);  // beyond the first run of the row
    EXPECT_EQ(surface.PixelWrites, int64_t(error.Row) * 100 + error.Column);

    // Before the faulting pixel, each holds the value that pixel traces to alone.
    const Tracer tracer(scene, 50);
    for (int32_t row = 0; row <= error.Row; ++row) {
        const int32_t columns = row < error.Row ? 100 : error.Column;
        for (int32_t column = 0; column < columns; ++column) {
            const uint32_t alone = RenderPixel(tracer, column - 50, row - 50, column, row);
            ASSERT_EQ(surface.At(column, row), alone) << column << ", " << row;
        }
    }
}

volatile double gZero = 0.0;
volatile double gHuge = 1e308;
volatile Extended gExtendedHuge = 1e4900L;
volatile double gSink;

void DivideByZero() {
    gSink = 1.0 / gZero;
}
void InvalidOperation() {
    gSink = gZero / gZero;
}
void Overflow() {
    gSink = gHuge * 10.0;
}
// Rounding to double on the store is the x87 unit's last instruction here.
void OverflowOnStore() {
    gSink = double(gExtendedHuge);
}

// Raises an overflow for the primary ray of one pixel alone; never hit.
class FaultAtOnePixel : public OBJECT_3D {
  public:
    FaultAtOnePixel(double x, double y) : X(x), Y(y) {}
    bool Intersect(const RAY& ray, VECTOR_3D&, VECTOR_3D&) override {
        if (ray.Origin.x == X && ray.Origin.y == Y) Overflow();
        return false;
    }

  private:
    double X, Y;
};

// Rows are traced a strip at a time, from one progress mark to the next, a
// run of each row in turn: wherever in a strip the first fault lies, the pass
// ends at it with every pixel before it written, in raster order, and the
// marks of the rows before it made, as a pass row by row leaves them.
TEST(RenderPass, FaultInAStripEndsThePassAsRowByRow) {
    const struct {
        int32_t Column, Row;  // of the faulting pixel in the 40 x 40 picture
    } cases[] = {
        {0, 0},    // the first strip is the first row alone (scene y -20 is marked)
        {0, 1},    // the first row of a strip
        {17, 5},   // mid-strip, mid-run
        {39, 10},  // the last pixel of a marked row, which ends its strip
        {3, 11},   // a strip's first row, after a full strip
        {21, 39},  // the last row
    };
    for (const auto& c : cases) {
        SceneTables scene;
        scene.Objects.push_back(std::make_unique<FaultAtOnePixel>(c.Column - 20, c.Row - 20));
        RecordingSurface surface(40, 40);
        const RenderError error = PassFault(scene, surface);
        EXPECT_STREQ(error.what(), "Floating point overflow");
        EXPECT_EQ(error.Column, c.Column) << c.Row;
        EXPECT_EQ(error.Row, c.Row);
        EXPECT_EQ(surface.PixelWrites, int64_t(c.Row) * 40 + c.Column) << c.Row;
        for (int32_t row = 0; row <= c.Row; ++row) {
            for (int32_t column = 0; column < (row < c.Row ? 40 : c.Column); ++column) {
                ASSERT_EQ(surface.At(column, row), kBackgroundPixel) << column << ", " << row;
            }
        }
        std::vector<int32_t> marks, lines;
        std::vector<int64_t> rounds;
        for (int32_t row = 0; row < c.Row; row += 10) {
            marks.push_back(row);
            lines.push_back(row + 1);
            rounds.push_back(int64_t(row + 1) * 40);
        }
        EXPECT_EQ(surface.Progress, marks) << c.Row;
        EXPECT_EQ(surface.LineRows, lines) << c.Row;
        EXPECT_EQ(surface.EventRounds, rounds) << c.Row;
    }
}

// A hit test that raises the given faults in this order for every ray.
class FaultingObject : public OBJECT_3D {
  public:
    explicit FaultingObject(std::vector<void (*)()> raise) : Raise(std::move(raise)) {}
    bool Intersect(const RAY&, VECTOR_3D&, VECTOR_3D&) override {
        for (void (*raise)() : Raise) raise();
        return false;
    }

  private:
    std::vector<void (*)()> Raise;
};

// Of several faults of a pixel the first is named, as a trap would name it.
TEST(RenderPass, TheFirstFaultOfAPixelIsNamed) {
    const auto sphereAndLight = [](double radius, const VECTOR_3D& light) {
        SceneTables scene;
        AddSphere(scene, {0, 0, 0}, radius);
        AddLight(scene, light);
        return scene;
    };
    const auto faulting = [](std::vector<void (*)()> raise) {
        SceneTables scene;
        scene.Objects.push_back(std::make_unique<FaultingObject>(std::move(raise)));
        return scene;
    };
    const struct {
        const char* Name;
        SceneTables Scene;
        const char* Message;
    } cases[] = {
        // R * R overflows, and the infinite hit that follows is an invalid operation.
        {"radius 1e200", sphereAndLight(1e200, {0, 0, 500}), "Floating point overflow"},
        {"light at 1e300", sphereAndLight(10, {1e300, 0, 0}), "Floating point overflow"},
        {"1 / 0, 0 / 0", faulting({DivideByZero, InvalidOperation}),
         "Floating point division by zero"},
        {"0 / 0, overflow", faulting({InvalidOperation, Overflow}),
         "Invalid floating point operation"},
        // The x87 unit reports its fault only at its next instruction.
        {"x87 overflow, 0 / 0", faulting({OverflowOnStore, InvalidOperation}),
         "Floating point overflow"},
    };
    for (const auto& c : cases) {
        RecordingSurface surface(2, 2);
        EXPECT_STREQ(PassFault(c.Scene, surface).what(), c.Message) << c.Name;
        EXPECT_EQ(fegetexcept(), 0) << c.Name << ": the traps are off again";
    }
    EXPECT_STREQ(FloatFaultMessage(FloatFault::DivisionByZero), "Floating point division by zero");
}

// Through the files: the pass that fails still resets the progress and the
// status (and, under the sanitizer, is seen to release its scene).
TEST(RenderPass, FailedPassResetsProgressAndStatus) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("render_pass_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "objekt.gra") << "2\nobjekt = gula\nr = 5\n$\n"
                                         "objekt = gula\nstred = (0 0 1e300)\nr = 1\n$\n";
    std::ofstream(dir / "svetlo.sve") << "1\nbod = (0 0 500)\nfarba = (1 1 1)\n$\n";
    RenderPassSettings settings;
    settings.ObjectFile = (dir / "objekt.gra").string();
    settings.LightFile = (dir / "svetlo.sve").string();
    RecordingSurface surface(40, 40);
    EXPECT_THROW(RunRenderPass(surface, settings), RenderError);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(surface.Progress, (std::vector<int32_t>{0}));
    EXPECT_EQ(surface.Status, (std::vector<std::string>{"Rendering ...", ""}));
}

// Grows a sphere of the scene the moment the pass shows its status.
class GrowingAtTheStatus : public RecordingSurface {
  public:
    GrowingAtTheStatus(int32_t size, SPHERE& sphere)
        : RecordingSurface(size, size), Sphere(sphere) {}
    void SetStatusText(const std::string& text) override {
        RecordingSurface::SetStatusText(text);
        if (text == kRenderingStatus) Sphere.SetRadius(100);
    }

  private:
    SPHERE& Sphere;
};

// Building the search structure of a large scene takes a while, so the status
// shows before it: the search then knows the sphere as grown at the status.
TEST(RenderPass, StatusShowsBeforeTheSearchIsBuilt) {
    SceneTables scene;
    AddSphere(scene, {0, 0, 0}, 1);
    AddLight(scene, {0, 0, 500});
    GrowingAtTheStatus surface(40, dynamic_cast<SPHERE&>(*scene.Objects[0]));
    RunRenderPass(surface, scene, RenderPassSettings());

    RecordingSurface expected(40, 40);
    RunRenderPass(expected, scene, RenderPassSettings());  // radius 100 from the start
    EXPECT_EQ(surface.Pixels, expected.Pixels);
    EXPECT_NE(surface.At(0, 0), kBackgroundPixel);
}

}  // namespace
