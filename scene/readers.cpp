#include "scene/readers.h"

#include <fstream>

namespace {

template <typename Table>
using StreamReader = Table (*)(std::istream&, const std::string&, int32_t&, const ProblemListener&);

// Binary mode: the readers translate CR LF themselves, as a text-mode stream would.
template <typename Table>
Table ReadFile(const std::string& name, int32_t& count, const ProblemListener& listener,
               StreamReader<Table> readStream) {
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        // Silent by design in the window's reading, yet the most common reason
        // for a grey picture: tell whoever listens.
        if (listener) listener(SceneFileProblem{name, 0, "cannot open the file"});
        count = 0;
        return {};
    }
    return readStream(in, name, count, listener);
}

}  // namespace

std::string DescribeProblem(const SceneFileProblem& problem) {
    std::string where = problem.FileName;
    if (problem.Line > 0) where += ":" + std::to_string(problem.Line);
    return where + ": " + problem.Message;
}

ObjectTable ReadObjects(const std::string& name, int32_t& count, const ProblemListener& listener) {
    return ReadFile<ObjectTable>(name, count, listener, &ReadObjects);
}

LightTable ReadLights(const std::string& name, int32_t& count, const ProblemListener& listener) {
    return ReadFile<LightTable>(name, count, listener, &ReadLights);
}
