#include "scene/readers.h"

#include <fstream>

// Placeholder until the readers land.
ObjectTable ReadObjects(std::istream&, const std::string&, int32_t& count,
                        const ProblemListener&) {
    count = 0;
    return {};
}

ObjectTable ReadObjects(const std::string& name, int32_t& count, const ProblemListener& listener) {
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        count = 0;
        return {};
    }
    return ReadObjects(in, name, count, listener);
}

LightTable ReadLights(std::istream&, const std::string&, int32_t& count, const ProblemListener&) {
    count = 0;
    return {};
}

LightTable ReadLights(const std::string& name, int32_t& count, const ProblemListener& listener) {
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        count = 0;
        return {};
    }
    return ReadLights(in, name, count, listener);
}
