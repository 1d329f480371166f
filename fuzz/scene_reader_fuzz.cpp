// Reads arbitrary bytes as a scene file: an even first byte makes the rest an
// object file, an odd one a light file (the seeds begin with '0' and '1'); its
// second bit leaves the problems without a listener.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "objects/sphere.h"
#include "scene/readers.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void CheckProblem(const SceneFileProblem& problem) {
    Check(problem.Line >= 0);
    Check(!problem.Message.empty());
    // Whatever the bytes, no control character reaches the terminal.
    for (const char c : DescribeProblem(problem)) Check(uint8_t(c) >= 0x20 && c != 0x7F);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool lights = (data[0] & 1) != 0;
    const ProblemListener listener = (data[0] & 2) != 0 ? ProblemListener() : CheckProblem;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    int32_t count = -1;
    if (lights) {
        const LightTable table = ReadLights(in, "svetlo.sve", count, listener);
        Check(count == int32_t(table.size()));
    } else {
        const ObjectTable table = ReadObjects(in, "objekt.gra", count, listener);
        Check(count == int32_t(table.size()));
        for (const auto& object : table) Check(object != nullptr);
    }
    Check(count >= 0 && size_t(count) <= size);  // the table holds only what the bytes contain
    return 0;
}
