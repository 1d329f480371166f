/*
 * Builds the main window, places it on the screen and fills the picture grey. From then on, each
 * click on the button copies the slider position into the global SpecularExponent, which
 * RenderScene reads when it starts a pass.
 */
#include "app/unit1.h"

#include "app/render_scene.h"
#include "toolkit/application.h"
#include "toolkit/controls.h"
#include "toolkit/image.h"
#include "tracer/pass/render_pass.h"

TForm1* Form1 = nullptr;
int32_t SpecularExponent = kDefaultExponent;

namespace {

constexpr int kDesignedWidth = 800;  // centred as if the window measured 800 x 600 in all
constexpr int kDesignedHeight = 600;
constexpr int kFillMargin = 10;  // keeps the rectangle's outline off the bitmap

}  // namespace

TForm1::TForm1(TApplication* owner) : TForm(owner) {
    // Must come first: it creates Image1, whose canvas and size are used below.
    BuildFromDescription();

    // On a 1920 x 1080 screen this gives left 560 and top 240.
    SetLeft(CentredOrigin(Screen->Width(), kDesignedWidth));
    SetTop(CentredOrigin(Screen->Height(), kDesignedHeight));

    Image1->Canvas()->Brush.Color = kStartGreyPixel;
    Image1->Canvas()->Rectangle(-kFillMargin, -kFillMargin, Image1->Width() + kFillMargin,
                                Image1->Height() + kFillMargin);
}

void TForm1::Button1Click(QObject*) {
    // A click during a pass still changes the global, but the running pass keeps the value copied
    // into its settings.
    SpecularExponent = TrackBar1->Position();
    RenderScene();
}

void TForm1::Quit1Click(QObject*) {
    Close();
}
