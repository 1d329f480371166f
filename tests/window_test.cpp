#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/problem_summary.h"
#include "app/render_scene.h"
#include "app/unit1.h"
#include "render/bitmap.h"
#include "toolkit/application.h"
#include "toolkit/controls.h"
#include "toolkit/image.h"
#include "toolkit/menus.h"
#include "tracer/float_faults.h"

namespace {

namespace fs = std::filesystem;

// The start-up grey and the traced background differ by one step in each channel, so a test can
// tell an untouched pixel from one that was traced and hit nothing.
constexpr TColor kGrey = 0x4D4D4D;
constexpr TColor kBackground = 0x4C4C4C;  // (76, 76, 76)
constexpr TColor kAmbientOnly = 0x030303;  // an object without lights
// Columns run from 0 to 664 and rows from 0 to 560. The middle, 665 / 2 and 561 / 2 in whole
// numbers, is (332, 280), where a sphere at the origin is expected.
constexpr int kWidth = 665;
constexpr int kHeight = 561;

constexpr char kOneSphere[] = "1\nobjekt = gula\nstred = (0 0 0)\nfarba = (1 0 0)\nr = 100\n$\n";
// Squaring the radius overflows a double, and the infinite hit that follows is
// an invalid operation, which is the fault named.
constexpr char kHugeSphere[] = "1\nobjekt = gula\nstred = (0 0 0)\nfarba = (1 0 0)\nr = 1e200\n$\n";

// A scene folder that is the current directory while it lives.
class SceneDirectory {
public:
    // By default a light file that declares no lights, so that nothing is reported.
    explicit SceneDirectory(const std::string& objects, const std::string& lights = "0\n") {
        // The process id separates test programs running at once, and the counter separates
        // folders within one program.
        static int serial = 0;
        Path = fs::temp_directory_path() /
               ("window_test_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
        fs::create_directories(Path);
        // An empty argument leaves that file out. The temporary stream closes at the end of the
        // statement, so the text is on disk before a render reads it.
        if (!objects.empty()) std::ofstream(Path / "objekt.gra") << objects;
        if (!lights.empty()) std::ofstream(Path / "svetlo.sve") << lights;
        // Must be read before the change below, or the destructor would return to the folder it is
        // about to delete.
        Previous = fs::current_path();
        fs::current_path(Path);
    }
    ~SceneDirectory() {
        // Step out first, so that the process is not left standing in a deleted directory.
        fs::current_path(Previous);
        fs::remove_all(Path);
    }

private:
    fs::path Path;
    fs::path Previous;
};

// The picture the pass computes for the current directory, drawn in memory over
// the start-up grey exactly as the window would receive it.
std::vector<uint32_t> ReferencePicture(int32_t exponent = 50) {
    Bitmap picture(kWidth, kHeight);
    BitmapSurface surface(picture);
    RenderPassSettings settings;
    // The default of 50 matches the slider's starting position, so a render from an untouched
    // window compares equal. After moving the slider, pass its position here.
    settings.SpecularExponent = exponent;
    RunRenderPass(surface, settings);
    std::vector<uint32_t> pixels;
    // Row by row, the order Mismatches relies on: pixel (332, 280) lands at index 280 * 665 + 332
    // = 186532.
    for (int32_t row = 0; row < kHeight; ++row) {
        for (int32_t column = 0; column < kWidth; ++column) {
            pixels.push_back(picture.Pixel(column, row));
        }
    }
    return pixels;
}


// Answers every modal message box with OK and remembers the last one.
class MessageBoxAnswerer {
public:
    MessageBoxAnswerer() {
        // A modal box runs its own event loop inside the call that opened it, so the test cannot
        // answer it from the next statement. The timer fires in that inner loop; create the
        // answerer after the application and before the action that fails.
        QObject::connect(&Poll, &QTimer::timeout, [this] { Answer(); });
        Poll.start(5);
    }

    // Seen counts the boxes answered; the fields below are overwritten by each new one.
    int Seen = 0;
    QString Title, Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;

private:
    void Answer() {
        // Null both when nothing modal is open and when the modal widget is no message box; either
        // way the next tick tries again.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        ++Seen;
        // Copied before the click, because the click ends the box.
        Title = box->windowTitle();
        Text = box->text();
        Icon = box->icon();
        Buttons = box->standardButtons();
        box->button(QMessageBox::Ok)->click();
    }

    // As the last member it is destroyed first, which also drops the connection whose lambda holds
    // this.
    QTimer Poll;
};

// A fresh application and main window for every test, on Qt's offscreen platform.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { Start({}); }
    void TearDown() override {
        App.reset();
        Form1 = nullptr;
        RenderPass = RunRenderPass;
    }

    // Replaces the running application and form. A test may call it again, but pointers taken from
    // the earlier Form1 are then stale.
    void Start(const std::vector<std::string>& options) {
        // Qt allows one application object at a time, and assigning to App alone would build the
        // new one before destroying the old. The old one must also be gone before its argument
        // storage is rewritten.
        App.reset();
        // The final 0 keeps a value already set in the environment, so the tests can be run on
        // another platform.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        Arguments = {"window_test"};
        Arguments.insert(Arguments.end(), options.begin(), options.end());
        Argv.clear();
        // The pointers lead into the strings of Arguments, so they are taken only after the last
        // insertion, which could move the strings. Start({"-platform", "x"}) gives Argc 3 and four
        // pointers, the last one null.
        for (std::string& argument : Arguments) Argv.push_back(argument.data());
        Argv.push_back(nullptr);
        Argc = int(Arguments.size());
        App = std::make_unique<TApplication>(Argc, Argv.data());
        Application->Initialize();
        // Fills the global Form1; as the first form created, it also becomes the application's
        // main form.
        Application->CreateForm(Form1);
    }

    TColor PixelAt(int x, int y) const { return Form1->Image1->Canvas()->PixelAt(x, y); }

    // Counts the pixels of the window's picture that differ from expected.
    int Mismatches(const std::vector<uint32_t>& expected) const {
        int count = 0;
        for (int y = 0; y < kHeight; ++y) {
            // A differing pixel adds 1. The vector must hold kWidth * kHeight values, row by row.
            for (int x = 0; x < kWidth; ++x) count += PixelAt(x, y) != expected[y * kWidth + x];
        }
        return count;
    }

    // Holds only while a kOneSphere folder without lights is current and the slider stands at 50,
    // because the reference reads the scene files again.
    void ExpectRenderedSphere() const {
        EXPECT_EQ(Mismatches(ReferencePicture()), 0);
        EXPECT_EQ(PixelAt(0, 0), kBackground);
        // The last pixel traced: column 663 and row 559 are one short of the picture's edge.
        EXPECT_EQ(PixelAt(663, 559), kBackground);
        EXPECT_EQ(PixelAt(664, 0), kGrey);   // the last column is never traced ...
        EXPECT_EQ(PixelAt(664, 1), clWhite);  // ... and keeps the progress lines
        EXPECT_EQ(PixelAt(0, 560), kGrey);   // nor is the last row
        // The sphere is hit here, but with no lights declared only the ambient part remains.
        EXPECT_EQ(PixelAt(332, 280), kAmbientOnly);
        EXPECT_EQ(Form1->StatusBar1->SimpleText(), "");
        EXPECT_EQ(Form1->pb1->Position(), 0);
    }

    // Qt needs the argument count and strings for as long as the application lives. They are
    // members, declared before App, so that App is destroyed first.
    std::vector<std::string> Arguments;
    std::vector<char*> Argv;
    int Argc = 0;
    std::unique_ptr<TApplication> App;
};

using WindowLayout = WindowTest;

TEST_F(WindowLayout, WindowIsFixedWithItsCaptionMenuAndFont) {
    EXPECT_EQ(Form1->windowTitle(), "Ray tracing");
    EXPECT_EQ(Application->MainForm(), Form1);
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    // Measured rather than fixed, since the bar's height depends on font and style.
    const int menuHeight = Form1->menuBar()->height();
    EXPECT_GT(menuHeight, 0);
    // The client height of 581 is the picture's 561 rows, a gap of one and the status line's 19.
    EXPECT_EQ(Form1->centralWidget()->geometry(), QRect(0, menuHeight, 800, 581));
    EXPECT_EQ(Form1->minimumSize(), Form1->maximumSize());
    EXPECT_EQ(Form1->size(), QSize(800, 581 + menuHeight));

    const Qt::WindowFlags flags = Form1->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(Form1->windowIcon().isNull());

    EXPECT_EQ(Form1->font().family(), "MS Sans Serif");
    EXPECT_EQ(Form1->font().pixelSize(), 11);

    EXPECT_EQ(Form1->File1->Action()->text(), "File");
    EXPECT_EQ(Form1->menuBar()->actions(), QList<QAction*>{Form1->File1->Action()});
    EXPECT_EQ(Form1->Quit1->Action()->text(), "Quit");
    EXPECT_TRUE(Form1->Quit1->Action()->shortcut().isEmpty());
    EXPECT_EQ(Form1->File1->Action()->menu()->actions(),
              QList<QAction*>{Form1->Quit1->Action()});
}

TEST_F(WindowLayout, ComponentsSitAtTheirDesignedPlaces) {
    QWidget* client = Form1->centralWidget();
    const struct {
        QWidget* Control;
        QWidget* Parent;
        // Relative to the parent: the button's 29 counts from the panel's left edge, which is 667
        // + 29 = 696 in the client area. The slider's -3 starts left of the panel.
        QRect Geometry;
    } cases[] = {
        {Form1->Image1, client, {0, 0, 665, 561}},
        {Form1->StatusBar1, client, {0, 562, 800, 19}},
        {Form1->Panel1, client, {667, 0, 132, 561}},
        {Form1->Button1, Form1->Panel1, {29, 504, 75, 25}},
        {Form1->TrackBar1, Form1->Panel1, {-3, 56, 130, 25}},
        {Form1->pb1, Form1->Panel1, {1, 536, 125, 16}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.Control->parentWidget(), c.Parent) << c.Control->metaObject()->className();
        EXPECT_EQ(c.Control->geometry(), c.Geometry) << c.Control->metaObject()->className();
    }
    // The caption grows only where the font is wider than the designed one.
    EXPECT_EQ(Form1->Label1->parentWidget(), Form1->Panel1);
    EXPECT_EQ(Form1->Label1->pos(), QPoint(23, 40));
    EXPECT_GE(Form1->Label1->width(), 76);
    EXPECT_GE(Form1->Label1->width(), Form1->Label1->sizeHint().width());
}

TEST_F(WindowLayout, ControlsCarryTheirSettings) {
    EXPECT_EQ(Form1->Label1->text(), "Zrkadlovy odraz");
    EXPECT_EQ(Form1->Button1->text(), "Render");
    EXPECT_TRUE(Form1->Button1->isDefault());

    TTrackBar* slider = Form1->TrackBar1;
    EXPECT_EQ(slider->orientation(), Qt::Horizontal);
    EXPECT_EQ(slider->minimum(), 5);
    EXPECT_EQ(slider->maximum(), 100);
    EXPECT_EQ(slider->Position(), 50);
    EXPECT_EQ(slider->tickInterval(), 1);
    EXPECT_EQ(slider->tickPosition(), QSlider::TicksBelow);
    // Positions outside the range are clamped to its nearer end: 0 becomes 5 and 1000 becomes 100.
    slider->SetPosition(0);
    EXPECT_EQ(slider->Position(), 5);
    slider->SetPosition(1000);
    EXPECT_EQ(slider->Position(), 100);

    EXPECT_EQ(Form1->pb1->minimum(), 0);
    // Equal to the picture's height, so a position can stand for a row.
    EXPECT_EQ(Form1->pb1->maximum(), 561);
    EXPECT_EQ(Form1->pb1->Position(), 0);
    EXPECT_FALSE(Form1->pb1->isTextVisible());

    EXPECT_FALSE(Form1->StatusBar1->isSizeGripEnabled());
    EXPECT_EQ(Form1->StatusBar1->SimpleText(), "");
}

TEST_F(WindowLayout, OnlyButtonAndSliderTakeFocusInThatOrder) {
    for (QWidget* w : std::vector<QWidget*>{Form1->Image1, Form1->StatusBar1, Form1->Panel1,
                                            Form1->Label1, Form1->pb1}) {
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << w->metaObject()->className();
    }
    Form1->show();
    Form1->activateWindow();
    // Keyboard focus is only reported once the window is active; without this wait focusWidget
    // could be null below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    Form1->Button1->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Form1->TrackBar1);
    // The second Tab coming back to the button shows that the focus ring holds just these two.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Form1->Button1);
}

using Canvas = WindowTest;

TEST_F(Canvas, RectangleFillsWithBrushAndOutlinesWithPenUpToExclusiveCorner) {
    TCanvas* canvas = Form1->Image1->Canvas();
    canvas->Brush.Color = 0x0000FF;
    // The far corner is excluded, so columns 2 to 5 and rows 3 to 7 are painted: (5, 7) is
    // outline, while (6, 5) and (4, 8) stay grey. The pen is left alone, so black is its default.
    canvas->Rectangle(2, 3, 6, 8);
    const struct {
        int X, Y;
        TColor Color;
    } cases[] = {{2, 3, clBlack}, {5, 7, clBlack}, {5, 3, clBlack}, {2, 7, clBlack},
                 {3, 4, 0x0000FF}, {4, 6, 0x0000FF}, {6, 5, kGrey},   {4, 8, kGrey},
                 {1, 3, kGrey}};
    for (const auto& c : cases) EXPECT_EQ(PixelAt(c.X, c.Y), c.Color) << c.X << "," << c.Y;
}

TEST_F(Canvas, LineStopsBeforeItsEndAndIsClipped) {
    TCanvas* canvas = Form1->Image1->Canvas();
    canvas->Pen.Color = clWhite;
    // Both ends lie outside the 665 columns, so the line has to be clipped on the left and on the
    // right.
    canvas->MoveTo(-5, 10);
    canvas->LineTo(750, 10);
    EXPECT_EQ(PixelAt(0, 10), clWhite);
    EXPECT_EQ(PixelAt(664, 10), clWhite);
    canvas->MoveTo(20, 20);
    // Paints rows 20 to 22 and leaves the pen at (20, 23), the unpainted end, which the next line
    // therefore starts by painting.
    canvas->LineTo(20, 23);
    EXPECT_EQ(PixelAt(20, 22), clWhite);
    EXPECT_EQ(PixelAt(20, 23), kGrey);
    canvas->LineTo(23, 26);  // diagonal from the pen position
    EXPECT_EQ(PixelAt(20, 23), clWhite);
    EXPECT_EQ(PixelAt(22, 25), clWhite);
    EXPECT_EQ(PixelAt(23, 26), kGrey);
    canvas->Pixels(700, 5) = 0x123456;  // outside the bitmap: ignored
    canvas->Pixels(7, 5) = 0x123456;
    // Assigning to Pixels writes a pixel; the conversion to TColor reads it back.
    EXPECT_EQ(TColor(canvas->Pixels(7, 5)), 0x123456u);
}

using WindowPlacement = WindowTest;

TEST_F(WindowPlacement, CentredAsIfTheWindowMeasured800By600) {
    const struct {
        // Half of what the screen leaves over, cut toward zero: (1023 - 800) / 2 = 111.5 gives
        // 111, and (639 - 800) / 2 = -80.5 gives -80.
        int ScreenWidth, ScreenHeight, Left, Top;
    } cases[] = {{1024, 768, 112, 84}, {1023, 767, 111, 83}, {639, 480, -80, -60},
                 {800, 600, 0, 0}};
    const fs::path config = fs::temp_directory_path() / "window_test_screen.json";
    for (const auto& c : cases) {
        std::ofstream(config) << "{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0,"
                              << " \"width\": " << c.ScreenWidth
                              << ", \"height\": " << c.ScreenHeight << "}]}";
        // The platform reads its screens at start-up, so a new size needs a new application. The
        // option on the command line takes precedence over the environment variable.
        Start({"-platform", "offscreen:configfile=" + config.string()});
        // Confirms that the configuration took effect; otherwise the position below would be
        // judged against the wrong screen.
        ASSERT_EQ(Screen->Width(), c.ScreenWidth);
        ASSERT_EQ(Screen->Height(), c.ScreenHeight);
        EXPECT_EQ(Form1->pos(), QPoint(c.Left, c.Top)) << c.ScreenWidth << "x" << c.ScreenHeight;
    }
    fs::remove(config);
    EXPECT_EQ(CentredOrigin(639, 800), -80);  // toward zero, not -81
}

using WindowRender = WindowTest;

TEST_F(WindowRender, PictureIsGreyBeforeAnyRender) {
    const QImage& bitmap = Form1->Image1->Bitmap();
    ASSERT_EQ(bitmap.size(), QSize(kWidth, kHeight));
    // Covers the whole picture, including the last row and column that no pass traces.
    EXPECT_EQ(Mismatches(std::vector<uint32_t>(size_t(kWidth) * kHeight, kGrey)), 0);
}

TEST_F(WindowRender, ClickDrawsTheScene) {
    const SceneDirectory scene(kOneSphere);
    Form1->Button1->click();
    ExpectRenderedSphere();
}

TEST_F(WindowRender, EnterOnButtonOrSliderRenders) {
    const SceneDirectory scene(kOneSphere);
    Form1->show();
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    for (QWidget* target : std::vector<QWidget*>{Form1->Button1, Form1->TrackBar1}) {
        target->setFocus();
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            // Puts back the start-up grey, so that only a new pass can turn this pixel into
            // background; the earlier pass would otherwise satisfy the check.
            Form1->Image1->Canvas()->Pixels(0, 0) = kGrey;
            // Qt reports the keypad's Enter as Key_Enter with the keypad modifier, and the main
            // one as Key_Return.
            const auto modifier = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
            QTest::keyClick(target, key, modifier);
            EXPECT_EQ(PixelAt(0, 0), kBackground) << target->metaObject()->className();
        }
    }
    ExpectRenderedSphere();
}

// Stand-in passes see what the window hands to the pass.
RenderPassSettings LastSettings;
// These survive from test to test, so WindowCommands::SetUp resets them.
int PassCalls = 0;
int PassDepth = 0;
int DeepestPass = 0;
// Runs in the middle of RecordingPass, while the window still counts the pass as running; empty
// means do nothing.
std::function<void()> DuringPass;

void RecordingPass(RenderSurface& surface, const RenderPassSettings& settings) {
    LastSettings = settings;
    ++PassCalls;
    // A pass on its own records a depth of 1; one started from inside another would record 2.
    DeepestPass = std::max(DeepestPass, ++PassDepth);
    surface.SetStatusText("Rendering ...");
    surface.ProcessPendingEvents();
    if (DuringPass) DuringPass();
    surface.SetStatusText("");
    --PassDepth;
}

class WindowCommands : public WindowTest {
protected:
    void SetUp() override {
        // The base builds the application and form first; its TearDown later puts the real pass
        // back.
        WindowTest::SetUp();
        LastSettings = {};
        PassCalls = PassDepth = DeepestPass = 0;
        DuringPass = nullptr;
        RenderPass = RecordingPass;
    }
};

TEST_F(WindowCommands, SliderPositionReachesThePass) {
    for (int position : {5, 37, 100}) {
        Form1->TrackBar1->SetPosition(position);
        Form1->Button1->click();
        EXPECT_EQ(SpecularExponent, position);
        EXPECT_EQ(LastSettings.SpecularExponent, position);
        EXPECT_EQ(LastSettings.ObjectFile, "objekt.gra");
        EXPECT_EQ(LastSettings.LightFile, "svetlo.sve");
    }
    PassCalls = 0;
    Form1->TrackBar1->SetPosition(20);
    // The key reaches the slider itself, unlike Return, which starts a render from there.
    QTest::keyClick(Form1->TrackBar1, Qt::Key_Left);
    EXPECT_EQ(PassCalls, 0);  // moving the slider starts nothing
    EXPECT_EQ(PixelAt(0, 0), kGrey);
}

TEST_F(WindowCommands, RenderDuringAPassIsIgnored) {
    DuringPass = [] {
        // Moved while the pass runs: the current pass must keep 10, and only the next one may pick
        // up 90.
        Form1->TrackBar1->SetPosition(90);
        Form1->Button1->click();
        QTest::keyClick(Form1->Button1, Qt::Key_Return);
    };
    Form1->TrackBar1->SetPosition(10);
    Form1->Button1->click();
    EXPECT_EQ(PassCalls, 1);
    EXPECT_EQ(DeepestPass, 1);
    EXPECT_EQ(LastSettings.SpecularExponent, 10);
    EXPECT_FALSE(RenderSceneRunning());
    // Otherwise the next pass would run the callback again and try to nest once more.
    DuringPass = nullptr;
    Form1->Button1->click();  // and the next one runs
    EXPECT_EQ(PassCalls, 2);
    EXPECT_EQ(LastSettings.SpecularExponent, 90);
}

TEST_F(WindowCommands, ProblemsOfTheSceneFilesShowInTheStatusLine) {
    const struct {
        std::vector<SceneFileProblem> Problems;
        std::string Status;
    } cases[] = {
        {{}, ""},
        {{{"objekt.gra", 0, "cannot open the file"}},
         "objekt.gra: cannot open the file (1 problem)"},
        {{{"svetlo.sve", 3, "no value"}, {"svetlo.sve", 0, "cannot open the file"}},
         "svetlo.sve:3: no value (2 problems)"},
    };
    for (const auto& c : cases) {
        DuringPass = [&c] {
            // RecordingPass has already stored the window's settings, so this calls the listener
            // the window installed, just as if the pass had met the problems. The lambda refers to
            // c and is valid only for this round.
            for (const SceneFileProblem& problem : c.Problems) LastSettings.Listener(problem);
        };
        Form1->Button1->click();
        EXPECT_EQ(Form1->StatusBar1->SimpleText(), c.Status);
        EXPECT_EQ(SummarizeProblems(c.Problems), c.Status);
    }
}

void FailingPass(RenderSurface& surface, const RenderPassSettings&) {
    ++PassCalls;
    // Draws before throwing, so the test can check that a failure does not undo the picture.
    surface.SetPixel(3, 4, 0x0000FF);
    throw RenderError(FloatFault::Overflow, 3, 4);
}

TEST_F(WindowCommands, FailingPassShowsTheErrorAndTheWindowGoesOn) {
    RenderPass = FailingPass;
    MessageBoxAnswerer answerer;
    Form1->show();
    // Returns only after the box has been answered, so the checks below see the final state.
    Form1->Button1->click();
    EXPECT_EQ(answerer.Seen, 1);
    EXPECT_EQ(answerer.Title, "window_test");
    EXPECT_EQ(answerer.Text, "Floating point overflow");
    EXPECT_EQ(answerer.Icon, QMessageBox::Critical);
    EXPECT_EQ(answerer.Buttons, QMessageBox::Ok);
    EXPECT_TRUE(Form1->isVisible());
    EXPECT_FALSE(RenderSceneRunning());
    EXPECT_EQ(PixelAt(3, 4), 0x0000FFu);  // what was drawn stays

    RenderPass = RecordingPass;
    // Shows that the running state was cleared although the pass ended by an exception; otherwise
    // this click would be ignored and PassCalls would stay at 1.
    Form1->Button1->click();
    EXPECT_EQ(PassCalls, 2);
    EXPECT_EQ(answerer.Seen, 1);
}

TEST_F(WindowCommands, ErrorInAnyEventHandlerIsShownNotPassedOn) {
    MessageBoxAnswerer answerer;
    QTimer::singleShot(0, [] { throw std::runtime_error("handler failed"); });
    // Runs the event loop long enough for the throwing handler and for several 5 ms polls of the
    // answerer.
    QTest::qWait(50);
    EXPECT_EQ(answerer.Seen, 1);
    EXPECT_EQ(answerer.Text, "handler failed");
}

TEST_F(WindowRender, FaultingSceneShowsTheFaultAndTheWindowGoesOn) {
    const SceneDirectory scene(kHugeSphere);
    MessageBoxAnswerer answerer;
    Form1->Button1->click();
    EXPECT_EQ(answerer.Seen, 1);
    EXPECT_EQ(answerer.Text, "Invalid floating point operation");
    EXPECT_EQ(answerer.Icon, QMessageBox::Critical);
    EXPECT_EQ(Form1->StatusBar1->SimpleText(), "");
    EXPECT_EQ(Form1->pb1->Position(), 0);
    EXPECT_FALSE(RenderSceneRunning());
}

TEST_F(WindowRender, SecondRenderDuringARealPassLeavesItAlone) {
    const SceneDirectory scene(kOneSphere);
    std::string statusAfterNestedClick;
    // Queued before the click, so it fires when the pass first handles pending events, that is,
    // inside the pass.
    QTimer::singleShot(0, [&] {
        Form1->Button1->click();
        statusAfterNestedClick = Form1->StatusBar1->SimpleText();
    });
    Form1->Button1->click();
    EXPECT_EQ(statusAfterNestedClick, "Rendering ...");  // a nested pass would have ended it
    ExpectRenderedSphere();
}

TEST_F(WindowRender, QuitDuringAPassWaitsForItsEndThenExitsWithZero) {
    const SceneDirectory scene(kOneSphere);
    const std::vector<std::function<void()>> quits = {
        [] { Form1->Quit1->Action()->trigger(); },
        [] { Form1->close(); },  // the close box and the window manager's close
    };
    for (const auto& quit : quits) {
        // The first way of quitting leaves the application terminated, so the second needs a fresh
        // one.
        Start({});
        bool visibleAfterQuit = false;
        bool runningAfterQuit = false;
        QTimer::singleShot(0, [&] {
            // The outer timer fires once Run is handling events; this one is queued just before
            // the click, so it fires inside the pass and the quit arrives midway.
            QTimer::singleShot(0, [&] {
                quit();
                visibleAfterQuit = Form1->isVisible();
                runningAfterQuit = RenderSceneRunning();
            });
            Form1->Button1->click();
        });
        EXPECT_EQ(Application->Run(), 0);
        EXPECT_TRUE(visibleAfterQuit);
        EXPECT_TRUE(runningAfterQuit);
        // Quitting neither cuts the pass short nor hides the window: the picture checked below is
        // complete.
        EXPECT_TRUE(Form1->isVisible());
        EXPECT_TRUE(Application->Terminated());
        ExpectRenderedSphere();
    }
}

// Uses no fixture, because that would already have created a main form. The previous test's
// application is gone by now, so another can be built.
TEST(WindowApplication, FailedFormLeavesItsReferenceNull) {
    struct FailingForm : TForm {
        explicit FailingForm(TApplication* owner) : TForm(owner) {
            throw std::runtime_error("no window");
        }
    };
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int argc = 1;
    char name[] = "window_test";
    char* argv[] = {name, nullptr};
    TApplication application(argc, argv);
    FailingForm* reference = nullptr;
    // The constructor's exception must reach the caller, and the half-made form must be left
    // neither in the reference nor as the main form.
    EXPECT_THROW(Application->CreateForm(reference), std::runtime_error);
    EXPECT_EQ(reference, nullptr);
    EXPECT_EQ(Application->MainForm(), nullptr);
}

}  // namespace
