#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "scene/readers.h"

// The first scene-file problem of a pass and how many there were: all that
// the status line shows, so a file of millions of problems costs no memory.
class ProblemSummary {
  public:
    void Add(const SceneFileProblem& problem);

    // The first problem and the count, e.g. "objekt.gra: cannot open: No such
    // file or directory (1 problem)"; "" when there were none.
    std::string Text() const;

  private:
    std::optional<SceneFileProblem> First;
    uint64_t Count = 0;
};
