#pragma once

#include <string>
#include <vector>

#include "scene/readers.h"

// The first problem and how many there were, e.g.
// "objekt.gra: cannot open the file (1 problem)"; "" when there were none.
std::string SummarizeProblems(const std::vector<SceneFileProblem>& problems);
