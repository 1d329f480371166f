// The renderer's command line: what it accepts, what it refuses and why.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "render/options.h"
#include "render/parallel_render.h"

namespace {

struct GoodLine {
    std::vector<std::string> Arguments;
    std::string Objects, Lights;
    int32_t Exponent, Width, Height, Threads;
    bool Strict;
    ImageFormat Format;
};

TEST(RenderOptions, GoodCommandLines) {
    const int32_t cores = DefaultThreadCount();
    const std::vector<GoodLine> cases = {
        {{"out.png"}, "objekt.gra", "svetlo.sve", 50, 665, 561, cores, false, ImageFormat::Png},
        {{"--objects", "a.gra", "--lights", "b.sve", "--exponent", "5", "--size", "1x1",
          "--threads", "3", "--strict", "x.ppm"},
         "a.gra", "b.sve", 5, 1, 1, 3, true, ImageFormat::Ppm},
        {{"OUT.PNG", "--exponent", "100", "--size", "16384x16384"},
         "objekt.gra", "svetlo.sve", 100, 16384, 16384, cores, false, ImageFormat::Png},
        {{"--exponent", "7", "--exponent", "8", "dir/pic.ppm"},  // the last one counts
         "objekt.gra", "svetlo.sve", 8, 665, 561, cores, false, ImageFormat::Ppm},
    };
    for (const GoodLine& good : cases) {
        const CommandLine line = ParseCommandLine(good.Arguments);
        ASSERT_EQ(line.Error, "") << good.Arguments.back();
        const RenderOptions& o = line.Options;
        EXPECT_EQ(o.ObjectFile, good.Objects);
        EXPECT_EQ(o.LightFile, good.Lights);
        EXPECT_EQ(o.SpecularExponent, good.Exponent);
        EXPECT_EQ(o.Width, good.Width);
        EXPECT_EQ(o.Height, good.Height);
        EXPECT_EQ(o.Threads, good.Threads);
        EXPECT_EQ(o.Strict, good.Strict);
        EXPECT_EQ(o.Format, good.Format);
        EXPECT_FALSE(line.HelpWanted);
    }
    EXPECT_GE(cores, 1);
}

TEST(RenderOptions, BadCommandLinesSayWhatIsWrong) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "no OUTPUT"},
        {{"out.jpg"}, "must end in .png or .ppm"},
        {{".png"}, "must end in .png or .ppm"},
        {{"a.png", "b.png"}, "more than one OUTPUT"},
        {{"--frobnicate", "a.png"}, "unknown option '--frobnicate'"},
        {{"a.png", "--objects"}, "--objects needs a value"},
        {{"--exponent", "4", "a.png"}, "--exponent needs a whole number from 5 to 100"},
        {{"--exponent", "101", "a.png"}, "not '101'"},
        {{"--exponent", "12abc", "a.png"}, "not '12abc'"},
        {{"--exponent", " 50", "a.png"}, "--exponent"},
        {{"--exponent", "+50", "a.png"}, "--exponent"},
        {{"--exponent", "99999999999999999999", "a.png"}, "--exponent"},
        {{"--size", "665", "a.png"}, "--size needs WxH"},
        {{"--size", "0x10", "a.png"}, "--size"},
        {{"--size", "16385x1", "a.png"}, "--size"},
        {{"--size", "10x10x10", "a.png"}, "--size"},
        {{"--size", "x10", "a.png"}, "--size"},
        {{"--size", "10X10", "a.png"}, "--size"},
        {{"--size", "-5x10", "a.png"}, "--size"},
        {{"--threads", "0", "a.png"}, "--threads needs a whole number from 1 to"},
        {{"--threads", "4294967297", "a.png"}, "--threads"},
    };
    for (const auto& [arguments, message] : cases) {
        const CommandLine line = ParseCommandLine(arguments);
        EXPECT_NE(line.Error.find(message), std::string::npos)
            << "got '" << line.Error << "', wanted '" << message << "'";
    }
}

TEST(RenderOptions, HelpWinsOverEverythingElse) {
    EXPECT_TRUE(ParseCommandLine({"--help"}).HelpWanted);
    EXPECT_TRUE(ParseCommandLine({"--size", "bad", "--help"}).HelpWanted);
    EXPECT_TRUE(ParseCommandLine({"out.jpg", "--help"}).HelpWanted);
    EXPECT_NE(UsageText().find("--threads N"), std::string::npos);
}

}  // namespace
