/*
 * Checks where the main form is placed on screens of several sizes, and what remains when a form's
 * constructor throws. The first test starts the application anew for each case, on a screen
 * described by a configuration file. The second makes its own TApplication and passes it a form
 * that cannot be built.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "support/window_fixture.h"
#include "toolkit/form.h"

namespace {

namespace fs = std::filesystem;

using WindowPlacement = WindowTest;

// Each origin is half of what the screen has beyond 800 by 600: 1023 gives 223 / 2 = 111, and 639
// gives -161 / 2 = -80.
TEST_F(WindowPlacement, CentredAsIfTheWindowMeasured800By600) {
    const struct {
        int ScreenWidth, ScreenHeight, Left, Top;
    } cases[] = {
        {1024, 768, 112, 84}, {1023, 767, 111, 83}, {639, 480, -80, -60}, {800, 600, 0, 0}};
    const fs::path config = fs::temp_directory_path() / "window_test_screen.json";
    for (const auto& c : cases) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // Start.
        std::ofstream(config) << "{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0,"
                              << " \"width\": " << c.ScreenWidth
                              << ", \"height\": " << c.ScreenHeight << "}]}";
        Start({"-platform", "offscreen:configfile=" + config.string()});
        ASSERT_EQ(Screen->Width(), c.ScreenWidth);
        ASSERT_EQ(Screen->Height(), c.ScreenHeight);
        EXPECT_EQ(Form1->pos(), QPoint(c.Left, c.Top)) << c.ScreenWidth << "x" << c.ScreenHeight;
    }
    fs::remove(config);
    EXPECT_EQ(CentredOrigin(639, 800), -80);  // toward zero, not -81
}

TEST(WindowApplication, FailedFormLeavesItsReferenceNull) {
    struct FailingForm : TForm {
        explicit FailingForm(TApplication* owner) : TForm(owner) {
            throw std::runtime_error("no window");
        }
    };
    // The final 0 keeps a platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int argc = 1;
    char name[] = "window_test";
    char* argv[] = {name, nullptr};
    TApplication application(argc, argv);
    FailingForm* reference = nullptr;
    EXPECT_THROW(Application->CreateForm(reference), std::runtime_error);
    EXPECT_EQ(reference, nullptr);
    EXPECT_EQ(Application->MainForm(), nullptr);
}

}  // namespace
