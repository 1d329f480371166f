#pragma once

#include "tracer/pass/render_pass.h"

// One render pass on the main window Form1 with the current SpecularExponent.
// A Render that arrives while a pass runs (through the pass's event
// processing) is ignored: the running pass owns the scene until its end.
// After the pass the status line names the first scene-file problem, if any.
void RenderScene();

// True from the start of a pass to its end.
bool RenderSceneRunning();

// The pass RenderScene runs: RunRenderPass; tests put a stand-in here.
using RenderPassFunction = void (*)(RenderSurface& surface, const RenderPassSettings& settings);
extern RenderPassFunction RenderPass;
