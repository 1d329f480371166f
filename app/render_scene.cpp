#include "app/render_scene.h"

#include "app/problem_summary.h"
#include "app/unit1.h"
#include "app/window_surface.h"
#include "toolkit/controls.h"

RenderPassFunction RenderPass = RunRenderPass;

namespace {

bool PassRunning = false;

// Marks a pass as running for its whole extent, whichever way it ends.
class RunningPass {
  public:
    RunningPass() { PassRunning = true; }
    ~RunningPass() { PassRunning = false; }
    RunningPass(const RunningPass&) = delete;
    RunningPass& operator=(const RunningPass&) = delete;
};

// Collects the scene-file problems of a pass and shows them in the status
// line once the pass has reset it, also when the pass fails.
class ProblemReport {
  public:
    ~ProblemReport() {
        const std::string text = Summary.Text();
        if (!text.empty()) Form1->StatusBar1->SetSimpleText(text);
    }

    ProblemListener Listener() {
        return [this](const SceneFileProblem& problem) { Summary.Add(problem); };
    }

  private:
    ProblemSummary Summary;
};

}  // namespace

bool RenderSceneRunning() {
    return PassRunning;
}

void RenderScene() {
    if (PassRunning) return;
    const RunningPass running;
    ProblemReport report;
    RenderPassSettings settings;
    settings.SpecularExponent = SpecularExponent;
    settings.Listener = report.Listener();
    // A FIFO or a device reads as missing: opening it could wait for ever.
    settings.FileKinds = SceneFileKinds::RegularOnly;
    WindowSurface surface(*Form1);
    RenderPass(surface, settings);
}
