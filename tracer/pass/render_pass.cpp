#include "tracer/pass/render_pass.h"

#include <algorithm>
#include <vector>

#include "tracer/pass/float_faults.h"
#include "tracer/pass/pixel.h"
#include "tracer/tracer.h"

SceneTables ReadScene(const RenderPassSettings& settings) {
    SceneTables scene;
    int32_t objectCount = 0;
    int32_t lightCount = 0;
    scene.Objects =
        ReadObjects(settings.ObjectFile, objectCount, settings.Listener, settings.FileKinds);
    scene.Lights =
        ReadLights(settings.LightFile, lightCount, settings.Listener, settings.FileKinds);
    return scene;
}

namespace {

// Resets the progress and the status however the pass ends.
class PassStatus {
  public:
    explicit PassStatus(RenderSurface& surface) : Surface(surface) {
        Surface.SetStatusText(kRenderingStatus);
    }
    ~PassStatus() {
        Surface.SetProgress(0);
        Surface.SetStatusText("");
    }
    PassStatus(const PassStatus&) = delete;
    PassStatus& operator=(const PassStatus&) = delete;

  private:
    RenderSurface& Surface;
};

// After the row just finished: the progress bar, the white line below it
// (which the next row overwrites) and the window's pending events.
void MarkProgress(RenderSurface& surface, int32_t finishedRow) {
    surface.SetProgress(finishedRow);
    surface.DrawProgressLine(finishedRow + 1);
    surface.ProcessPendingEvents();
}

// One row into values, then onto the surface in one write; a fault writes the
// pixels before the faulting one first, as a pixel-by-pixel pass leaves them.
void RenderRow(RenderSurface& surface, const Tracer& tracer, int32_t y, int32_t row,
               int32_t halfWidth, std::vector<uint32_t>& values) {
    int32_t known = 0;
    const auto writeKnown = [&] {
        if (known > 0) surface.SetPixels(0, row, values.data(), known);
    };
    try {
        RenderPictureRow(tracer, y, row, halfWidth, [&](int32_t column, uint32_t value) {
            values[size_t(column)] = value;
            known = column + 1;
        });
    } catch (const RenderError&) {
        writeKnown();
        throw;
    }
    writeKnown();
}

// The rows from scene y first up to the next one after which the progress is
// marked, or the last row below hy.
int32_t StripEnd(int32_t first, int32_t hy) {
    int32_t last = first;
    while (last + 1 < hy && !MarksProgressAfter(last)) ++last;
    return last + 1;
}

}  // namespace

// The rows between two progress marks are traced together (TracePixelRows),
// then written and marked one by one: the surface sees the same writes and
// marks in the same order, and the window, which paints at the marks, the
// same picture at each. A strip that faults is traced again row by row.
void RenderRows(RenderSurface& surface, const Tracer& tracer) {
    const int32_t hx = surface.Width() / 2;
    const int32_t hy = surface.Height() / 2;
    const size_t width = size_t(std::max(2 * hx, 0));
    std::vector<uint32_t> values(width * size_t(kProgressInterval));
    for (int32_t first = -hy, end = 0; first < hy; first = end) {
        end = StripEnd(first, hy);
        const bool traced = TracePixelRows(tracer, first, end - first, hx, values.data());
        for (int32_t y = first; y < end; ++y) {
            if (!traced) {
                RenderRow(surface, tracer, y, y + hy, hx, values);
            } else if (width > 0) {
                surface.SetPixels(0, y + hy, values.data() + size_t(y - first) * width,
                                  int32_t(width));
            }
            if (MarksProgressAfter(y)) MarkProgress(surface, y + hy);
        }
    }
}

void RunRenderPass(RenderSurface& surface, const RenderPassSettings& settings) {
    const SceneTables scene = ReadScene(settings);
    RunRenderPass(surface, scene, settings);
}

void RunRenderPass(RenderSurface& surface, const SceneTables& scene,
                   const RenderPassSettings& settings) {
    // The status first: building the search structure of a large scene takes a while.
    const PassStatus status(surface);
    const Tracer tracer(scene, settings.SpecularExponent, settings.Search);
    RenderRows(surface, tracer);
}
