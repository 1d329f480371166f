/*
 * Holds the exhaustive and accelerated searches to the result of the reference search.
 * ExpectSamePictures calls Render once per search, and Render turns a RenderError into text, so
 * failed runs are compared by message and by the bytes they left. With a null scene, Render uses
 * the overload that takes settings alone, whose two file names FilesIn can fill in.
 */
#pragma once

// Renders a scene through the pass with each search and compares the pictures.
// The reference traces the reflection for every light, the others once per hit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/bitmap.h"
#include "tracer/pass/float_faults.h"
#include "tracer/pass/render_pass.h"

// The build must define the macro as a string before this header is included.
inline const std::string kSourceDir = RAYTRACING_SOURCE_DIR;

// The picture a pass leaves, or the error that ended it.
struct PassOutcome {
    std::vector<uint8_t> Picture;  // red, green, blue bytes
    std::string Error;
};

inline PassOutcome Render(const SceneTables* scene, RenderPassSettings settings, HitSearch search,
                          int32_t width, int32_t height) {
    // The settings are a copy, so the caller's choice of search stays as it was.
    settings.Search = search;
    Bitmap picture(width, height);
    BitmapSurface surface(picture);
    PassOutcome outcome;
    try {
        if (scene != nullptr) {
            RunRenderPass(surface, *scene, settings);
        } else {
            RunRenderPass(surface, settings);
        }
    } catch (const RenderError& error) {
        // The pixel position is part of the text, so the searches must fail at the same place, not
        // merely for the same reason.
        outcome.Error = std::string(error.what()) + " at " + std::to_string(error.Column) + "," +
                        std::to_string(error.Row);
    }
    outcome.Picture = picture.Bytes();
    return outcome;
}

inline void ExpectSamePictures(const SceneTables* scene, const RenderPassSettings& settings,
                               int32_t width, int32_t height) {
    const PassOutcome reference = Render(scene, settings, HitSearch::Reference, width, height);
    for (const HitSearch search : {HitSearch::Exhaustive, HitSearch::Accelerated}) {
        const PassOutcome outcome = Render(scene, settings, search, width, height);
        const char* name = search == HitSearch::Exhaustive ? "exhaustive" : "accelerated";
        EXPECT_EQ(reference.Error, outcome.Error) << name;
        // The loop below indexes both pictures by the reference's size, so a mismatch has to stop
        // here.
        ASSERT_EQ(reference.Picture.size(), outcome.Picture.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < reference.Picture.size(); ++i) {
            differing += reference.Picture[i] != outcome.Picture[i];
        }
        EXPECT_EQ(differing, 0u) << name << " pixels differ from the reference";
    }
}

inline RenderPassSettings FilesIn(const std::string& directory) {
    RenderPassSettings settings;
    settings.ObjectFile = directory + "/objekt.gra";
    settings.LightFile = directory + "/svetlo.sve";
    return settings;
}
