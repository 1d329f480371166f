#include "scene/reader_common.h"
#include "scene/readers.h"
#include "scene/scan_format.h"

namespace {

// The state of one light file read: the lines, the table and the light being read.
class LightReader {
  public:
    LightReader(std::istream& in, const ProblemReporter& problems)
        : Lines(in), Problems(problems) {}

    LightTable Read(int32_t& count);

  private:
    void ReadKeyLine();
    void ReadTriple(std::string_view key, std::string_view format, VECTOR_3D& last,
                    VECTOR_3D& field);

    LineReader Lines;
    const ProblemReporter& Problems;
    LightTable Table;  // its size is the entry index
    LIGHT Current{};   // a light starts zeroed: a field no line sets stays (0, 0, 0)
    bool CurrentHasLines = false;
    int32_t CurrentFirstLine = 0;
    // What the last line of each key gave in this file, for the numbers a later line misses.
    VECTOR_3D LastPosition{};
    VECTOR_3D LastColor{};
};

LightTable LightReader::Read(int32_t& count) {
    const int32_t declared = ReadDeclaredCount(Lines, Problems);
    // Lines after the last declared light are never read: the file may go on forever.
    while (int32_t(Table.size()) < declared) {
        if (Lines.Next()) {
            ReadKeyLine();
            continue;
        }
        if (CurrentHasLines) {
            Problems.Report(CurrentFirstLine, "the file ends inside this light; it is kept");
            Table.push_back(Current);
        }
        ReportMissingEntries(int32_t(Table.size()), declared, Lines, Problems);
        break;
    }
    count = int32_t(Table.size());
    return std::move(Table);
}

void LightReader::ReadKeyLine() {
    ReportLayout(Lines, {"$", "bod", "farba"}, Problems);
    const std::string_view text = Lines.Text();
    if (StartsWith(text, "$")) {
        Table.push_back(Current);
        Current = LIGHT{};
        CurrentHasLines = false;
    } else if (StartsWith(text, "bod")) {
        ReadTriple("bod", "bod = (%lf %lf %lf)", LastPosition, Current.Position);
    } else if (StartsWith(text, "farba")) {
        ReadTriple("farba", "farba = (%lf %lf %lf)", LastColor, Current.Color);
    }
}

void LightReader::ReadTriple(std::string_view key, std::string_view format, VECTOR_3D& last,
                             VECTOR_3D& field) {
    if (!CurrentHasLines) CurrentFirstLine = Lines.Line();
    CurrentHasLines = true;
    const ScanOutcome read = ScanFormat(Lines.Text(), format, {&last.x, &last.y, &last.z});
    ReportNumbers(Lines, key, read.Stored, 3, read.OutOfRange, Problems);
    field = last;
}

}  // namespace

LightTable ReadLights(std::istream& in, const std::string& name, int32_t& count,
                      const ProblemListener& listener) {
    const ProblemReporter problems(name, listener);
    LightReader reader(in, problems);
    return reader.Read(count);
}
