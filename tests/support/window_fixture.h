#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/render_scene.h"
#include "app/unit1.h"
#include "render/bitmap.h"
#include "toolkit/application.h"
#include "toolkit/colors.h"
#include "toolkit/controls.h"
#include "toolkit/image.h"
#include "tracer/pass/render_pass.h"

// What every window test shares: the colours and size of the picture, the
// picture a real pass draws, and the fixture that opens the main window.

inline constexpr TColor kGrey = 0x4D4D4D;
inline constexpr TColor kBackground = 0x4C4C4C;   // (76, 76, 76)
inline constexpr TColor kAmbientOnly = 0x030303;  // an object without lights
inline constexpr int kWidth = 665;
inline constexpr int kHeight = 561;

// The picture the pass computes for the current directory, drawn in memory over
// the start-up grey exactly as the window would receive it.
inline std::vector<uint32_t> ReferencePicture(int32_t exponent = 50) {
    Bitmap picture(kWidth, kHeight);
    BitmapSurface surface(picture);
    RenderPassSettings settings;
    settings.SpecularExponent = exponent;
    RunRenderPass(surface, settings);
    std::vector<uint32_t> pixels;
    for (int32_t row = 0; row < kHeight; ++row) {
        for (int32_t column = 0; column < kWidth; ++column) {
            pixels.push_back(picture.Pixel(column, row));
        }
    }
    return pixels;
}

// A fresh application and main window for every test, on Qt's offscreen platform.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override { Start({}); }
    void TearDown() override {
        App.reset();
        Form1 = nullptr;
        RenderPass = RunRenderPass;
    }

    void Start(const std::vector<std::string>& options) {
        App.reset();
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        Arguments = {"window_test"};
        Arguments.insert(Arguments.end(), options.begin(), options.end());
        Argv.clear();
        for (std::string& argument : Arguments) Argv.push_back(argument.data());
        Argv.push_back(nullptr);
        Argc = int(Arguments.size());
        App = std::make_unique<TApplication>(Argc, Argv.data());
        Application->CreateForm(Form1);
    }

    TColor PixelAt(int x, int y) const { return Form1->Image1->Canvas()->PixelAt(x, y); }

    // Counts the pixels of the window's picture that differ from expected.
    int Mismatches(const std::vector<uint32_t>& expected) const {
        int count = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) count += PixelAt(x, y) != expected[y * kWidth + x];
        }
        return count;
    }

    void ExpectRenderedSphere() const {
        EXPECT_EQ(Mismatches(ReferencePicture()), 0);
        EXPECT_EQ(PixelAt(0, 0), kBackground);
        EXPECT_EQ(PixelAt(663, 559), kBackground);
        EXPECT_EQ(PixelAt(664, 0), kGrey);    // the last column is never traced ...
        EXPECT_EQ(PixelAt(664, 1), clWhite);  // ... and keeps the progress lines
        EXPECT_EQ(PixelAt(0, 560), kGrey);    // nor is the last row
        EXPECT_EQ(PixelAt(332, 280), kAmbientOnly);
        EXPECT_EQ(Form1->StatusBar1->SimpleText(), "");
        EXPECT_EQ(Form1->pb1->Position(), 0);
    }

    std::vector<std::string> Arguments;
    std::vector<char*> Argv;
    int Argc = 0;
    std::unique_ptr<TApplication> App;
};
