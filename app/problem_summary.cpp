#include "app/problem_summary.h"

std::string SummarizeProblems(const std::vector<SceneFileProblem>& problems) {
    if (problems.empty()) return "";
    const std::string count = std::to_string(problems.size());
    const char* noun = problems.size() == 1 ? " problem)" : " problems)";
    return DescribeProblem(problems.front()) + " (" + count + noun;
}
