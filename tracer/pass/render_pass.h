#pragma once

#include <cstdint>
#include <string>

#include "scene/readers.h"
#include "scene/scene_tables.h"
#include "tracer/pass/render_surface.h"
#include "tracer/tracer.h"

constexpr char kObjectFileName[] = "objekt.gra";
constexpr char kLightFileName[] = "svetlo.sve";
constexpr char kRenderingStatus[] = "Rendering ...";
// The window's picture, which the headless renderer draws too unless told otherwise.
constexpr int32_t kPictureWidth = 665;
constexpr int32_t kPictureHeight = 561;
// The specular exponent: the window's slider runs from 5 to 100 and starts at 50.
constexpr int32_t kMinExponent = 5;
constexpr int32_t kDefaultExponent = 50;
constexpr int32_t kMaxExponent = 100;
constexpr int32_t kProgressInterval = 10;  // rows between progress marks and event processing

// Whether the pass marks its progress after the row of scene y (negative
// multiples of 10 count as well); the white line then goes on the row below.
constexpr bool MarksProgressAfter(int32_t y) {
    return y % kProgressInterval == 0;
}

struct RenderPassSettings {
    std::string ObjectFile = kObjectFileName;
    std::string LightFile = kLightFileName;
    int32_t SpecularExponent = kDefaultExponent;
    ProblemListener Listener;  // hears of problems in the scene files; may be empty
    SceneFileKinds FileKinds = SceneFileKinds::Any;
    HitSearch Search = HitSearch::Accelerated;  // the same picture either way
};

// Reads both scene files afresh.
SceneTables ReadScene(const RenderPassSettings& settings);

// The rows of one pass over an already read scene: each row written in one go
// as soon as it is traced, progress after every tenth scene row.
void RenderRows(RenderSurface& surface, const Tracer& tracer);

// One whole pass: reads the scene, traces every pixel row by row and writes
// each row as soon as it is traced, marks progress after every row whose scene y is
// a multiple of 10, and releases the scene. A floating-point fault ends the
// pass at the faulting pixel with a RenderError; the scene is released and the
// progress and status are reset on that path too.
void RunRenderPass(RenderSurface& surface, const RenderPassSettings& settings);

// The same pass over a scene already in memory, which it only reads; the file
// names and the listener of the settings are not used.
void RunRenderPass(RenderSurface& surface, const SceneTables& scene,
                   const RenderPassSettings& settings);
