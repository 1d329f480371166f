/*
 * Builds the scenes on the first call and keeps them in function-local statics, so the table
 * pointers in the returned cases stay valid until the program ends.
 */
#include "bench_cases.h"

#include "bench_scenes.h"

const std::vector<BenchCase>& BenchCases() {
    static const SceneTables example = ExampleScene();
    static const GeneratedScene spheres60 = GenerateScene(60, BenchSceneSeed(60));
    static const GeneratedScene spheres1000 = GenerateScene(1000, BenchSceneSeed(1000));
    static const std::vector<BenchCase> cases = {
        {"example", &example},
        {BenchSceneDirectory(60), &spheres60.Tables},
        {BenchSceneDirectory(1000), &spheres1000.Tables},
    };
    return cases;
}
