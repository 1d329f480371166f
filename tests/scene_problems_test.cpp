#include <gtest/gtest.h>

#include <cstdint>

#include "support/scene_reading.h"

namespace {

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

}  // namespace
