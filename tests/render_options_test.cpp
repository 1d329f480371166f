// The renderer's command line: what it accepts, what it refuses and why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "render/options.h"
#include "render/parallel_render.h"

namespace {

// One accepted command line. Arguments is passed to ParseCommandLine as it stands, without a
// program name, and Differences edits a default RenderOptions into the expected result. Fields a
// case leaves alone are still compared, so an option that disturbs another field is noticed.
struct GoodLine {
    std::vector<std::string> Arguments;
    std::function<void(RenderOptions&)> Differences;  // from the defaults
};

// Uses EXPECT rather than ASSERT, so one run reports every field that differs. The wanted Output
// is added as a label because the table's cases have no other name. A field added to RenderOptions
// must be added here too, or the table will not check it.
void ExpectSameOptions(const RenderOptions& got, const RenderOptions& wanted) {
    EXPECT_EQ(got.Output, wanted.Output);
    EXPECT_EQ(got.ObjectFile, wanted.ObjectFile) << wanted.Output;
    EXPECT_EQ(got.LightFile, wanted.LightFile) << wanted.Output;
    EXPECT_EQ(got.SpecularExponent, wanted.SpecularExponent) << wanted.Output;
    EXPECT_EQ(got.Width, wanted.Width) << wanted.Output;
    EXPECT_EQ(got.Height, wanted.Height) << wanted.Output;
    EXPECT_EQ(got.Threads, wanted.Threads) << wanted.Output;
    EXPECT_EQ(got.Strict, wanted.Strict) << wanted.Output;
    EXPECT_EQ(got.Format, wanted.Format) << wanted.Output;
}

TEST(RenderOptions, GoodCommandLines) {
    using O = RenderOptions;
    constexpr auto Ppm = ImageFormat::Ppm;
    const std::vector<GoodLine> cases = {
        {{"out.png"}, [](O& o) { o.Output = "out.png"; }},
        {{"--objects", "a.gra", "--lights", "b.sve", "--exponent", "5", "--size", "1x1",
          "--threads", "3", "--strict", "x.ppm"},
         [](O& o) {
             // Assigning a whole RenderOptions also discards the Threads value the loop has
             // already put in, so a case written this way must name Threads itself. Designators
             // have to follow the order in which the struct declares its fields.
             o = {.ObjectFile = "a.gra",
                  .LightFile = "b.sve",
                  .SpecularExponent = 5,
                  .Width = 1,
                  .Height = 1,
                  .Threads = 3,
                  .Strict = true,
                  .Output = "x.ppm",
                  .Format = Ppm};
         }},
        {{"OUT.PNG", "--exponent", "100", "--size", "16384x16384"},
         [](O& o) {
             // The ending is matched without regard to case, so Format stays at its default. Both
             // numbers are the largest accepted: 101 and 16385 are refused further down.
             o.Output = "OUT.PNG";
             o.SpecularExponent = 100;
             o.Width = o.Height = 16384;
         }},
        {{"--exponent", "7", "--exponent", "8", "dir/pic.ppm"},  // the last one counts
         [](O& o) {
             o.Output = "dir/pic.ppm";
             o.SpecularExponent = 8;
             o.Format = Ppm;
         }},
        {{"--size=100x100", "--objects=a b.gra", "--threads=2", "p.png"},
         [](O& o) {
             // Everything after the equals sign is the value, including the space in the file
             // name.
             o.Output = "p.png";
             o.Width = o.Height = 100;
             o.ObjectFile = "a b.gra";
             o.Threads = 2;
         }},
        {{"--obj", "o.gra", "--li=l.sve", "--exp", "9", "--thr", "4", "--str", "q.ppm"},
         [](O& o) {
             // A long option may be shortened as long as the prefix fits one option only, with or
             // without an equals sign. "--str" is enough for --strict, while "--s" also fits
             // --size and is refused as ambiguous.
             o = {.ObjectFile = "o.gra",
                  .LightFile = "l.sve",
                  .SpecularExponent = 9,
                  .Threads = 4,
                  .Strict = true,
                  .Output = "q.ppm",
                  .Format = Ppm};
         }},
        {{"--size", "2x3", "--", "-dash.png"},  // after "--" a leading dash is a name
         [](O& o) {
             o.Output = "-dash.png";
             o.Width = 2;
             o.Height = 3;
         }},
        {{"--", "--help.ppm"},
         [](O& o) {
             o.Output = "--help.ppm";
             o.Format = Ppm;
         }},
        {{"-"}, [](O& o) { o.Output = "-"; }},
        {{"--format", "ppm", "-"},
         [](O& o) {
             // A lone dash is an operand and needs no known ending. With no ending to read, the
             // format comes from --format or stays at the default, as in the case before.
             o.Output = "-";
             o.Format = Ppm;
         }},
        {{"pic.ppm", "--format=png"}, [](O& o) { o.Output = "pic.ppm"; }},  // the option wins
        {{"--format", "ppm", "picture"},
         [](O& o) {
             o.Output = "picture";
             o.Format = Ppm;
         }},
        // A value may look like an operand or an option.
        {{"--objects", "-", "o.png"},
         [](O& o) {
             o.Output = "o.png";
             o.ObjectFile = "-";
         }},
        {{"--lights", "--strict", "o.png"},
         [](O& o) {
             // The argument after --lights is used up as its value, so Strict must stay at its
             // default here.
             o.Output = "o.png";
             o.LightFile = "--strict";
         }},
    };
    for (const GoodLine& good : cases) {
        const CommandLine line = ParseCommandLine(good.Arguments);
        RenderOptions wanted;
        // The default thread count depends on the machine, so it is filled in at run time. This
        // has to come before Differences, or it would overwrite the count in the cases that give
        // --threads.
        wanted.Threads = DefaultThreadCount();
        good.Differences(wanted);
        // Stops at the first refused line, since comparing the options of a failed parse would
        // only add noise.
        ASSERT_EQ(line.Error, "") << wanted.Output;
        ExpectSameOptions(line.Options, wanted);
        EXPECT_FALSE(line.HelpWanted);
        EXPECT_FALSE(line.VersionWanted);
    }
    // The loop uses DefaultThreadCount for the expected value, so it could not notice a count of 0
    // by itself.
    EXPECT_GE(DefaultThreadCount(), 1);
}

// Options after the operand are the usual GNU reading, whatever the
// environment of whoever runs the program says.
TEST(RenderOptions, OptionsAfterTheOperandEvenUnderPosixlyCorrect) {
    // GNU getopt stops at the first operand when this variable is set. A parser that obeyed it
    // would take "--size" and "3x4" as two more operands and report an error.
    ASSERT_EQ(setenv("POSIXLY_CORRECT", "1", 1), 0);
    const CommandLine line = ParseCommandLine({"pic.ppm", "--size", "3x4"});
    // The environment belongs to the whole process, so the variable is cleared before the checks
    // and later tests do not see it.
    unsetenv("POSIXLY_CORRECT");
    EXPECT_EQ(line.Error, "");
    EXPECT_EQ(line.Options.Output, "pic.ppm");
    EXPECT_EQ(line.Options.Width, 3);
}

TEST(RenderOptions, BadCommandLinesSayWhatIsWrong) {
    // Each message is only a piece of the expected error, sometimes just the option's name. "-hx"
    // is read as -h followed by -x, so the complaint is about -x, and "--str=yes" is reported
    // under the full name --strict. 4294967297 is 2^32 + 1, which would turn into a valid 1 if it
    // were cut to 32 bits, and the twenty nines do not fit 64 bits at all.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "no OUTPUT"},
        {{"out.jpg"}, "must end in .png or .ppm"},
        {{".png"}, "must end in .png or .ppm"},
        {{"a.png", "b.png"}, "more than one OUTPUT: 'a.png' and 'b.png'"},
        {{"a.png", "--", "b.png"}, "more than one OUTPUT"},
        {{"--frobnicate", "a.png"}, "unknown option '--frobnicate'"},
        {{"--frobnicate=3", "a.png"}, "unknown option '--frobnicate'"},
        {{"-x", "a.png"}, "unknown option '-x'"},
        {{"-hx", "a.png"}, "unknown option '-x'"},
        {{"--strict", "-q", "a.png"}, "unknown option '-q'"},
        {{"--s", "1x1", "a.png"}, "option '--s' is ambiguous"},
        {{"--strict=yes", "a.png"}, "option '--strict' takes no value"},
        {{"--str=yes", "a.png"}, "option '--strict' takes no value"},
        {{"--version=2", "a.png"}, "option '--version' takes no value"},
        {{"--help=2"}, "option '--help' takes no value"},
        {{"a.png", "--objects"}, "--objects needs a value"},
        {{"--objects=", "a.png"}, "--objects needs a value"},
        {{"--lights", "", "a.png"}, "--lights needs a value"},
        {{"a.png", "--format"}, "--format needs a value"},
        {{"--format", "gif", "a.png"}, "--format needs png or ppm, not 'gif'"},
        {{"--format=PNG", "a.png"}, "not 'PNG'"},
        {{"a.gif"}, "OUTPUT 'a.gif' must end in .png or .ppm (or give --format)"},
        {{"--size=", "a.png"}, "--size needs WxH"},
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
        // A line that is wrongly accepted fails here as well, because no message can be found in
        // an empty Error.
        EXPECT_NE(line.Error.find(message), std::string::npos)
            << "got '" << line.Error << "', wanted '" << message << "'";
    }
}

TEST(RenderOptions, HelpThenVersionWinOverEverythingElse) {
    EXPECT_TRUE(ParseCommandLine({"--help"}).HelpWanted);
    EXPECT_TRUE(ParseCommandLine({"-h"}).HelpWanted);
    EXPECT_TRUE(ParseCommandLine({"--he"}).HelpWanted);
    // The bad size comes first, yet it must not end the parse before --help is seen. The same goes
    // for the output name with a wrong ending in the next line.
    EXPECT_TRUE(ParseCommandLine({"--size", "bad", "--help"}).HelpWanted);
    EXPECT_TRUE(ParseCommandLine({"out.jpg", "--help"}).HelpWanted);
    EXPECT_TRUE(ParseCommandLine({"--version", "-h"}).HelpWanted);
    EXPECT_TRUE(ParseCommandLine({"--version"}).VersionWanted);
    EXPECT_TRUE(ParseCommandLine({"a.png", "b.png", "--vers"}).VersionWanted);
    // After "--" and as an option's value it is a name like any other.
    EXPECT_FALSE(ParseCommandLine({"--", "--help"}).HelpWanted);
    EXPECT_FALSE(ParseCommandLine({"--objects", "--help", "a.png"}).HelpWanted);
    EXPECT_FALSE(ParseCommandLine({"--lights=--version", "a.png"}).VersionWanted);
    EXPECT_NE(UsageText().find("--threads N"), std::string::npos);
    EXPECT_NE(UsageText().find("--format"), std::string::npos);
}

// The manual page keeps up with the program: every option the usage names
// has an entry of its own (the line after a .TP).
TEST(RenderOptions, TheManualPageDocumentsEveryOption) {
    std::ifstream page(RAYTRACING_SOURCE_DIR "/packaging/raytracing-render.1");
    std::string entries, line;
    // The flag is used before it is updated, so it speaks of the previous line. Only the line
    // right after a .TP is collected, and an option mentioned in running text does not count as
    // documented.
    for (bool entryNext = false; std::getline(page, line);) {
        if (entryNext) entries += line + "\n";
        entryNext = line == ".TP";
    }
    // A page that cannot be opened also ends up here with no entries, giving one clear failure
    // instead of one for each option.
    ASSERT_FALSE(entries.empty());
    // The regex iterators point into this string and at the regex below, so both need names that
    // outlive the loop.
    const std::string usage = UsageText();
    // The match ends at the first character that is not a lower-case letter, so an option with an
    // inner dash would be looked up by its first word only.
    const std::regex option("--[a-z]+");
    for (auto match = std::sregex_iterator(usage.begin(), usage.end(), option);
         match != std::sregex_iterator(); ++match) {
        // The page writes a dash as \- in roff, so the two plain dashes are cut off and escaped
        // ones put in front: --size is searched for as \-\-size.
        const std::string name = match->str().substr(2);
        EXPECT_NE(entries.find("\\-\\-" + name), std::string::npos) << name;
    }
}

}  // namespace
