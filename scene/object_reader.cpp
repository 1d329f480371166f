/*
 * Turns the lines of an object file into a table of owned objects, up to the number its first line
 * declares. One reader object holds the line source, the table and the entry index. Control goes
 * from the count to the entry lines, and a sphere entry then takes further lines from that same
 * source until its block ends. Lines are told apart by their first characters and scanned with
 * ScanFormat; what does not fit is reported and the reading goes on. A line's text is a view into
 * the source, so it must be used before the next line is read.
 */
#include <memory>

#include "objects/sphere.h"
#include "scene/reader_common.h"
#include "scene/readers.h"
#include "scene/scan_format.h"

namespace {

constexpr std::string_view kSphereType = "gula";
constexpr std::string_view kBaseObjectType = "object";
constexpr std::string_view kEntryKey = "objekt";
constexpr std::string_view kEntryFormat = "objekt = %s";

// Reads the type word of an entry line; false when the line lacks the form.
bool ReadTypeWord(std::string_view text, std::string& word) {
    // The blanks of the format also match no white space at all, so "objekt=gula" gives "gula";
    // "objekty = gula" stops at the "y" and stores nothing.
    return ScanFormat(text, kEntryFormat, {&word}).Stored == 1;
}

// The state of one object file read: the lines, the table and the entry index.
class ObjectReader {
  public:
    ObjectReader(std::istream& in, const ProblemReporter& problems)
        : Lines(in), Problems(problems) {}

    ObjectTable Read(int32_t& count);

  private:
    void ReadEntryLine();
    void CreateBaseObject();
    void ReadSphere();
    void ReadSphereKey(SPHERE& sphere, VECTOR_3D& center, VECTOR_3D& color, double& radius);

    LineReader Lines;
    const ProblemReporter& Problems;
    ObjectTable Table;
    int32_t EntryIndex = 0;  // always the size of the table: it grows by the entries read
};

ObjectTable ObjectReader::Read(int32_t& count) {
    // A count of 0, also given for a bad first line, skips the loop. Its index test comes before
    // Next, so no line is taken once the last entry is complete.
    const int32_t declared = ReadDeclaredCount(Lines, Problems);
    // Lines after the last declared entry are never read: the file may go on forever.
    while (EntryIndex < declared && Lines.Next()) ReadEntryLine();
    ReportMissingEntries(EntryIndex, declared, Lines, Problems);
    count = EntryIndex;
    // A returned member is not moved by itself, and a table of unique_ptr cannot be copied.
    return std::move(Table);
}

void ObjectReader::ReadEntryLine() {
    ReportLayout(Lines, {kEntryKey}, Problems);
    const std::string_view text = Lines.Text();
    // A later piece of an overlong line is tested here like a line of its own.
    if (!StartsWith(text, kEntryKey)) return;
    std::string word;
    if (!ReadTypeWord(text, word)) {
        Problems.Report(Lines.Line(),
                        "an \"objekt\" line without the form \"objekt = type\" "
                        "starts no entry");
    } else if (word == kBaseObjectType) {
        CreateBaseObject();
    } else if (word == kSphereType) {
        ReadSphere();
    } else {
        Problems.Report(Lines.Line(), "the type word \"" + word +
                                          "\" starts no entry: "
                                          "the types are \"gula\" and \"object\"");
    }
}

void ObjectReader::CreateBaseObject() {
    Table.push_back(std::make_unique<OBJECT_3D>());
    ++EntryIndex;
}

void ObjectReader::ReadSphere() {
    auto owned = std::make_unique<SPHERE>();
    SPHERE& sphere = *owned;
    // The table owns the sphere from here on; the reference stays valid because the move passes on
    // the pointer, not the sphere. The index follows at the block's end.
    Table.push_back(std::move(owned));
    const int32_t firstLine = Lines.Line();
    // What the last line of each key gave, for the numbers a later line misses.
    VECTOR_3D center = sphere.GetCenter();
    VECTOR_3D color = sphere.GetColor();
    double radius = sphere.GetRadius();
    while (Lines.Next()) {
        ReportLayout(Lines, {"$", "stred", "farba", "r"}, Problems);
        if (StartsWith(Lines.Text(), "$")) {
            ++EntryIndex;
            return;
        }
        ReadSphereKey(sphere, center, color, radius);
    }
    Problems.Report(firstLine, "the file ends inside this sphere block; the sphere is kept");
    ++EntryIndex;
}

void ObjectReader::ReadSphereKey(SPHERE& sphere, VECTOR_3D& center, VECTOR_3D& color,
                                 double& radius) {
    const std::string_view text = Lines.Text();
    if (StartsWith(text, "stred")) {
        // With a center of (7, 8, 9) so far, "stred = (1 2 x)" stores 2 numbers and sets (1, 2,
        // 9): the scan leaves z alone, and the problem is reported.
        const ScanOutcome read =
            ScanFormat(text, "stred = (%lf %lf %lf)", {&center.x, &center.y, &center.z});
        ReportNumbers(Lines, "stred", read.Stored, 3, read.OutOfRange, Problems);
        sphere.SetCenter(center);
    } else if (StartsWith(text, "farba")) {
        const ScanOutcome read =
            ScanFormat(text, "farba = (%lf %lf %lf)", {&color.x, &color.y, &color.z});
        ReportNumbers(Lines, "farba", read.Stored, 3, read.OutOfRange, Problems);
        sphere.SetColor(color);
    } else if (StartsWith(text, "r")) {
        const ScanOutcome read = ScanFormat(text, "r = %lf", {&radius});
        ReportNumbers(Lines, "r", read.Stored, 1, read.OutOfRange, Problems);
        sphere.SetRadius(radius);
    } else if (StartsWith(text, kEntryKey)) {
        Problems.Report(Lines.Line(),
                        "an \"objekt\" line inside a sphere block starts no "
                        "entry: the block ends only at a line beginning with \"$\"");
    }
}

}  // namespace

ObjectTable ReadObjects(std::istream& in, const std::string& name, int32_t& count,
                        const ProblemListener& listener) {
    const ProblemReporter problems(name, listener);
    ObjectReader reader(in, problems);
    return reader.Read(count);
}
