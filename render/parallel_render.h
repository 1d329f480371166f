#pragma once

#include <cstdint>
#include <functional>

#include "render/bitmap.h"
#include "scene/scene_tables.h"
#include "tracer/pass/float_faults.h"
#include "tracer/pass/render_pass.h"

// Told, on the calling thread, how many of the rows to trace are done.
using RowProgress = std::function<void(int32_t finishedRows, int32_t rowCount)>;

// The picture the window holds after one Render at this size on a fresh
// start: the start-up grey, every traced pixel, and the white of the progress
// lines wherever no pixel is traced over them. One thread runs the window's
// own row loop; more share the rows and give the same bytes. A floating-point
// fault throws the RenderError of the first faulting pixel in raster order.
Bitmap RenderPicture(const SceneTables& scene, int32_t specularExponent, int32_t width,
                     int32_t height, int32_t threads, const RowProgress& progress = {});

// Reads both scene files once, then as above.
Bitmap RenderPicture(const RenderPassSettings& settings, int32_t width, int32_t height,
                     int32_t threads, const RowProgress& progress = {});
