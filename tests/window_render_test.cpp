#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QPaintEvent>
#include <QRegion>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/message_box_answerer.h"
#include "support/window_fixture.h"
#include "toolkit/controls.h"
#include "toolkit/menus.h"

namespace {

namespace fs = std::filesystem;

constexpr char kOneSphere[] = "1\nobjekt = gula\nstred = (0 0 0)\nfarba = (1 0 0)\nr = 100\n$\n";
// Squaring the radius overflows a double, the first fault; the infinite hit
// that follows is an invalid operation.
constexpr char kHugeSphere[] = "1\nobjekt = gula\nstred = (0 0 0)\nfarba = (1 0 0)\nr = 1e200\n$\n";

// A scene folder that is the current directory while it lives.
class SceneDirectory {
  public:
    // By default a light file that declares no lights, so that nothing is reported.
    explicit SceneDirectory(const std::string& objects, const std::string& lights = "0\n") {
        static int serial = 0;
        Path = fs::temp_directory_path() /
               ("window_test_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
        fs::create_directories(Path);
        if (!objects.empty()) std::ofstream(Path / "objekt.gra") << objects;
        if (!lights.empty()) std::ofstream(Path / "svetlo.sve") << lights;
        Previous = fs::current_path();
        fs::current_path(Path);
    }
    ~SceneDirectory() {
        fs::current_path(Previous);
        fs::remove_all(Path);
    }

  private:
    fs::path Path;
    fs::path Previous;
};

using WindowRender = WindowTest;

TEST_F(WindowRender, PictureIsGreyBeforeAnyRender) {
    const QImage bitmap = Form1->Image1->Picture();
    ASSERT_EQ(bitmap.size(), QSize(kWidth, kHeight));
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
            Form1->Image1->Canvas()->SetPixel(0, 0, kGrey);
            const auto modifier = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
            QTest::keyClick(target, key, modifier);
            EXPECT_EQ(PixelAt(0, 0), kBackground) << target->metaObject()->className();
        }
    }
    ExpectRenderedSphere();
}

TEST_F(WindowRender, FaultingSceneShowsTheFaultAndTheWindowGoesOn) {
    const SceneDirectory scene(kHugeSphere);
    MessageBoxAnswerer answerer;
    Form1->Button1->click();
    EXPECT_EQ(answerer.Seen, 1);
    EXPECT_EQ(answerer.Text, "Floating point overflow");
    EXPECT_EQ(answerer.Icon, QMessageBox::Critical);
    EXPECT_EQ(Form1->StatusBar1->SimpleText(), "");
    EXPECT_EQ(Form1->pb1->Position(), 0);
    EXPECT_FALSE(RenderSceneRunning());
}

TEST_F(WindowRender, SecondRenderDuringARealPassLeavesItAlone) {
    const SceneDirectory scene(kOneSphere);
    std::string statusAfterNestedClick;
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
        Start({});
        bool visibleAfterQuit = false;
        bool runningAfterQuit = false;
        QTimer::singleShot(0, [&] {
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
        EXPECT_TRUE(Form1->isVisible());
        EXPECT_TRUE(Application->Terminated());
        ExpectRenderedSphere();
    }
}

// What cannot be read draws as missing, and the status line says why; a FIFO
// without a writer is not waited for.
TEST_F(WindowRender, SceneFileThatCannotBeReadShowsWhyInTheStatusLine) {
    const struct {
        const char* Setup;
        std::string Status;
    } cases[] = {
        {"rm objekt.gra", "objekt.gra: cannot open: No such file or directory (1 problem)"},
        {"rm objekt.gra && mkdir objekt.gra",
         "objekt.gra: cannot open: Is a directory (1 problem)"},
        {"rm objekt.gra && mkfifo objekt.gra",
         "objekt.gra: cannot open: not a regular file (1 problem)"},
        {"rm objekt.gra && ln -s /dev/zero objekt.gra",
         "objekt.gra: cannot open: not a regular file (1 problem)"},
        {"rm objekt.gra svetlo.sve",
         "objekt.gra: cannot open: No such file or directory (2 problems)"},
    };
    for (const auto& c : cases) {
        const SceneDirectory scene(kOneSphere);
        ASSERT_EQ(std::system(c.Setup), 0) << c.Setup;
        Form1->Button1->click();
        EXPECT_EQ(Form1->StatusBar1->SimpleText(), c.Status);
        EXPECT_EQ(PixelAt(332, 280), kBackground) << c.Setup;
        EXPECT_EQ(PixelAt(663, 559), kBackground) << c.Setup;
    }
}

TEST_F(WindowRender, SceneEditedBetweenTwoRendersShowsTheEdit) {
    const SceneDirectory scene(kOneSphere);
    Form1->Button1->click();
    ExpectRenderedSphere();
    std::ofstream("objekt.gra") << "1\nobjekt = gula\nstred = (-200 0 0)\nr = 50\n$\n";
    std::ofstream("svetlo.sve") << "1\nbod = (0 0 500)\nfarba = (1 1 1)\n$\n";
    Form1->Button1->click();
    EXPECT_EQ(Mismatches(ReferencePicture()), 0);
    EXPECT_EQ(PixelAt(332, 280), kBackground);  // the first sphere is gone
    EXPECT_NE(PixelAt(132, 280), kBackground);  // the new one is lit
    EXPECT_NE(PixelAt(132, 280), kAmbientOnly);
    EXPECT_EQ(Form1->StatusBar1->SimpleText(), "");
}

TEST_F(WindowRender, RenderHasTheFocusWhenTheWindowOpens) {
    Form1->show();
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    EXPECT_EQ(QApplication::focusWidget(), Form1->Button1);
    const SceneDirectory scene(kOneSphere);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ExpectRenderedSphere();
}

// A Quit while the pass runs waits for it; when the pass then fails, its error
// box is shown and answered first, and the program still ends with 0.
TEST_F(WindowRender, QuitDuringAPassThatThenFaultsShowsTheErrorFirst) {
    // Lit brighter than about 1.8 times its colour, the sphere overflows: at
    // the bottom of the picture, long after the first round of events.
    const SceneDirectory scene(
        "1\nobjekt = gula\nstred = (0 250 0)\nfarba = (1e308 1e308 1e308)\nr = 20\n$\n",
        "1\nbod = (0 0 500)\nfarba = (3 3 3)\n$\n");
    MessageBoxAnswerer answerer;
    bool runningAfterQuit = false;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] {
            Form1->Quit1->Action()->trigger();
            runningAfterQuit = RenderSceneRunning();
        });
        Form1->Button1->click();
    });
    EXPECT_EQ(Application->Run(), 0);
    EXPECT_TRUE(runningAfterQuit);
    EXPECT_EQ(answerer.Seen, 1);
    EXPECT_EQ(answerer.Text, "Floating point overflow");
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(PixelAt(332, 100), kBackground);  // drawn before the fault
}

// What the screen shows of the picture, and what the picture holds.
QImage ShownPicture() {
    const QPoint corner = Form1->Image1->mapTo(Form1, QPoint(0, 0));
    return Form1->screen()
        ->grabWindow(Form1->winId(), corner.x(), corner.y(), kWidth, kHeight)
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}
QImage HeldPicture() {
    return Form1->Image1->Picture().convertToFormat(QImage::Format_RGB32);
}

// Records the rows of the picture painted so far, and those painted by the
// time each progress position was shown.
class RowsPainted : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            Painted += static_cast<QPaintEvent*>(event)->rect();
            ByPosition[Form1->pb1->Position()] = Painted;
        }
        return false;
    }
    QRegion Painted;
    std::map<int, QRegion> ByPosition;
};

// The picture shows its rows as they are traced: the round of events after
// each tenth row paints every row traced before it and the white line below,
// and the pass's end leaves the screen showing the whole picture.
TEST_F(WindowRender, EachRoundOfEventsShowsTheRowsTracedBeforeIt) {
    const SceneDirectory scene(kOneSphere);
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    RowsPainted rows;
    Form1->Image1->installEventFilter(&rows);
    Form1->Button1->click();
    Application->ProcessMessages();
    Form1->Image1->removeEventFilter(&rows);
    for (int finished = 10; finished <= 550; finished += 10) {
        ASSERT_EQ(rows.ByPosition.count(finished), 1u) << finished;
        EXPECT_TRUE(rows.ByPosition[finished].contains(QRect(0, 0, kWidth, finished + 2)))
            << "rows up to " << finished;
    }
    EXPECT_TRUE(rows.Painted.contains(QRect(0, 0, kWidth, kHeight - 1)));
    EXPECT_EQ(ShownPicture(), HeldPicture());
}

// A pass that faults shows every row it drew before the fault once its
// error is answered.
TEST_F(WindowRender, FaultingPassShowsWhatItDrewBeforeTheFault) {
    const SceneDirectory scene(
        "1\nobjekt = gula\nstred = (0 250 0)\nfarba = (1e308 1e308 1e308)\nr = 20\n$\n",
        "1\nbod = (0 0 500)\nfarba = (3 3 3)\n$\n");
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    MessageBoxAnswerer answerer;
    Form1->Button1->click();
    Application->ProcessMessages();
    EXPECT_EQ(answerer.Seen, 1);
    EXPECT_EQ(PixelAt(332, 100), kBackground);
    EXPECT_EQ(ShownPicture(), HeldPicture());
}

}  // namespace
