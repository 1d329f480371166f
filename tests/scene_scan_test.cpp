/*
 * Tests the steps that turn scene text into values: LineReader cuts a stream into pieces,
 * ScanDecimal and ScanInteger read one number at the start of a text, and ScanFormat matches a
 * line against a pattern like those of scanf. Pieces reads a text both whole and through
 * ChunkedInput in several read sizes, so tests that use it also check that the cuts do not depend
 * on how the stream delivers its characters. The number tests use tables of values and lengths,
 * and one compares generated decimals bit for bit with std::from_chars.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "geometry/vector_3d.h"
#include "scene/line_reader.h"
#include "scene/scan_format.h"
#include "scene/scan_number.h"

namespace {

// A stream that hands out at most Chunk characters a read, as a pipe or a
// slow file may: a CR at the end of one read and its LF at the start of the
// next must still be one line end, and a piece must not depend on the reads.
class ChunkedInput : public std::streambuf {
  public:
    ChunkedInput(std::string text, size_t chunk) : Text(std::move(text)), Chunk(chunk) {}

  protected:
    int_type underflow() override {
        // underflow may be called while characters are left; it must then return the current one
        // without moving on.
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (Given == Text.size()) return traits_type::eof();
        char* start = Text.data() + Given;
        // Given is the end of what was handed out. With 5 characters and a Chunk of 2 it goes 2,
        // 4, 5, and the next call returns eof.
        Given = std::min(Text.size(), Given + Chunk);
        setg(start, start, Text.data() + Given);
        return traits_type::to_int_type(*gptr());
    }

  private:
    std::string Text;
    size_t Chunk;
    size_t Given = 0;
};

// Each piece as "line:text", and with flags also whether it starts a line,
// cuts one and holds a lone CR.
std::vector<std::string> PiecesOf(std::istream& in, bool flags) {
    LineReader lines(in);
    std::vector<std::string> pieces;
    while (lines.Next()) {
        std::string piece = std::to_string(lines.Line()) + ":" + std::string(lines.Text());
        if (flags) {
            // Adding false or true to '0' gives '0' or '1', so "|101" is a piece that starts a
            // line, does not cut it and holds a lone CR.
            piece += {'|', char('0' + lines.StartsLine()), char('0' + lines.CutsLine()),
                      char('0' + lines.HoldsLoneCr())};
        }
        pieces.push_back(piece);
    }
    return pieces;
}

std::vector<std::string> Pieces(const std::string& text) {
    // Two streams over the same text, since PiecesOf reads its stream to the end.
    std::istringstream whole(text), wholeWithFlags(text);
    const std::vector<std::string> expected = PiecesOf(wholeWithFlags, true);
    // Size 1 parts each CR from its LF; 78 and 80 lie just below and above the 79 characters a
    // piece can hold.
    for (const size_t chunk : {size_t(1), size_t(2), size_t(3), size_t(78), size_t(80)}) {
        ChunkedInput chunked(text, chunk);
        std::istream chunkedIn(&chunked);
        EXPECT_EQ(PiecesOf(chunkedIn, true), expected) << "read " << chunk << " at a time";
    }
    return PiecesOf(whole, false);
}

TEST(LineReader, CutsPiecesAsAnEightyCharacterBufferDoes) {
    const std::string l78(78, 'a'), l79(79, 'b'),
        l100 = std::string(79, 'c') + std::string(21, 'd');
    using Lines = std::vector<std::string>;
    // A piece holds at most 79 characters, as fgets gives for a buffer of 80 with its NUL. 78
    // characters and the line feed fit; after 79 the line feed becomes a piece of its own, still
    // with line number 1.
    EXPECT_EQ(Pieces(l78 + "\nx"), (Lines{"1:" + l78 + "\n", "2:x"}));
    EXPECT_EQ(Pieces(l79 + "\nx\n"), (Lines{"1:" + l79, "1:\n", "2:x\n"}));
    EXPECT_EQ(Pieces(l100 + "\n"),
              (Lines{"1:" + l100.substr(0, 79), "1:" + l100.substr(79) + "\n"}));
    EXPECT_EQ(Pieces(l79), (Lines{"1:" + l79}));
    // Only a CR directly before the LF is dropped: "\r\r\n" keeps its first CR, and so does a CR
    // at the end of the text.
    EXPECT_EQ(Pieces("a\r\nb\rc\r\r\n\r"), (Lines{"1:a\n", "2:b\rc\r\n", "3:\r"}));
    EXPECT_EQ(Pieces(l78 + "\r\n"), (Lines{"1:" + l78 + "\n"}));  // CR LF goes before the cut
    // A NUL hides the rest of its line, but the line number still moves on at the LF. The 7 is
    // needed because the literal holds a NUL.
    EXPECT_EQ(Pieces(std::string("ab\0cd\nx", 7)), (Lines{"1:ab", "2:x"}));
    EXPECT_EQ(Pieces(""), Lines{});
}

// A line end, a CR or a NUL at any place of a run, across the widths the
// reader compares at once, and lines across the ends of what it takes from
// the stream at a time.
TEST(LineReader, FindsLineEndsAnywhereInARun) {
    using Lines = std::vector<std::string>;
    for (size_t at = 0; at <= 50; ++at) {
        const std::string run(at, 'x');
        EXPECT_EQ(Pieces(run + "\ntail\n"), (Lines{"1:" + run + "\n", "2:tail\n"})) << at;
        EXPECT_EQ(Pieces(run + "\r\ntail"), (Lines{"1:" + run + "\n", "2:tail"})) << at;
        EXPECT_EQ(Pieces(run + std::string("\0tail\nz", 7)), (Lines{"1:" + run, "2:z"})) << at;
        std::istringstream loneCr(run + "\rtail\n");
        EXPECT_EQ(PiecesOf(loneCr, true), Lines{"1:" + run + "\rtail\n|101"}) << at;
        std::istringstream plain(run + "tail\n");
        EXPECT_EQ(PiecesOf(plain, true), Lines{"1:" + run + "tail\n|100"}) << at;
    }
    std::string text;
    Lines expected;
    for (int line = 1; text.size() < 3 * 4096 + 100; ++line) {
        const std::string content = std::to_string(line) + std::string(size_t(line % 37), '.');
        text += content + (line % 5 == 0 ? "\r\n" : "\n");
        expected.push_back(std::to_string(line) + ":" + content + "\n");
    }
    EXPECT_EQ(Pieces(text), expected);
}

TEST(ScanNumber, ReadsDecimalNumbersOnly) {
    struct Case {
        const char* Text;
        NumberScan Expected;
        double Value;
        size_t Length;
    };
    constexpr double kMax = std::numeric_limits<double>::max();
    // An exponent counts only if it has a digit, so "1e+x" gives 1 with length 1, and "0x1p3"
    // stops after its 0. 9007199254740993 is 2^53 + 1, midway between two doubles, and goes to the
    // even one, 9007199254740992.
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
        // -7 marks an untouched output: unless a number is read, value must still be -7
        // afterwards.
        double value = -7.0;
        size_t length = 0;
        EXPECT_EQ(ScanDecimal(c.Text, value, length), c.Expected) << c.Text;
        const double expected = c.Expected == NumberScan::Read ? c.Value : -7.0;
        EXPECT_EQ(value, expected) << c.Text;
        // 0.0 and -0.0 compare equal, so the sign bit has to show that "-1e-400" gives minus zero.
        EXPECT_EQ(std::signbit(value), std::signbit(expected)) << c.Text;
        EXPECT_EQ(length, c.Length) << c.Text;
    }
}

// Decimals of every shape within the range of a double, each read as the
// correctly rounded double that an independent conversion gives: short ones,
// long ones, exact powers of ten at the edge of the cases a double product
// settles, and far exponents.
TEST(ScanNumber, ReadsTheCorrectlyRoundedDoubleOfEveryShape) {
    std::vector<std::string> texts = {"9007199254740992",
                                      "9007199254740993",
                                      "-9007199254740991.0",
                                      "1e22",
                                      "1e23",
                                      "9007199254740992e22",
                                      "9007199254740993e-22",
                                      "1e-22",
                                      "1e-23",
                                      "123456789012345678e-22",
                                      "0e999",
                                      "-0.000e-5",
                                      "000000000000000000000000001.5",
                                      "0.1",
                                      "0.3",
                                      "2.5e-3",
                                      "1234567890123456789",
                                      "12345678901234567890",
                                      "4503599627370497.5",
                                      "8.98846567431158e307",
                                      "1.00000000000000011102230246251565404236316680908203125",
                                      "1.0000000000000002220446",
                                      "0.1234567890123456789",
                                      "1234567890123456789.0",
                                      "0000000000.00000000000000000000001234567",
                                      "00000.000000000000000000000000000000000000000000000123e30",
                                      "10000000000000000000000e-10",
                                      "-000000000000000000009007199254740993"};
    // A fixed seed gives one build the same texts on every run, so a failure can be repeated.
    uint64_t state = 12345;
    const auto next = [&state](int below) {
        // A linear congruential step that relies on unsigned arithmetic wrapping at 2^64. The low
        // bits of such a generator repeat soon, so only the top 31 bits are used.
        state = state * 6364136223846793005u + 1442695040888963407u;
        return int((state >> 33) % uint64_t(below));
    };
    const auto digits = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += char('0' + next(10));
        return text;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string text = std::string(next(3) == 0 ? "-" : next(4) == 0 ? "+" : "");
        text += std::string(size_t(next(3)), '0') + digits(next(13));
        if (next(2) == 0) text += "." + digits(next(13));
        // Both digit runs can come out empty, leaving a text such as "-" or "+."; the 7 makes it a
        // number, here "+.7".
        if (text.find_first_of("0123456789") == std::string::npos) text += "7";
        // The exponent is at most 289 either way. With at most 12 significant digits before the
        // point and 12 after it, nonzero values stay between 1e-301 and 1e301, so std::from_chars
        // reports no range error. Larger exponents would make the check of error below fail.
        if (next(3) == 0)
            text += (next(2) ? "e" : "E") + std::string(next(2) ? "-" : "") +
                    std::to_string(next(next(2) ? 30 : 290));
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        // std::from_chars takes a minus sign but no plus, so the plus is removed for it alone;
        // ScanDecimal gets the full text and must count the sign in its length.
        const std::string unsigned_ = text[0] == '+' ? text.substr(1) : text;
        double expected = 0.0;
        const auto [end, error] =
            std::from_chars(unsigned_.data(), unsigned_.data() + unsigned_.size(), expected);
        ASSERT_EQ(end, unsigned_.data() + unsigned_.size()) << text;
        ASSERT_EQ(error, std::errc()) << text;
        double value = 0.0;
        size_t length = 0;
        const NumberScan scan = ScanDecimal(text, value, length);
        ASSERT_EQ(scan, NumberScan::Read) << text;
        EXPECT_EQ(length, text.size()) << text;
        // Comparing bits also tells -0 from 0, as in "-0.000e-5".
        EXPECT_EQ(std::bit_cast<uint64_t>(value), std::bit_cast<uint64_t>(expected)) << text;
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
    // The prefix chooses the base: 010 is octal 8 and 0x0A is 10. In "08" the 8 is no octal digit,
    // and in "0xg" no hex digit follows the x, so both give 0 with length 1. A value beyond
    // int32_t stops at the limit while the length still covers all its digits: 2147483648 gives
    // 2147483647 and 10.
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
    // White space in the pattern matches a run of white space in the text, even an empty one, so
    // "stred=(1 2 3)" fits; other characters must match exactly. Only stored numbers are counted,
    // so a missing or different closing bracket changes nothing once three are read.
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
        // In "(1, 2, 3)" x is stored, then the comma stands where white space or a number is due,
        // so y and z keep -1. 1e999 is out of range and stops the scan before z in the same way.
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
    // The r matches, but the pattern then wants "=" and finds "a", so nothing is stored and r
    // keeps 5 from the scan before.
    EXPECT_EQ(ScanFormat("radius = 6", "r = %lf", {&r}).Stored, 0);
    EXPECT_EQ(r, 5);
    std::string word;
    EXPECT_EQ(ScanFormat("objekt =   gula 2", "objekt = %s", {&word}).Stored, 1);
    EXPECT_EQ(word, "gula");
    // White space alone is no word, so the result is 0 stored.
    EXPECT_EQ(ScanFormat("objekt =  \n", "objekt = %s", {&word}).Stored, 0);
    int32_t count = -1;
    // %i skips the leading white space that ScanInteger itself does not skip in this pattern's
    // place, and the leading 0 makes 010 octal.
    EXPECT_EQ(ScanFormat("  \t010 things", "%i", {&count}).Stored, 1);
    EXPECT_EQ(count, 8);
}

}  // namespace
