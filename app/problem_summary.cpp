/*
 * Add copies only the first problem and merely counts the later ones; Text formats on each call.
 */
#include "app/problem_summary.h"

void ProblemSummary::Add(const SceneFileProblem& problem) {
    if (!First) First = problem;
    ++Count;
}

std::string ProblemSummary::Text() const {
    if (!First) return "";
    const char* noun = Count == 1 ? " problem)" : " problems)";
    return DescribeProblem(*First) + " (" + std::to_string(Count) + noun;
}
