/*
 * Feeds light scenes, as files and as literal text, to the reader and compares the count, the
 * vectors and the reported problems with expected values. A LightReading carries both the entries
 * and the problems, so one reading serves several checks. ASSERT_EQ on the count comes before
 * Entries is indexed, since a result that is too short could otherwise be read out of bounds.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/scene_reading.h"

namespace {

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
    // "bod = (5" stores only x, so y and z keep 2 and 3 from the light before. Without a farba
    // line the colour is zero, not the last one.
    ExpectVector(r.Entries[1].Position, 5, 2, 3);
    ExpectVector(r.Entries[1].Color, 0, 0, 0);
    ExpectVector(r.Entries[2].Position, 0, 0, 0);
    // The comma stops the scan after 0.25; 0.5 and 0 come from the first light, although the light
    // between has no farba line.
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
        // 99999999999 does not fit an int32_t, so the declared count may only limit the loop; a
        // table reserved from it would break this bound.
        EXPECT_LE(r.Entries.capacity(), 64u) << c.Text;
    }
    const LightReading cut = ReadLightText("3\nbod = (1 2 3)\n$\n\nfarba = (1 1 1)\n");
    ASSERT_EQ(cut.Count, 2);
    ExpectVector(cut.Entries[1].Color, 1, 1, 1);
    ExpectVector(cut.Entries[1].Position, 0, 0, 0);
    EXPECT_TRUE(cut.Reported(5, "ends inside this light")) << cut.AllProblems();
    EXPECT_TRUE(cut.Reported(5, "after 2 of 3")) << cut.AllProblems();
}

}  // namespace
