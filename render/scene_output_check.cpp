/*
 * Compares OUTPUT with the object file, then the light file, and words the message for the first
 * match.
 */
#include "render/scene_output_check.h"

#include <sys/stat.h>

namespace {

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {
    }, second{};
    // A path that stat cannot resolve, such as an output not yet created, matches nothing.
    if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
    // Inode numbers are unique only within one device, so both must agree.
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

std::string SceneFileAsOutput(const RenderOptions& options) {
    if (options.Output == kStandardOutputName) return "";
    const std::pair<const std::string&, const char*> sceneFiles[] = {{options.ObjectFile, "object"},
                                                                     {options.LightFile, "light"}};
    for (const auto& [file, kind] : sceneFiles) {
        if (SameFile(options.Output, file)) {
            return "OUTPUT '" + options.Output + "' is the " + kind + " file '" + file +
                   "'; it would be overwritten";
        }
    }
    return "";
}
