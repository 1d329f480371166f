/*
 * Holds what the scene file readers share: the reading of the declared count and the wording of
 * the problems passed to the listener. The report functions look at the line source's current
 * piece without changing it, so they must run before the next piece is read. Reporting a problem
 * alters no value that was read.
 */
#include "scene/reader_common.h"

#include "scene/scan_format.h"
#include "scene/scan_number.h"

void ProblemReporter::Report(int32_t line, std::string message) const {
    // An empty std::function would throw when called, so without a listener the problem is
    // dropped.
    if (Listener) Listener(SceneFileProblem{FileName, line, std::move(message)});
}

int32_t ReadDeclaredCount(LineReader& lines, const ProblemReporter& problems) {
    if (!lines.Next()) {
        problems.Report(0, "the file is empty: no entries are read");
        return 0;
    }
    ReportLayout(lines, {}, problems);
    int32_t count = 0;
    // "%i" takes a leading 0 for octal, and what follows the number is ignored: "010 x" declares 8
    // entries.
    if (ScanFormat(lines.Text(), "%i", {&count}).Stored != 1) {
        problems.Report(lines.Line(), "the first line gives no count: no entries are read");
        return 0;
    }
    return count < 0 ? 0 : count;
}

void ReportLayout(const LineReader& lines, std::initializer_list<std::string_view> keys,
                  const ProblemReporter& problems) {
    // The later pieces of a long line would repeat its report.
    if (!lines.StartsLine()) return;
    // Tested first, because a file that ends its lines with CR alone can be one long line that is
    // cut as well.
    if (lines.HoldsLoneCr()) {
        problems.Report(lines.Line(), "the file uses CR line ends; lines are split at LF");
    } else if (lines.CutsLine()) {
        problems.Report(lines.Line(), "the line is longer than " +
                                          std::to_string(LineReader::kPieceLength - 1) +
                                          " characters and is read in pieces of " +
                                          std::to_string(LineReader::kPieceLength));
    }
    const std::string_view text = lines.Text();
    size_t indent = 0;
    while (indent < text.size() && IsCWhiteSpace(text[indent])) ++indent;
    if (indent == 0) return;
    for (std::string_view key : keys) {
        if (!StartsWith(text.substr(indent), key)) continue;
        problems.Report(lines.Line(), "white space before the key \"" + std::string(key) +
                                          "\": the line is ignored");
        return;
    }
}

void ReportNumbers(const LineReader& lines, std::string_view key, int stored, int expected,
                   bool outOfRange, const ProblemReporter& problems) {
    if (stored == expected) return;
    std::string message = "\"" + std::string(key) + "\" line: " + std::to_string(stored) + " of " +
                          std::to_string(expected) + " numbers read";
    // The scan stops at such a number, so those after it count as not read too.
    if (outOfRange) message += " (a number is beyond the range of a double)";
    message += "; the others keep their previous values";
    problems.Report(lines.Line(), std::move(message));
}

void ReportMissingEntries(int32_t read, int32_t declared, const LineReader& lines,
                          const ProblemReporter& problems) {
    if (read >= declared) return;
    problems.Report(lines.Line(), "the file ends after " + std::to_string(read) + " of " +
                                      std::to_string(declared) + " declared entries");
}
