#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>

#include "scene/file_input.h"
#include "scene/scene_tables.h"

// A problem a person would want to hear of in a hand-written scene file.
struct SceneFileProblem {
    std::string FileName;
    int32_t Line = 0;  // 1-based line number in the file; 0 for the file as a whole
    std::string Message;
    // The file could not be opened or read, and reads as missing.
    bool FileUnreadable = false;
};

// "<file>:<line>: <message>", or "<file>: <message>" for the file as a whole,
// with every byte a terminal could take for a command shown as an escape.
std::string DescribeProblem(const SceneFileProblem& problem);

// Optional listener; the readers never throw and never stop for a problem.
using ProblemListener = std::function<void(const SceneFileProblem&)>;

// Reads the object file; count receives the number of entries in the table.
// A file that cannot be opened or read, or that kinds refuses, gives an empty
// table and a count of 0, and its problem is reported. Running out of memory
// throws OutOfMemory.
ObjectTable ReadObjects(const std::string& name, int32_t& count,
                        const ProblemListener& listener = {},
                        SceneFileKinds kinds = SceneFileKinds::Any);
ObjectTable ReadObjects(std::istream& in, const std::string& name, int32_t& count,
                        const ProblemListener& listener = {});

// Reads the light file, likewise.
LightTable ReadLights(const std::string& name, int32_t& count, const ProblemListener& listener = {},
                      SceneFileKinds kinds = SceneFileKinds::Any);
LightTable ReadLights(std::istream& in, const std::string& name, int32_t& count,
                      const ProblemListener& listener = {});
