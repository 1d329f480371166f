#include "scene/readers.h"

#include <fstream>

namespace {

// Binary mode: the readers translate CR LF themselves, as a text-mode stream would.
template <typename Table, typename ReadStream>
Table ReadFile(const std::string& name, int32_t& count, const ProblemListener& listener,
               ReadStream readStream) {
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        count = 0;
        return {};
    }
    return readStream(in, name, count, listener);
}

}  // namespace

ObjectTable ReadObjects(const std::string& name, int32_t& count, const ProblemListener& listener) {
    return ReadFile<ObjectTable>(name, count, listener,
                                 [](std::istream& in, const std::string& n, int32_t& c,
                                    const ProblemListener& l) { return ReadObjects(in, n, c, l); });
}

LightTable ReadLights(const std::string& name, int32_t& count, const ProblemListener& listener) {
    return ReadFile<LightTable>(name, count, listener,
                                [](std::istream& in, const std::string& n, int32_t& c,
                                   const ProblemListener& l) { return ReadLights(in, n, c, l); });
}
