// Writes a generated scene: generate_scene COUNT SEED DIRECTORY writes
// DIRECTORY/objekt.gra and DIRECTORY/svetlo.sve.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench_scenes.h"

namespace {

// A stream that fails to open or write stays failed, so the one test after the flush covers every
// step. Missing directories are not created.
bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: generate_scene COUNT SEED DIRECTORY\n");
        return 2;
    }
    const GeneratedScene scene =
        GenerateScene(int32_t(std::atoi(argv[1])), uint32_t(std::strtoul(argv[2], nullptr, 10)));
    const std::string directory = argv[3];
    // The light file is tried only after the object file succeeded; if it then fails, the new
    // object file remains. Exit status 1 means a failed write, 2 a wrong argument count.
    if (!WriteFile(directory + "/objekt.gra", scene.ObjectFile) ||
        !WriteFile(directory + "/svetlo.sve", scene.LightFile)) {
        std::fprintf(stderr, "generate_scene: cannot write to %s\n", directory.c_str());
        return 1;
    }
    return 0;
}
