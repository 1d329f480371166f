/*
 * Opens a scene file by name, runs the matching stream reader over it and gives back its table, or
 * an empty one where the file fails. Objects and lights share one template, which is handed the
 * stream reader as a function pointer. Problems reach the listener as they are found, so some may
 * have been told before a failure drops the table.
 */
#include "scene/readers.h"

#include <istream>

#include "scene/display_text.h"
#include "scene/out_of_memory.h"

namespace {

template <typename Table>
using StreamReader = Table (*)(std::istream&, const std::string&, int32_t&, const ProblemListener&);

void ReportUnreadable(const std::string& name, const std::string& failure,
                      const ProblemListener& listener) {
    SceneFileProblem problem{name, 0, failure};
    problem.FileUnreadable = true;
    if (listener) listener(problem);
}

// The readers translate CR LF themselves, as a text-mode stream would. A file
// that fails part-way reads as missing, like one that cannot be opened.
template <typename Table>
Table ReadFile(const std::string& name, int32_t& count, const ProblemListener& listener,
               SceneFileKinds kinds, StreamReader<Table> readStream) {
    count = 0;
    FileInput input(name, kinds);
    if (!input.IsOpen()) {
        ReportUnreadable(name, input.Failure(), listener);
        return {};
    }
    std::istream in(&input);
    // Kept apart from count, which stays 0 if the read fails or throws.
    int32_t read = 0;
    Table table = MakeOrTellOutOfMemory("reading " + name,
                                        [&] { return readStream(in, name, read, listener); });
    // Asked after the reading, since a failure part-way can look like the end of the file to the
    // readers.
    if (!input.Failure().empty()) {
        ReportUnreadable(name, input.Failure(), listener);
        return {};
    }
    count = read;
    return table;
}

}  // namespace

std::string DescribeProblem(const SceneFileProblem& problem) {
    std::string where = problem.FileName;
    if (problem.Line > 0) where += ":" + std::to_string(problem.Line);
    // Escaped as a whole, since the message can quote bytes of the file, such as an unknown type
    // word.
    return EscapedForDisplay(where + ": " + problem.Message);
}

ObjectTable ReadObjects(const std::string& name, int32_t& count, const ProblemListener& listener,
                        SceneFileKinds kinds) {
    // The parameter's type picks the stream overload of ReadObjects here, not this function.
    return ReadFile<ObjectTable>(name, count, listener, kinds, &ReadObjects);
}

LightTable ReadLights(const std::string& name, int32_t& count, const ProblemListener& listener,
                      SceneFileKinds kinds) {
    return ReadFile<LightTable>(name, count, listener, kinds, &ReadLights);
}
