#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "support/scene_reading.h"

namespace {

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
    const ObjectReading r = ReadObjectText(
        "4\n"
        "objekt = gula\n$\n"
        "objekt = gula\nr = 2.5e1\nfarba = (0.5 0.25 1)\nstred = (1 -2 3)\n$\n"
        "objekt = gula\nstred = (9 9 9)\nfarba = (0 0 0)\nr = 1\n"
        "stred = (1 -2 3)\nr = 25\nfarba = (0.5 0.25 1)\n$ end\n"
        "objekt = gula\nr = -3\nfarba = (-1 2 300)\n$\n");
    ASSERT_EQ(r.Count, 4);
    // The first block has no keys and so shows the defaults. The next two describe one sphere,
    // first with the keys in another order, then with each key repeated, where the last line wins.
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
        // Two good spheres follow the tested line. If it starts a sphere, "r = 5" belongs to that
        // block and the first radius is 5. If not, "r = 5" and its "$" lie outside a block, and
        // the first entry is the next sphere with the default 20. The count is 2 either way, so
        // only the radius tells the cases apart.
        const ObjectReading r = ReadObjectText(std::string("2\n") + c.Line +
                                               "\nr = 5\n$\nobjekt = gula\n$\nobjekt = gula\n$\n");
        ASSERT_EQ(r.Count, 2) << c.Line;
        EXPECT_EQ(SphereAt(r, 0).GetRadius(), c.StartsSphere ? 5.0 : 20.0) << c.Line;
    }
}

TEST(ObjectReader, BaseObjectEntryTakesOneSlot) {
    // A base object takes its slot without opening a block, so the "$" and stred lines after it
    // are passed over. The three slots are object, sphere with r = 4, object.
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
    EXPECT_EQ(r.AllProblems(), "");  // the entry after the third is never read
}

TEST(ObjectReader, ObjektLineInsideABlockIsIgnored) {
    const ObjectReading r = ReadObjectText(
        "2\nobjekt = gula\nr = 5\nobjekt = gula\nstred = (1 2 3)\n$\nobjekt = gula\nr = 6\n$\n");
    ASSERT_EQ(r.Count, 2);
    // The second objekt line neither ends the block nor starts a sphere: r before it and stred
    // after it reach the same sphere.
    EXPECT_EQ(SphereAt(r, 0).GetRadius(), 5.0);
    ExpectVector(SphereAt(r, 0).GetCenter(), 1, 2, 3);
    EXPECT_EQ(SphereAt(r, 1).GetRadius(), 6.0);
    EXPECT_TRUE(r.Reported(4, "inside a sphere block")) << r.AllProblems();
}

TEST(ObjectReader, CountsInEveryBaseAndStopsAtTheDeclaredNumber) {
    std::string blocks;
    for (int i = 0; i < 12; ++i) blocks += "objekt = gula\nr = " + std::to_string(i) + "\n$\n";
    struct Case {
        const char* FirstLine;
        int32_t Count;
    };
    const Case cases[] = {{"010", 8}, {"0x0A", 10},       {"3 spheres", 3},  {"1", 1},
                          {"0", 0},   {"  +2", 2},        {"", 0},           {"spheres", 0},
                          {"-4", 0},  {"2147483648", 12}, {"0x7FFFFFFF", 12}};
    for (const Case& c : cases) {
        // Twelve blocks with radii 0 to 11 follow the count. A smaller count cuts the list, so
        // octal 010 gives 8; a larger one, such as 2147483648, runs to the end of the text and
        // gives 12. A radius equal to its index shows that no block was skipped.
        const ObjectReading r = ReadObjectText(std::string(c.FirstLine) + "\n" + blocks);
        ASSERT_EQ(r.Count, c.Count) << c.FirstLine;
        for (int32_t i = 0; i < r.Count; ++i) EXPECT_EQ(SphereAt(r, i).GetRadius(), i);
        EXPECT_LE(r.Entries.capacity(), 64u) << "no table sized by the declared count";
    }
}

TEST(ObjectReader, LongLinesAreExaminedInPieces) {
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
    // The length is passed because a std::string made from the pointer alone would end at the
    // first NUL; minus 1 drops the literal's own terminator.
    const ObjectReading r = ReadObjectText(std::string(kText, sizeof kText - 1));
    ASSERT_EQ(r.Count, 2);
    // The examined text ends at "stred = (1 2", so z keeps its default 0.
    ExpectVector(SphereAt(r, 0).GetCenter(), 1, 2, 0);
}

TEST(ObjectReader, PartialKeyLinesKeepTheBlocksLastValues) {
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
    // Seven lines with too few numbers and one number out of range make 8, so the underflow of
    // 1e-400 is not reported.
    EXPECT_EQ(r.Problems.size(), 8u) << r.AllProblems();
}

TEST(ObjectReader, EndOfFileKeepsTheCutOffSphere) {
    const ObjectReading r = ReadObjectText("5\nobjekt = gula\nr = 2\n$\nobjekt = gula\nr = 3");
    ASSERT_EQ(r.Count, 2);
    EXPECT_EQ(SphereAt(r, 1).GetRadius(), 3.0);
    EXPECT_TRUE(r.Reported(5, "ends inside this sphere block")) << r.AllProblems();
    EXPECT_TRUE(r.Reported(6, "after 2 of 5")) << r.AllProblems();

    // "Gula" and the cut-off block both give a problem when someone listens; without a listener
    // the reading must still go on and keep the sphere.
    std::istringstream unheard("3\nobjekt = Gula\nobjekt = gula\nr = (");
    int32_t count = kStaleCount;
    EXPECT_EQ(ReadObjects(unheard, "objekt.gra", count).size(), 1u);  // no listener to tell
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ReadObjectText("1\nobjekt = gula\n").Count, 1);
    EXPECT_EQ(ReadObjectText("3\n\n# nothing\n").Count, 0);
}

TEST(ObjectReader, MissingFileGivesNoTable) {
    // Starting from 5 as well as 0 catches a reader that leaves the count untouched when the file
    // cannot be opened.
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
    EXPECT_EQ(heard[0].Message, "cannot open: No such file or directory");
}

}  // namespace
