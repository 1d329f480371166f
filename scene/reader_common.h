#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "scene/line_reader.h"
#include "scene/readers.h"

// Hands problems to the optional listener with the file's name.
class ProblemReporter {
  public:
    ProblemReporter(const std::string& fileName, const ProblemListener& listener)
        : FileName(fileName), Listener(listener) {}

    void Report(int32_t line, std::string message) const;

  private:
    const std::string& FileName;
    const ProblemListener& Listener;
};

// Inline, so that a key given as a literal is compared as the few characters it is.
inline bool StartsWith(std::string_view text, std::string_view key) {
    return text.substr(0, key.size()) == key;
}

// Reads the first line of a file and the declared number of entries from it
// with "%i". No line, no integer or a negative number declares none.
int32_t ReadDeclaredCount(LineReader& lines, const ProblemReporter& problems);

// Reports the problems of a piece that the reading itself passes over: a line
// read in several pieces, a line that lone CRs do not split, and a key that
// white space before it hides.
void ReportLayout(const LineReader& lines, std::initializer_list<std::string_view> keys,
                  const ProblemReporter& problems);

// Reports a key line whose numbers did not all parse; key is the line's key.
void ReportNumbers(const LineReader& lines, std::string_view key, int stored, int expected,
                   bool outOfRange, const ProblemReporter& problems);

// Reports the entries the end of the file left missing.
void ReportMissingEntries(int32_t read, int32_t declared, const LineReader& lines,
                          const ProblemReporter& problems);
