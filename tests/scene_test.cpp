/*
 * Feeds scene texts and fixture files to the scene readers and scanners and checks the values,
 * counts and reported problems that come back. The line cutter and the number and format scanners
 * are tested alone first; after that, whole object or light texts go through ReadWith, which
 * gathers table, count and problems into one Reading. Problems are matched by line number, so the
 * line breaks in a test text matter. The locale test changes process-wide state and puts it back
 * before it checks the results.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "objects/sphere.h"
#include "scene/line_reader.h"
#include "scene/readers.h"
#include "scene/scan_format.h"
#include "scene/scan_number.h"

namespace {

const std::string kFixtures = RAYTRACING_SOURCE_DIR "/tests/fixtures/scene/";
const std::string kExamples = RAYTRACING_SOURCE_DIR "/examples/";
constexpr int32_t kStaleCount = 99;  // what a previous pass left in the count

// Compares exactly, without a tolerance: a correctly rounded parse of 0.2 gives the same double as
// the literal 0.2. Zero and minus zero compare equal here.
void ExpectVector(const VECTOR_3D& v, double x, double y, double z) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

template <typename Table>
struct Reading {
    Table Entries;
    // Starts unlike any count the tests expect, so a reader that leaves it unset is caught.
    int32_t Count = kStaleCount;
    std::vector<SceneFileProblem> Problems;

    // The listener holds a pointer to this Reading, so it must be done with before the Reading is
    // moved or destroyed; ReadWith finishes the read before it returns.
    ProblemListener Listener() {
        return [this](const SceneFileProblem& p) { Problems.push_back(p); };
    }
    // The line must match exactly, while the message need only contain the part.
    bool Reported(int32_t line, const std::string& part) const {
        for (const SceneFileProblem& p : Problems) {
            if (p.Line == line && p.Message.find(part) != std::string::npos) return true;
        }
        return false;
    }
    std::string AllProblems() const {
        std::string all;
        for (const SceneFileProblem& p : Problems) {
            all += p.FileName + ":" + std::to_string(p.Line) + ": " + p.Message + "\n";
        }
        return all;
    }
};

using ObjectReading = Reading<ObjectTable>;
using LightReading = Reading<LightTable>;

// Runs one read, collecting its problems; read takes the count and the listener.
template <typename Table, typename Read>
Reading<Table> ReadWith(Read read) {
    Reading<Table> r;
    // The count goes in by reference with its stale value. The check below then demands, for each
    // read made this way, that the count equals the size of the returned table.
    r.Entries = read(r.Count, r.Listener());
    EXPECT_EQ(r.Count, int32_t(r.Entries.size()));
    return r;
}

ObjectReading ReadObjectText(const std::string& text) {
    return ReadWith<ObjectTable>([&](int32_t& count, const ProblemListener& listener) {
        std::istringstream in(text);
        return ReadObjects(in, "objekt.gra", count, listener);
    });
}

LightReading ReadLightText(const std::string& text) {
    return ReadWith<LightTable>([&](int32_t& count, const ProblemListener& listener) {
        std::istringstream in(text);
        return ReadLights(in, "svetlo.sve", count, listener);
    });
}

ObjectReading ReadObjectFile(const std::string& path) {
    return ReadWith<ObjectTable>([&](int32_t& count, const ProblemListener& listener) {
        return ReadObjects(path, count, listener);
    });
}

LightReading ReadLightFile(const std::string& path) {
    return ReadWith<LightTable>([&](int32_t& count, const ProblemListener& listener) {
        return ReadLights(path, count, listener);
    });
}

const SPHERE& SphereAt(const ObjectReading& r, size_t index) {
    const auto* sphere = dynamic_cast<const SPHERE*>(r.Entries.at(index).get());
    // ASSERT macros return without a value and so cannot be used in a function that returns a
    // reference. After a failed expectation the static fallback gives callers something valid to
    // read.
    EXPECT_NE(sphere, nullptr) << "entry " << index << " is not a sphere";
    static const SPHERE kNone;
    return sphere != nullptr ? *sphere : kNone;
}

// Writes each piece as its line number, a colon and its text. Two pieces with the same number are
// thus parts of one long line.
std::vector<std::string> Pieces(const std::string& text) {
    std::istringstream in(text);
    LineReader lines(in);
    std::vector<std::string> pieces;
    while (lines.Next()) {
        pieces.push_back(std::to_string(lines.Line()) + ":" + std::string(lines.Text()));
    }
    return pieces;
}

TEST(LineReader, CutsPiecesAsAnEightyCharacterBufferDoes) {
    // A piece holds up to 79 characters, the newline included. So 78 letters and a newline fit in
    // one piece, 79 letters fill it and leave the newline as a second piece, and 100 letters split
    // into 79 and 21.
    const std::string l78(78, 'a'), l79(79, 'b'),
        l100 = std::string(79, 'c') + std::string(21, 'd');
    using Lines = std::vector<std::string>;
    EXPECT_EQ(Pieces(l78 + "\nx"), (Lines{"1:" + l78 + "\n", "2:x"}));
    EXPECT_EQ(Pieces(l79 + "\nx\n"), (Lines{"1:" + l79, "1:\n", "2:x\n"}));
    EXPECT_EQ(Pieces(l100 + "\n"),
              (Lines{"1:" + l100.substr(0, 79), "1:" + l100.substr(79) + "\n"}));
    EXPECT_EQ(Pieces(l79), (Lines{"1:" + l79}));
    // Just the CR directly before an LF is dropped: "c\r\r\n" keeps one CR, and a lone CR inside a
    // line or at the end of the text stays.
    EXPECT_EQ(Pieces("a\r\nb\rc\r\r\n\r"), (Lines{"1:a\n", "2:b\rc\r\n", "3:\r"}));
    EXPECT_EQ(Pieces(l78 + "\r\n"), (Lines{"1:" + l78 + "\n"}));  // CR LF goes before the cut
    // The explicit length of 7 carries the NUL and what follows into the string. The piece ends at
    // the NUL, the rest of that line is dropped, and the next line still counts as 2.
    EXPECT_EQ(Pieces(std::string("ab\0cd\nx", 7)), (Lines{"1:ab", "2:x"}));
    EXPECT_EQ(Pieces(""), Lines{});
}

TEST(ScanNumber, ReadsDecimalNumbersOnly) {
    struct Case {
        const char* Text;
        NumberScan Expected;
        double Value;
        size_t Length;
    };
    constexpr double kMax = std::numeric_limits<double>::max();
    // Length is the number of characters used, so it shows where a scan stopped: "1e" gives 1.0
    // with length 1 because no exponent digits follow. 9007199254740993 lies midway between two
    // doubles and rounds to the even one, 9007199254740992. A number too small for a double reads
    // as a signed zero, while one too large is refused.
    const Case cases[] = {
        {"2.5e1", NumberScan::Read, 25.0, 5},
        {"-1.5)", NumberScan::Read, -1.5, 4},
        {"+3", NumberScan::Read, 3.0, 2},
        {".5", NumberScan::Read, 0.5, 2},
        {"5.", NumberScan::Read, 5.0, 2},
        {"1E-2", NumberScan::Read, 0.01, 4},
        {"1e", NumberScan::Read, 1.0, 1},
        {"1e+x", NumberScan::Read, 1.0, 1},
        {"0x1p3", NumberScan::Read, 0.0, 1},
        {"1,5", NumberScan::Read, 1.0, 1},
        {"9007199254740993", NumberScan::Read, 9007199254740992.0, 16},
        {"0.1000000000000000055511151231257827", NumberScan::Read, 0.1, 36},
        {"1.7976931348623157e308", NumberScan::Read, kMax, 22},
        {"4.9e-324", NumberScan::Read, 4.9e-324, 8},
        {"1e-400", NumberScan::Read, 0.0, 6},
        {"-1e-400", NumberScan::Read, -0.0, 7},
        {"1e309", NumberScan::OutOfRange, 0, 0},
        {"-2e400", NumberScan::OutOfRange, 0, 0},
        {"inf", NumberScan::NotANumber, 0, 0},
        {"nan", NumberScan::NotANumber, 0, 0},
        {".", NumberScan::NotANumber, 0, 0},
        {"-", NumberScan::NotANumber, 0, 0},
        {"+.e1", NumberScan::NotANumber, 0, 0},
        {" 1", NumberScan::NotANumber, 0, 0},
        {"", NumberScan::NotANumber, 0, 0},
    };
    for (const Case& c : cases) {
        // A refused text must leave the value alone, so this -7 has to survive it.
        double value = -7.0;
        size_t length = 0;
        EXPECT_EQ(ScanDecimal(c.Text, value, length), c.Expected) << c.Text;
        const double expected = c.Expected == NumberScan::Read ? c.Value : -7.0;
        EXPECT_EQ(value, expected) << c.Text;
        // -0.0 == 0.0 holds, so the comparison above cannot tell the result of "-1e-400" from
        // plain zero; the sign bit can.
        EXPECT_EQ(std::signbit(value), std::signbit(expected)) << c.Text;
        EXPECT_EQ(length, c.Length) << c.Text;
    }
}

TEST(ScanNumber, ReadsIntegersAsPercentI) {
    struct Case {
        const char* Text;
        bool Read;
        int32_t Value;
        size_t Length;
    };
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // The prefix sets the base: "010" is octal 8 and "0x0A" is 10. A digit outside the base ends
    // the number, so "08" reads as 0 with length 1. Values beyond 32 bits are clamped to the
    // nearest limit, with the whole run of digits counted in the length.
    const Case cases[] = {
        {"12", true, 12, 2},
        {"010", true, 8, 3},
        {"0x0A", true, 10, 4},
        {"0X1f", true, 31, 4},
        {"3 spheres", true, 3, 1},
        {"+7", true, 7, 2},
        {"-5", true, -5, 2},
        {"-0x10", true, -16, 5},
        {"08", true, 0, 1},
        {"0xg", true, 0, 1},
        {"0", true, 0, 1},
        {"2147483647", true, kMax, 10},
        {"2147483648", true, kMax, 10},
        {"0x7fffffffff", true, kMax, 12},
        {"-99999999999", true, std::numeric_limits<int32_t>::min(), 12},
        {"abc", false, 0, 0},
        {"-", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t value = -7;
        size_t length = 0;
        EXPECT_EQ(ScanInteger(c.Text, value, length), c.Read) << c.Text;
        EXPECT_EQ(value, c.Read ? c.Value : -7) << c.Text;
        EXPECT_EQ(length, c.Length) << c.Text;
    }
}

TEST(ScanFormat, FollowsTheWhiteSpaceAndLiteralRules) {
    struct Case {
        const char* Text;
        int Stored;
        VECTOR_3D Expected;  // components not stored stay at -1
    };
    // White space in the format matches any run of white space, none included, so "stred=(1 2 3)"
    // stores three numbers. Scanning stops at the first mismatch and keeps what was stored before:
    // the comma in "(1, 2, 3)" leaves one number. A mismatch after the last number, such as "]"
    // for ")", no longer changes the count.
    const Case cases[] = {
        {"stred = (1 2 3)", 3, {1, 2, 3}},
        {"stred=(1 2 3)", 3, {1, 2, 3}},
        {"stred \t =   (  1\t-2   3e0   ", 3, {1, -2, 3}},
        {"stred = (1 2 3", 3, {1, 2, 3}},
        {"stred = (1 2 3] and more", 3, {1, 2, 3}},
        {"stred = (1\r2\v3)", 3, {1, 2, 3}},
        {"stred = (1, 2, 3)", 1, {1, -1, -1}},
        {"stred = (1 two 3)", 1, {1, -1, -1}},
        {"stred = (1 2 1e999)", 2, {1, 2, -1}},
        {"stred = 1 2 3", 0, {-1, -1, -1}},
        {"stred : (1 2 3)", 0, {-1, -1, -1}},
        {"stredo = (1 2 3)", 0, {-1, -1, -1}},
        {"stred = ( inf 2 3)", 0, {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        VECTOR_3D v{-1, -1, -1};
        const ScanOutcome outcome = ScanFormat(c.Text, "stred = (%lf %lf %lf)", {&v.x, &v.y, &v.z});
        EXPECT_EQ(outcome.Stored, c.Stored) << c.Text;
        EXPECT_EQ(v.x, c.Expected.x) << c.Text;
        EXPECT_EQ(v.y, c.Expected.y) << c.Text;
        EXPECT_EQ(v.z, c.Expected.z) << c.Text;
    }
    double r = -1;
    EXPECT_EQ(ScanFormat("r=5", "r = %lf", {&r}).Stored, 1);
    EXPECT_EQ(r, 5);
    // The "r" matches, then "a" meets the "=" of the format, so nothing is stored and r keeps 5.
    EXPECT_EQ(ScanFormat("radius = 6", "r = %lf", {&r}).Stored, 0);
    EXPECT_EQ(r, 5);
    std::string word;
    EXPECT_EQ(ScanFormat("objekt =   gula 2", "objekt = %s", {&word}).Stored, 1);
    EXPECT_EQ(word, "gula");
    EXPECT_EQ(ScanFormat("objekt =  \n", "objekt = %s", {&word}).Stored, 0);
    int32_t count = -1;
    // %i skips leading white space too, and the leading zero makes the number octal.
    EXPECT_EQ(ScanFormat("  \t010 things", "%i", {&count}).Stored, 1);
    EXPECT_EQ(count, 8);
}

TEST(ObjectReader, ReadsTheExampleFileAndItsCrLfCopy) {
    for (const std::string& path : {kExamples + "objekt.gra", kFixtures + "crlf.gra"}) {
        const ObjectReading r = ReadObjectFile(path);
        ASSERT_EQ(r.Count, 2) << path;
        ASSERT_EQ(r.Entries.size(), 2u) << path;
        ExpectVector(SphereAt(r, 0).GetCenter(), 0, 0, -100);
        ExpectVector(SphereAt(r, 0).GetColor(), 1, 0, 0);
        EXPECT_EQ(SphereAt(r, 0).GetRadius(), 60);
        ExpectVector(SphereAt(r, 1).GetCenter(), 150, -80, -250);
        ExpectVector(SphereAt(r, 1).GetColor(), 0.2, 0.5, 1);
        EXPECT_EQ(SphereAt(r, 1).GetRadius(), 100);
        EXPECT_EQ(r.AllProblems(), "") << path;
    }
}

TEST(ObjectReader, SphereKeysInAnyOrderAndRepeated) {
    // Four blocks: one without keys, which shows the defaults; two that reach the same sphere,
    // with keys in another order or given twice so that the last value wins; and one with a
    // negative radius and colour parts outside 0 to 255, taken as they are.
    const ObjectReading r = ReadObjectText(
        "4\n"
        "objekt = gula\n$\n"
        "objekt = gula\nr = 2.5e1\nfarba = (0.5 0.25 1)\nstred = (1 -2 3)\n$\n"
        "objekt = gula\nstred = (9 9 9)\nfarba = (0 0 0)\nr = 1\n"
        "stred = (1 -2 3)\nr = 25\nfarba = (0.5 0.25 1)\n$ end\n"
        "objekt = gula\nr = -3\nfarba = (-1 2 300)\n$\n");
    ASSERT_EQ(r.Count, 4);
    ExpectVector(SphereAt(r, 0).GetCenter(), 0, 0, 0);
    ExpectVector(SphereAt(r, 0).GetColor(), 255, 255, 255);
    EXPECT_EQ(SphereAt(r, 0).GetRadius(), 20.0);
    for (size_t i : {1u, 2u}) {
        ExpectVector(SphereAt(r, i).GetCenter(), 1, -2, 3);
        ExpectVector(SphereAt(r, i).GetColor(), 0.5, 0.25, 1);
        EXPECT_EQ(SphereAt(r, i).GetRadius(), 25.0);
    }
    EXPECT_EQ(SphereAt(r, 3).GetRadius(), -3.0);  // no range test
    ExpectVector(SphereAt(r, 3).GetColor(), -1, 2, 300);
    EXPECT_EQ(r.AllProblems(), "");
}

TEST(ObjectReader, TypeWordsAndEntryLines) {
    struct Case {
        const char* Line;
        bool StartsSphere;
    };
    const Case cases[] = {
        {"objekt = gula", true},   {"objekt=gula", true},       {"objekt =   gula", true},
        {"objekt = gula 2", true}, {"objekt\t=\tgula\r", true}, {" objekt = gula", false},
        {"objekt = Gula", false},  {"objekt = gulas", false},   {"objekt = ", false},
        {"objekt gula", false},    {"Objekt = gula", false},    {"objektx = gula", false},
    };
    for (const Case& c : cases) {
        // Where the tested line starts a sphere, "r = 5" belongs to entry 0. Otherwise "r = 5" and
        // "$" stand outside a block and are passed over, and entry 0 is the next sphere with the
        // default radius 20. Two more spheres follow so that the count of 2 is reached either way.
        const ObjectReading r = ReadObjectText(std::string("2\n") + c.Line +
                                               "\nr = 5\n$\nobjekt = gula\n$\nobjekt = gula\n$\n");
        ASSERT_EQ(r.Count, 2) << c.Line;
        EXPECT_EQ(SphereAt(r, 0).GetRadius(), c.StartsSphere ? 5.0 : 20.0) << c.Line;
    }
}

TEST(ObjectReader, BaseObjectEntryTakesOneSlot) {
    // A base object has no block of its own, so the "$" and "stred" lines after it are passed
    // over. The second base object fills the declared count of 3, and the "objekt" line right
    // after it is reported and not added.
    const ObjectReading r = ReadObjectText(
        "3\nobjekt = object\n$\nstred = (1 1 1)\nobjekt = gula\nr = 4\n$\n"
        "objekt = object trailing words\nobjekt = gula\n$\nobjekt = gula\n$\n");
    ASSERT_EQ(r.Count, 3);
    for (size_t i : {0u, 2u}) {
        const OBJECT_3D& object = *r.Entries[i];
        EXPECT_EQ(dynamic_cast<const SPHERE*>(&object), nullptr);
        EXPECT_EQ(object.VertexCount + object.EdgeCount + object.PolygonCount, 0);
        ExpectVector(object.GetColor(), 255, 255, 255);
    }
    EXPECT_EQ(SphereAt(r, 1).GetRadius(), 4.0);
    EXPECT_TRUE(r.Reported(9, "further entry")) << r.AllProblems();
}

TEST(ObjectReader, ObjektLineInsideABlockIsIgnored) {
    // The second "objekt" line neither closes the open block nor starts a new one: the "stred"
    // after it still moves the first sphere.
    const ObjectReading r = ReadObjectText(
        "2\nobjekt = gula\nr = 5\nobjekt = gula\nstred = (1 2 3)\n$\nobjekt = gula\nr = 6\n$\n");
    ASSERT_EQ(r.Count, 2);
    EXPECT_EQ(SphereAt(r, 0).GetRadius(), 5.0);
    ExpectVector(SphereAt(r, 0).GetCenter(), 1, 2, 3);
    EXPECT_EQ(SphereAt(r, 1).GetRadius(), 6.0);
    EXPECT_TRUE(r.Reported(4, "inside a sphere block")) << r.AllProblems();
}

TEST(ObjectReader, CountsInEveryBaseAndStopsAtTheDeclaredNumber) {
    std::string blocks;
    // Each sphere's radius is its own position, so a skipped or doubled entry shows up as a wrong
    // radius.
    for (int i = 0; i < 12; ++i) blocks += "objekt = gula\nr = " + std::to_string(i) + "\n$\n";
    struct Case {
        const char* FirstLine;
        int32_t Count;
    };
    // Twelve blocks follow each first line. "010" is octal and stops at 8; 2147483648 is clamped
    // to the int32_t limit, so the supply of 12 blocks sets the count. A first line without a
    // number, or with a negative one, gives an empty table.
    const Case cases[] = {{"010", 8}, {"0x0A", 10},       {"3 spheres", 3},  {"1", 1},
                          {"0", 0},   {"  +2", 2},        {"", 0},           {"spheres", 0},
                          {"-4", 0},  {"2147483648", 12}, {"0x7FFFFFFF", 12}};
    for (const Case& c : cases) {
        const ObjectReading r = ReadObjectText(std::string(c.FirstLine) + "\n" + blocks);
        ASSERT_EQ(r.Count, c.Count) << c.FirstLine;
        for (int32_t i = 0; i < r.Count; ++i) EXPECT_EQ(SphereAt(r, i).GetRadius(), i);
        EXPECT_LE(r.Entries.capacity(), 64u) << "no table sized by the declared count";
    }
}

TEST(ObjectReader, LongLinesAreExaminedInPieces) {
    // A line with more than 78 characters before its newline comes in several pieces, and each is
    // examined as if it were a line, under the number of the line it was cut from.
    const ObjectReading r = ReadObjectFile(kFixtures + "long_lines.gra");
    ASSERT_EQ(r.Count, 2);
    EXPECT_EQ(SphereAt(r, 0).GetRadius(), 7.0);  // its "objekt" line is the last 21 characters
    EXPECT_EQ(SphereAt(r, 1).GetRadius(), 3.0);
    ExpectVector(SphereAt(r, 1).GetCenter(), 1, 2, 3);  // neither long line ended the block
    EXPECT_TRUE(r.Reported(2, "longer than 78")) << r.AllProblems();
    EXPECT_TRUE(r.Reported(7, "longer than 78")) << r.AllProblems();
    EXPECT_EQ(r.Problems.size(), 2u) << r.AllProblems();
    EXPECT_EQ(r.Problems[0].FileName, kFixtures + "long_lines.gra");
}

TEST(ObjectReader, NulByteEndsTheExaminedLine) {
    static constexpr char kText[] =
        "2\nobjekt = gu\0la\nobjekt = gula\nstred = (1 2\0 3)\n$\nobjekt = gula\n$\n";
    // The array's size less its final NUL gives the full length; building the string from the
    // pointer alone would stop at the first embedded NUL.
    const ObjectReading r = ReadObjectText(std::string(kText, sizeof kText - 1));
    ASSERT_EQ(r.Count, 2);
    // The "3)" lies behind the NUL, so z keeps its default 0. The first "objekt" line is cut to
    // "gu" and starts nothing, which leaves two spheres.
    ExpectVector(SphereAt(r, 0).GetCenter(), 1, 2, 0);
}

TEST(ObjectReader, PartialKeyLinesKeepTheBlocksLastValues) {
    // Numbers read before a fault in the line are kept. "(1, 2, 3)" sets x to 1, "(4 5 6)" then
    // sets all three, and "(7 y" changes x alone, giving 7, 5, 6. Lines that yield nothing, such
    // as "r = x" or the out-of-range 1e999, leave the radius at 30.
    const ObjectReading r = ReadObjectText(
        "2\nobjekt = gula\n"
        "stred = (1, 2, 3)\nfarba = (0.5\nradius = 9\nr = 30\nr = x\n"
        "stred = (4 5 6)\nstred = (7 y\nfarba = 0.1 0.2 0.3\nr = 1e999\n$\n"
        "objekt = gula\nstred = (9\nr = 1e-400\n$\n");
    ASSERT_EQ(r.Count, 2);
    ExpectVector(SphereAt(r, 0).GetCenter(), 7, 5, 6);
    ExpectVector(SphereAt(r, 0).GetColor(), 0.5, 255, 255);
    EXPECT_EQ(SphereAt(r, 0).GetRadius(), 30.0);
    ExpectVector(SphereAt(r, 1).GetCenter(), 9, 0, 0);  // the values of a block stay in it
    EXPECT_EQ(SphereAt(r, 1).GetRadius(), 0.0);         // underflow rounds to zero
    for (int32_t line : {3, 4, 5, 7, 9, 10, 14}) {
        EXPECT_TRUE(r.Reported(line, "numbers read")) << line << "\n" << r.AllProblems();
    }
    EXPECT_TRUE(r.Reported(11, "beyond the range of a double")) << r.AllProblems();
    EXPECT_EQ(r.Problems.size(), 8u) << r.AllProblems();
}

TEST(ObjectReader, EndOfFileKeepsTheCutOffSphere) {
    // The cut-off block is reported at the line that opened it, and the missing entries at the
    // last line of the text. The final "r = 3" counts although no newline follows it.
    const ObjectReading r = ReadObjectText("5\nobjekt = gula\nr = 2\n$\nobjekt = gula\nr = 3");
    ASSERT_EQ(r.Count, 2);
    EXPECT_EQ(SphereAt(r, 1).GetRadius(), 3.0);
    EXPECT_TRUE(r.Reported(5, "ends inside this sphere block")) << r.AllProblems();
    EXPECT_TRUE(r.Reported(6, "after 2 of 5")) << r.AllProblems();

    // The misspelt type and the incomplete "r" line have nobody to be reported to, and the read
    // must still return its one sphere.
    std::istringstream unheard("3\nobjekt = Gula\nobjekt = gula\nr = (");
    int32_t count = kStaleCount;
    EXPECT_EQ(ReadObjects(unheard, "objekt.gra", count).size(), 1u);  // no listener to tell
    EXPECT_EQ(count, 1);
    // An opened sphere counts even when no key line follows it, unlike a light, which needs a key
    // line or a closing "$".
    EXPECT_EQ(ReadObjectText("1\nobjekt = gula\n").Count, 1);
    EXPECT_EQ(ReadObjectText("3\n\n# nothing\n").Count, 0);
}

TEST(ObjectReader, MissingFileGivesNoTable) {
    // Starting from 5 as well shows that the count is set to 0 and not just left alone.
    for (int32_t start : {0, 5}) {
        int32_t count = start;
        EXPECT_TRUE(ReadObjects(kFixtures + "no_such_file.gra", count).empty());
        EXPECT_EQ(count, 0);
        count = start;
        EXPECT_TRUE(ReadLights(kFixtures + "no_such_file.sve", count).empty());
        EXPECT_EQ(count, 0);
    }
    std::vector<SceneFileProblem> heard;
    int32_t count = 0;
    ReadLights("no_such_file.sve", count, [&](const SceneFileProblem& p) { heard.push_back(p); });
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].FileName, "no_such_file.sve");
    EXPECT_EQ(heard[0].Line, 0);
    EXPECT_EQ(heard[0].Message, "cannot open the file");
}

TEST(LightReader, ReadsTheExampleFileAndItsCrLfCopy) {
    for (const std::string& path : {kExamples + "svetlo.sve", kFixtures + "crlf.sve"}) {
        const LightReading r = ReadLightFile(path);
        ASSERT_EQ(r.Count, 1) << path;
        ExpectVector(r.Entries[0].Position, -400, -400, 500);
        ExpectVector(r.Entries[0].Color, 1, 1, 1);
        EXPECT_EQ(r.AllProblems(), "") << path;
    }
}

TEST(LightReader, KeysInEitherOrderZeroedFieldsAndFileWideLastValues) {
    // A light takes just the fields its own block mentions; the others are zero. An incomplete
    // line, however, is filled up from the last numbers read for that key earlier in the file:
    // "(5" gives 5, 2, 3 from the first light, and "(0.25, 9" gives 0.25, 0.5, 0. The lone "$"
    // makes a light of zeros, and keys of the object file are ignored.
    const LightReading r = ReadLightText(
        "0x5\n"
        "farba = (1 0.5 0)\nobjekt = gula\nr = 5\nbod = (1 2 3)\n$\n"
        "bod = (5\n$ second\n"
        "farba = (0.25, 9\n$\n"
        "$\n"
        "bod = (7 8 9)\nbod = (-1 -2 -3)\n$\n");
    ASSERT_EQ(r.Count, 5);
    ExpectVector(r.Entries[0].Position, 1, 2, 3);
    ExpectVector(r.Entries[0].Color, 1, 0.5, 0);
    ExpectVector(r.Entries[1].Position, 5, 2, 3);
    ExpectVector(r.Entries[1].Color, 0, 0, 0);
    ExpectVector(r.Entries[2].Position, 0, 0, 0);
    ExpectVector(r.Entries[2].Color, 0.25, 0.5, 0);
    ExpectVector(r.Entries[3].Position, 0, 0, 0);
    ExpectVector(r.Entries[3].Color, 0, 0, 0);
    ExpectVector(r.Entries[4].Position, -1, -2, -3);
    EXPECT_TRUE(r.Reported(7, "1 of 3")) << r.AllProblems();
    EXPECT_TRUE(r.Reported(9, "1 of 3")) << r.AllProblems();
    EXPECT_EQ(r.Problems.size(), 2u) << r.AllProblems();
}

TEST(LightReader, CountsAndEndOfFile) {
    struct Case {
        const char* Text;
        int32_t Count;
    };
    // A "$" closes a light even without keys before it, up to the declared count. What is left at
    // the end of the text becomes one more light if a key line was read for it.
    const Case cases[] = {
        {"", 0},
        {"none\n$\n", 0},
        {"-1\n$\n", 0},
        {"0\nbod = (1 1 1)\n$\n", 0},
        {"1\n$\n$\n", 1},
        {"3\n$\n", 1},                   // the last "$" is not counted again
        {"3\n$\nbod = (1 2 3)", 2},      // a light the end cuts off is kept
        {"3\n$\n# only a remark\n", 1},  // a light without lines is not
        {"99999999999\n$\nfarba = (1 1 1)\n", 2},
    };
    for (const Case& c : cases) {
        const LightReading r = ReadLightText(c.Text);
        EXPECT_EQ(r.Count, c.Count) << c.Text;
        EXPECT_LE(r.Entries.capacity(), 64u) << c.Text;
    }
    // The cut-off light begins at its "farba" line, not at the blank line before it. Its position
    // is zero although the first light had one.
    const LightReading cut = ReadLightText("3\nbod = (1 2 3)\n$\n\nfarba = (1 1 1)\n");
    ASSERT_EQ(cut.Count, 2);
    ExpectVector(cut.Entries[1].Color, 1, 1, 1);
    ExpectVector(cut.Entries[1].Position, 0, 0, 0);
    EXPECT_TRUE(cut.Reported(5, "ends inside this light")) << cut.AllProblems();
    EXPECT_TRUE(cut.Reported(5, "after 2 of 3")) << cut.AllProblems();
}

TEST(SceneProblems, ReportsEachKindWithItsLine) {
    struct Case {
        bool Lights;
        const char* Text;
        int32_t Line;
        const char* Part;
    };
    const Case cases[] = {
        {false, "", 0, "empty"},
        {false, "two\n", 1, "no count"},
        {true, "  \n", 1, "no count"},
        {false, "1\nobjekt = Gula\nobjekt = gula\n$\n", 2, "\"Gula\" starts no entry"},
        {false, "1\nobjekt : gula\nobjekt = gula\n$\n", 2, "without the form"},
        {false, "1\n  objekt = gula\nobjekt = gula\n$\n", 2, "white space before the key"},
        {false, "1\nobjekt = gula\n\tr = 5\n$\n", 3, "white space before the key \"r\""},
        {true, "1\n bod = (1 2 3)\n$\n", 2, "white space before the key \"bod\""},
        {false, "1\nobjekt = gula\n$\n\nobjekt = gula\n$\n", 5, "further entry"},
        {true, "1\n$\n# next\nfarba = (1 1 1)\n", 4, "further entry"},
        {false, "0\nobjekt = object\n", 2, "further entry"},
        {true, "2\nbod = (1 2 3)\n$\n", 3, "after 1 of 2"},
        {false, "2\nobjekt = gula\n$\n", 3, "after 1 of 2"},
        {true, "1\nbod = (1 2 3", 2, "ends inside this light"},
        {true, "1\nfarba = (1e400 1 1)\n$\n", 2, "beyond the range"},
    };
    for (const Case& c : cases) {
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

// A locale made for this process, removed again when the test ends.
class GeneratedLocales {
  public:
    // The process id in the name keeps test processes that run at the same time apart. Nothing is
    // created on disk until MakeGerman is called.
    GeneratedLocales()
        : Dir(std::filesystem::temp_directory_path() /
              ("scene_test_locales." + std::to_string(getpid()))) {}
    ~GeneratedLocales() {
        // The overload with an error code reports a file system error instead of throwing it out
        // of the destructor. A directory that does not exist is no error.
        std::error_code ignored;
        std::filesystem::remove_all(Dir, ignored);
    }
    // A copy's destructor would remove the directory while the other object still relied on it.
    GeneratedLocales(const GeneratedLocales&) = delete;
    GeneratedLocales& operator=(const GeneratedLocales&) = delete;

    // Builds de_DE.UTF-8 from the system's locale sources and lets setlocale find it.
    bool MakeGerman() {
        std::filesystem::create_directories(Dir);
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + (Dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        (void)std::system(command.c_str());  // warnings give a non-zero status, yet a locale
        if (!std::filesystem::exists(Dir / "de_DE.UTF-8")) return false;
        // glibc looks in LOCPATH for compiled locales, so this has to be set before setlocale is
        // called with the new name.
        return setenv("LOCPATH", Dir.c_str(), 1) == 0;
    }

  private:
    std::filesystem::path Dir;
};

// Makes a decimal-comma locale current, generating it when the system lacks it.
bool SetDecimalCommaLocale(GeneratedLocales& generated) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) return true;
    }
    return generated.MakeGerman() && std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

TEST(SceneLocale, NumbersReadTheSameUnderADecimalCommaLocale) {
    GeneratedLocales generated;
    if (!SetDecimalCommaLocale(generated))
        GTEST_SKIP() << "no decimal-comma locale can be set or made";
    // These two checks show that the comma is in force: strtod stops at the point in "0.5" and
    // gives 0. Without them the test could pass under a locale that changes nothing.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    ASSERT_EQ(std::strtod("0.5", nullptr), 0.0) << "the C library must read the locale's comma";
    const ObjectReading objects = ReadObjectText(
        "1\nobjekt = gula\nstred = (0.5 -2.25e1 1.5)\nfarba = (0,5 1 1)\nr = 12.75\n$\n");
    const LightReading lights = ReadLightText("1\nbod = (0.5 1.5 2.5)\nfarba = (0.25 1 1)\n$\n");
    // Reset before the first ASSERT on the results, because a failed ASSERT leaves the test at
    // once and later tests would run under the comma locale.
    std::setlocale(LC_ALL, "C");
    ASSERT_EQ(objects.Count, 1);
    ExpectVector(SphereAt(objects, 0).GetCenter(), 0.5, -22.5, 1.5);
    ExpectVector(SphereAt(objects, 0).GetColor(), 0, 255, 255);  // the comma ends the number
    EXPECT_EQ(SphereAt(objects, 0).GetRadius(), 12.75);
    ASSERT_EQ(lights.Count, 1);
    ExpectVector(lights.Entries[0].Position, 0.5, 1.5, 2.5);
    ExpectVector(lights.Entries[0].Color, 0.25, 1, 1);
}

}  // namespace
