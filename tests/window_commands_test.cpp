#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/message_box_answerer.h"
#include "support/window_fixture.h"
#include "toolkit/controls.h"
#include "tracer/pass/float_faults.h"

namespace {

// Stand-in passes see what the window hands to the pass.
RenderPassSettings LastSettings;
int PassCalls = 0;
int PassDepth = 0;
int DeepestPass = 0;
// Runs inside RecordingPass, after the settings are recorded, so a test can act while the pass is
// still in progress.
std::function<void()> DuringPass;

void RecordingPass(RenderSurface& surface, const RenderPassSettings& settings) {
    LastSettings = settings;
    ++PassCalls;
    // The depth is raised before it is compared: a pass on its own records 1, one started inside
    // another would record 2.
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
    // The clicks above have already counted three passes, so the count starts again here.
    PassCalls = 0;
    Form1->TrackBar1->SetPosition(20);
    QTest::keyClick(Form1->TrackBar1, Qt::Key_Left);
    EXPECT_EQ(PassCalls, 0);  // moving the slider starts nothing
    EXPECT_EQ(PixelAt(0, 0), kGrey);
}

// The click and the key press come from inside the running pass. Had either started another,
// PassCalls and DeepestPass would exceed 1 and LastSettings would hold 90 instead of 10.
TEST_F(WindowCommands, RenderDuringAPassIsIgnored) {
    DuringPass = [] {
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
    // Without this the next pass would run the hook again and move the slider and click once more.
    DuringPass = nullptr;
    Form1->Button1->click();  // and the next one runs
    EXPECT_EQ(PassCalls, 2);
    EXPECT_EQ(LastSettings.SpecularExponent, 90);
}

// The status line gives the first problem and the total count. A line number of 0 is left out, and
// the escape byte appears as the four visible characters \x1b.
TEST_F(WindowCommands, ProblemsOfTheSceneFilesShowInTheStatusLine) {
    const struct {
        std::vector<SceneFileProblem> Problems;
        std::string Status;
    } cases[] = {
        {{}, ""},
        {{{"objekt.gra", 0, "cannot open: No such file or directory"}},
         "objekt.gra: cannot open: No such file or directory (1 problem)"},
        {{{"svetlo.sve", 3, "no value"}, {"svetlo.sve", 0, "cannot open: Is a directory"}},
         "svetlo.sve:3: no value (2 problems)"},
        {{{"objekt.gra", 2, "the type word \"\x1b[2J\" starts no entry"}},
         "objekt.gra:2: the type word \"\\x1b[2J\" starts no entry (1 problem)"},
    };
    for (const auto& c : cases) {
        // The problems go through the listener that RecordingPass has just copied into
        // LastSettings, while the pass is still running.
        DuringPass = [&c] {
            for (const SceneFileProblem& problem : c.Problems) LastSettings.Listener(problem);
        };
        Form1->Button1->click();
        EXPECT_EQ(Form1->StatusBar1->SimpleText(), c.Status);
        EXPECT_EQ(LastSettings.FileKinds, SceneFileKinds::RegularOnly);
    }
    // A file of mistyped lines: millions of problems, of which the first is shown.
    DuringPass = [] {
        for (int32_t line = 2; line < 3'000'002; ++line) {
            LastSettings.Listener({"objekt.gra", line, "the type word \"gul\" starts no entry"});
        }
    };
    Form1->Button1->click();
    EXPECT_EQ(Form1->StatusBar1->SimpleText(),
              "objekt.gra:2: the type word \"gul\" starts no entry (3000000 problems)");
}

// Draws one pixel before throwing, so the test can tell that an error does not undo the drawing.
void FailingPass(RenderSurface& surface, const RenderPassSettings&) {
    ++PassCalls;
    const uint32_t red = 0x0000FF;
    surface.SetPixels(3, 4, &red, 1);
    throw RenderError(FloatFault::Overflow, 3, 4);
}

TEST_F(WindowCommands, FailingPassShowsTheErrorAndTheWindowGoesOn) {
    RenderPass = FailingPass;
    MessageBoxAnswerer answerer;
    Form1->show();
    Form1->Button1->click();
    EXPECT_EQ(answerer.Seen, 1);
    EXPECT_EQ(answerer.Title, "window_test");
    EXPECT_EQ(answerer.Text, "Floating point overflow");
    EXPECT_EQ(answerer.Icon, QMessageBox::Critical);
    EXPECT_EQ(answerer.Buttons, QMessageBox::Ok);
    EXPECT_TRUE(Form1->isVisible());
    EXPECT_FALSE(RenderSceneRunning());
    EXPECT_EQ(PixelAt(3, 4), 0x0000FFu);  // what was drawn stays

    // A working pass after the failed one shows that rendering can start again; the box count
    // staying at 1 shows that it raised no second error.
    RenderPass = RecordingPass;
    Form1->Button1->click();
    EXPECT_EQ(PassCalls, 2);
    EXPECT_EQ(answerer.Seen, 1);
}

TEST_F(WindowCommands, ErrorInAnyEventHandlerIsShownNotPassedOn) {
    MessageBoxAnswerer answerer;
    // The handler throws when the event loop runs it during the wait below, not in this statement.
    QTimer::singleShot(0, [] { throw std::runtime_error("handler failed"); });
    QTest::qWait(50);
    EXPECT_EQ(answerer.Seen, 1);
    EXPECT_EQ(answerer.Text, "handler failed");
}

}  // namespace
