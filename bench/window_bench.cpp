// The window's pass beside the headless renderer on one thread, on the
// 60-sphere scene read from its files: the window's pass is a click on Render
// in the shown main window (offscreen), with its picture, progress bar and
// event processing; the headless one is RenderPicture on one thread. Each is
// the best of several runs, as a shared machine's load varies.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "app/unit1.h"
#include "render/bitmap.h"
#include "render/parallel_render.h"
#include "toolkit/application.h"
#include "toolkit/controls.h"
#include "tracer/pass/render_pass.h"

namespace {

constexpr int kRuns = 7;

double Seconds(const std::function<void()>& pass) {
    const auto start = std::chrono::steady_clock::now();
    pass();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

// As the window reads them: regular files only, the default exponent.
RenderPassSettings WindowSettings() {
    RenderPassSettings settings;
    settings.FileKinds = SceneFileKinds::RegularOnly;
    return settings;
}

// The window's pass until the window has painted its last rows.
void WindowPass() {
    Form1->Button1->click();
    Application->ProcessMessages();
}

// The pass on an in-memory picture: the window's row loop without a window.
void InMemoryPass() {
    Bitmap picture(kPictureWidth, kPictureHeight);
    BitmapSurface surface(picture);
    RunRenderPass(surface, WindowSettings());
}

void HeadlessPass() {
    const Bitmap picture = RenderPicture(WindowSettings(), kPictureWidth, kPictureHeight, 1);
    if (picture.Bytes().empty()) std::abort();
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::filesystem::current_path(RAYTRACING_BENCH_SCENE);
    TApplication application(argc, argv);
    Application->CreateForm(Form1);
    Form1->show();
    Application->ProcessMessages();
    if (Form1->TrackBar1->Position() != kDefaultExponent) std::abort();

    // The three in turn, so that a change in the machine's load falls on all of them.
    double window = 1e30, headless = 1e30, inMemory = 1e30;
    for (int run = 0; run < kRuns; ++run) {
        window = std::min(window, Seconds(WindowPass));
        headless = std::min(headless, Seconds(HeadlessPass));
        inMemory = std::min(inMemory, Seconds(InMemoryPass));
    }
    std::printf("Window pass, spheres60, exponent %d, best of %d runs:\n", kDefaultExponent, kRuns);
    std::printf("  headless, 1 thread (RenderPicture)  %8.2f ms\n", headless * 1e3);
    std::printf("  in-memory pass (RunRenderPass)      %8.2f ms\n", inMemory * 1e3);
    std::printf("  window pass (Render clicked)        %8.2f ms\n", window * 1e3);
    std::printf("  window / headless                   %8.3f\n", window / headless);
    std::printf("  window / in-memory                  %8.3f\n", window / inMemory);
}
