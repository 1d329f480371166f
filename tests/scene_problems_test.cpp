/*
 * Checks the problem reports: which line and message a faulty text gives, which texts give none,
 * and how a problem is printed. Small scenes go through ReadLightText or ReadObjectText, which
 * gather the problems along with the entries. The test of where reading stops calls ReadLights and
 * ReadObjects on an EndlessTail instead, a stream buffer that notes when it is read too far, and
 * counts the problems with its own listener.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <istream>
#include <streambuf>
#include <string>

#include "support/scene_reading.h"

namespace {

TEST(SceneProblems, ReportsEachKindWithItsLine) {
    struct Case {
        bool Lights;
        std::string Text;
        int32_t Line;
        const char* Part;
    };
    // Each text is built to give a single problem. A cut-off light still counts as an entry, so
    // with a declared 1 there is no second report about a short count. The text with 90 "#" is one
    // line of more than 78 characters, yet only its CR line ends are reported.
    const Case cases[] = {
        {false, "", 0, "empty"},
        {false, "two\n", 1, "no count"},
        {true, "  \n", 1, "no count"},
        {false, "1\nobjekt = Gula\nobjekt = gula\n$\n", 2, "\"Gula\" starts no entry"},
        {false, "1\nobjekt : gula\nobjekt = gula\n$\n", 2, "without the form"},
        {false, "1\n  objekt = gula\nobjekt = gula\n$\n", 2, "white space before the key"},
        {false, "1\nobjekt = gula\n\tr = 5\n$\n", 3, "white space before the key \"r\""},
        {true, "1\n bod = (1 2 3)\n$\n", 2, "white space before the key \"bod\""},
        {false, "0\r# remark\r", 1, "the file uses CR line ends; lines are split at LF"},
        {true, "0\r" + std::string(90, '#') + "\r", 1, "uses CR line ends"},
        {true, "2\nbod = (1 2 3)\n$\n", 3, "after 1 of 2"},
        {false, "2\nobjekt = gula\n$\n", 3, "after 1 of 2"},
        {true, "1\nbod = (1 2 3", 2, "ends inside this light"},
        {true, "1\nfarba = (1e400 1 1)\n$\n", 2, "beyond the range"},
    };
    for (const Case& c : cases) {
        // The lambda is generic because the light and object readings are different types that
        // share the members used here.
        const auto expectOnly = [&c](const auto& r) {
            EXPECT_TRUE(r.Reported(c.Line, c.Part)) << c.Text << "\n" << r.AllProblems();
            EXPECT_EQ(r.Problems.size(), 1u) << c.Text << "\n" << r.AllProblems();
        };
        if (c.Lights) {
            expectOnly(ReadLightText(c.Text));
        } else {
            expectOnly(ReadObjectText(c.Text));
        }
    }
}

TEST(SceneProblems, BlankLinesRemarksAndOtherKeysAreNormal) {
    const ObjectReading objects = ReadObjectText(
        "3 spheres\n\n# remark\n   \nbod = (1 2 3)\n$ stray\nobjekt = object\nstred = (1 2 3)\n"
        "objekt = gula\n\n# inside\n  \nstred = (1 2 3)\n$\n\nobjekt = gula  \n$\n");
    EXPECT_EQ(objects.Count, 3);
    EXPECT_EQ(objects.AllProblems(), "");
    const LightReading lights =
        ReadLightText("1\n\n# remark\n    \nobjekt = gula\nr = 5\nstred = (1 2 3)\n$\n");
    EXPECT_EQ(lights.Count, 1);
    EXPECT_EQ(lights.AllProblems(), "");
}

// A scene's text followed by one line repeated without end; it tells whether
// the reading went far into that tail.
class EndlessTail : public std::streambuf {
  public:
    // The get area must point into the member Head, as the strings passed in may be temporaries
    // that end with the constructor call.
    EndlessTail(const std::string& head, const std::string& line) : Head(head), Line(line) {
        setg(Head.data(), Head.data(), Head.data() + Head.size());
    }
    bool ReadFar() const { return Overrun; }

  protected:
    // Runs when the get area is used up, first after the head and then after each copy of the
    // line, and offers the same characters again. The limit turns endless reading into a failed
    // check instead of a hang, while leaving room for a reader that buffers ahead. With the 14
    // characters of "objekt = gula\n", 74899 copies are served and the next call sets Overrun.
    int_type underflow() override {
        constexpr size_t kFar = 1 << 20;
        if (TailServed >= kFar) {
            Overrun = true;
            return traits_type::eof();
        }
        TailServed += Line.size();
        setg(Line.data(), Line.data(), Line.data() + Line.size());
        return traits_type::to_int_type(Line[0]);
    }

  private:
    std::string Head, Line;
    size_t TailServed = 0;
    bool Overrun = false;
};

TEST(SceneProblems, NoLineAfterTheLastDeclaredEntryIsRead) {
    const struct {
        bool Lights;
        const char* Head;
        const char* Tail;
        int32_t Count;
    } cases[] = {
        {false, "1\nobjekt = gula\nr = 3\n$\n", "objekt = gula\n", 1},
        {false, "0\n", "objekt = object\n", 0},
        {false, "2\nobjekt = object\nobjekt = object\n", "x\n", 2},
        {true, "1\nbod = (1 2 3)\n$\n", "farba = (1 1 1)\n", 1},
        {true, "0 lights\n", "$\n", 0},
    };
    for (const auto& c : cases) {
        EndlessTail text(c.Head, c.Tail);
        std::istream in(&text);
        // -1 is not among the expected counts, so a count that is never written fails even where 0
        // is expected.
        int32_t count = -1;
        int problems = 0;
        const ProblemListener listener = [&problems](const SceneFileProblem&) { ++problems; };
        const size_t entries = c.Lights ? ReadLights(in, "svetlo.sve", count, listener).size()
                                        : ReadObjects(in, "objekt.gra", count, listener).size();
        EXPECT_FALSE(text.ReadFar()) << c.Head;
        EXPECT_EQ(count, c.Count) << c.Head;
        EXPECT_EQ(entries, size_t(c.Count)) << c.Head;
        EXPECT_EQ(problems, 0) << c.Head;
    }
}

TEST(SceneProblems, BytesATerminalWouldObeyAreShownAsEscapes) {
    // Some literals are split because a hex escape takes in all hex digits that follow: unsplit,
    // "\x9b31m" would read 9b31 as one value.
    const struct {
        std::string Word, Shown;
    } cases[] = {
        {"\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},
        {"gul\xc3\xa1", "gul\xc3\xa1"},  // UTF-8 stays
        {"\xe2\x82\xac\xf0\x9f\x8e\xa8", "\xe2\x82\xac\xf0\x9f\x8e\xa8"},
        {"\xc2\x9b"
         "31m",
         "\\xc2\\x9b"
         "31m"},              // a control character in UTF-8
        {"a\xc3", "a\\xc3"},  // cut short
        {"\xc0\xaf\xed\xa0\x80\xff", "\\xc0\\xaf\\xed\\xa0\\x80\\xff"},  // overlong, surrogate
        {"del\x7f", "del\\x7f"},
    };
    for (const auto& c : cases) {
        // The good line after the word fills the single declared entry, so the word is the only
        // problem.
        const ObjectReading r = ReadObjectText("1\nobjekt = " + c.Word + "\nobjekt = object\n");
        ASSERT_EQ(r.Problems.size(), 1u) << r.AllProblems();
        EXPECT_EQ(DescribeProblem(r.Problems[0]),
                  "objekt.gra:2: the type word \"" + c.Shown +
                      "\" starts no entry: the types are \"gula\" and \"object\"");
    }
    // The file name is escaped as well, line feed included, and a line of 0 is left out of the
    // printed form.
    EXPECT_EQ(DescribeProblem({"scene\n\x1b.gra", 0, "x"}), "scene\\x0a\\x1b.gra: x");
}

}  // namespace
