#include "render/link_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>

namespace {

constexpr int kMaxLinks = 40;  // as many as the kernel follows in one name

}  // namespace

int FollowLinks(const std::string& path, std::string& target) {
    std::filesystem::path current(path);
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat status {};
        // Not there (yet), or not a link: this is the name to write, and writing
        // it tells any other fault.
        if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            target = current.string();
            return 0;
        }
        char link[PATH_MAX];
        const ssize_t length = readlink(current.c_str(), link, sizeof link);
        if (length < 0) return errno;
        if (size_t(length) == sizeof link) return ENAMETOOLONG;
        const std::filesystem::path next(std::string(link, size_t(length)));
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return ELOOP;
}
