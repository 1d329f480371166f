#include "render/parallel_render.h"

#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "tracer/pass/pixel.h"
#include "tracer/tracer.h"

namespace {

// Keeps the counters every worker touches off each other's cache lines.
constexpr size_t kCacheLine = 64;
constexpr auto kProgressPeriod = std::chrono::milliseconds(100);
constexpr int32_t kNoFaultRow = std::numeric_limits<int32_t>::max();

// The earliest fault in raster order among those the workers met.
class FirstFault {
  public:
    int32_t Row() const { return FaultRow.load(std::memory_order_relaxed); }

    void Record(const RenderError& error) {
        const std::lock_guard lock(Guard);
        if (Error &&
            (Error->Row < error.Row || (Error->Row == error.Row && Error->Column < error.Column))) {
            return;
        }
        Error = error;
        FaultRow.store(error.Row, std::memory_order_relaxed);
    }

    void ThrowIfAny() const {
        if (Error) throw *Error;
    }

  private:
    alignas(kCacheLine) std::atomic<int32_t> FaultRow{kNoFaultRow};
    std::mutex Guard;
    std::optional<RenderError> Error;
};

// What the workers share. Rows go out one at a time from an atomic counter,
// so a slow row never holds up the others.
struct RowShare {
    RowShare(const Tracer& tracer, Bitmap& picture)
        : Trace(tracer),
          Picture(picture),
          HalfWidth(picture.Width() / 2),
          HalfHeight(picture.Height() / 2) {}

    const Tracer& Trace;
    Bitmap& Picture;
    const int32_t HalfWidth;
    const int32_t HalfHeight;
    alignas(kCacheLine) std::atomic<int32_t> NextRow{0};
    alignas(kCacheLine) std::atomic<int32_t> FinishedRows{0};
    FirstFault Fault;

    std::mutex ExitGuard;  // taken once per worker, as it leaves
    std::condition_variable WorkerLeft;
    int32_t RunningWorkers = 0;
};

// One picture row, left to right as the pass goes, so its first fault is the
// row's first faulting pixel.
void TraceRow(RowShare& share, int32_t row) {
    RenderPictureRow(
        share.Trace, row - share.HalfHeight, row, share.HalfWidth,
        [&](int32_t column, uint32_t value) { share.Picture.SetPixel(column, row, value); });
}

// Every row before a faulting one was handed out before it and is finished,
// so the first fault recorded in the lowest row is the first in raster order.
// afterRow() runs after each row this thread finishes.
template <class AfterRow>
void TraceRowsWhileAny(RowShare& share, AfterRow afterRow) {
    const int32_t rowCount = 2 * share.HalfHeight;
    for (;;) {
        const int32_t row = share.NextRow.fetch_add(1, std::memory_order_relaxed);
        if (row >= rowCount || row > share.Fault.Row()) break;
        try {
            TraceRow(share, row);
        } catch (const RenderError& error) {
            share.Fault.Record(error);
            break;
        }
        share.FinishedRows.fetch_add(1, std::memory_order_relaxed);
        afterRow();
    }
}

void TraceRows(RowShare& share) {
    TraceRowsWhileAny(share, [] {});
    const std::lock_guard lock(share.ExitGuard);
    --share.RunningWorkers;
    share.WorkerLeft.notify_one();
}

void RunWorkers(RowShare& share, int32_t threads, const RowProgress& progress) {
    const int32_t rowCount = 2 * share.HalfHeight;
    auto report = [&] {
        if (progress) progress(share.FinishedRows.load(std::memory_order_relaxed), rowCount);
    };
    // The calling thread is one of the tracers: one thread fewer to start,
    // and it reports the progress between its rows.
    share.RunningWorkers = threads - 1;  // before any worker can leave
    std::vector<std::jthread> workers;   // joined on every way out
    workers.reserve(size_t(threads - 1));
    for (int32_t i = 1; i < threads; ++i) workers.emplace_back(TraceRows, std::ref(share));
    auto lastReport = std::chrono::steady_clock::now();
    TraceRowsWhileAny(share, [&] {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastReport < kProgressPeriod) return;
        lastReport = now;
        report();
    });

    std::unique_lock lock(share.ExitGuard);
    while (!share.WorkerLeft.wait_for(lock, kProgressPeriod,
                                      [&] { return share.RunningWorkers == 0; })) {
        lock.unlock();  // a worker that leaves meanwhile need not wait for the terminal
        report();
        lock.lock();
    }
    lock.unlock();
    report();
}

// The white line the pass draws below each row whose scene y is a multiple
// of 10. Drawn first here, it stays white exactly where no traced pixel
// lands on it afterwards.
void DrawProgressLines(Bitmap& picture) {
    const int32_t hy = picture.Height() / 2;
    for (int32_t y = -hy; y < hy; ++y) {
        if (MarksProgressAfter(y)) picture.DrawProgressLine(y + hy + 1);
    }
}

// The window's pass itself, on a bitmap; its progress is the row just finished.
Bitmap RenderRowByRow(const Tracer& tracer, int32_t width, int32_t height,
                      const RowProgress& progress) {
    Bitmap picture(width, height);
    const int32_t rowCount = 2 * (height / 2);
    BitmapSurface surface(picture, [&](int32_t finishedRow) {
        if (progress) progress(finishedRow + 1, rowCount);
    });
    RenderRows(surface, tracer);
    if (progress) progress(rowCount, rowCount);
    return picture;
}

Bitmap RenderInParallel(const Tracer& tracer, int32_t width, int32_t height, int32_t threads,
                        const RowProgress& progress) {
    Bitmap picture(width, height);
    DrawProgressLines(picture);
    RowShare share(tracer, picture);
    RunWorkers(share, threads, progress);
    share.Fault.ThrowIfAny();
    return picture;
}

}  // namespace

Bitmap RenderPicture(const SceneTables& scene, int32_t specularExponent, int32_t width,
                     int32_t height, int32_t threads, const RowProgress& progress) {
    assert(threads >= 1);
    const Tracer tracer(scene, specularExponent, HitSearch::Accelerated, threads);
    if (threads == 1) return RenderRowByRow(tracer, width, height, progress);
    return RenderInParallel(tracer, width, height, threads, progress);
}

Bitmap RenderPicture(const RenderPassSettings& settings, int32_t width, int32_t height,
                     int32_t threads, const RowProgress& progress) {
    const SceneTables scene = ReadScene(settings);
    return RenderPicture(scene, settings.SpecularExponent, width, height, threads, progress);
}
