#include "render/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

constexpr int kCreateAttempts = 100;  // names already taken by other writers
constexpr mode_t kFileMode = 0666;    // narrowed by the umask, as for any new file

std::string TemporaryName(const std::string& path, int attempt) {
    static std::atomic<unsigned> serial{0};
    const std::filesystem::path target(path);
    const std::string name = "." + target.filename().string() + "." +
                             std::to_string(getpid()) + "." + std::to_string(serial++) + "." +
                             std::to_string(attempt) + ".tmp";
    return (target.parent_path() / name).string();
}

// The rename is durable only once the directory entry is on disk too.
void SyncDirectoryOf(const std::string& path) {
    std::filesystem::path directory = std::filesystem::path(path).parent_path();
    if (directory.empty()) directory = ".";
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

AtomicFile::AtomicFile(std::string path) : Path(std::move(path)) {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const std::string candidate = TemporaryName(Path, attempt);
        Descriptor = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
        if (Descriptor >= 0) {
            TemporaryPath = candidate;
            return;
        }
        if (errno != EEXIST) break;
    }
    Fail("cannot create a file beside it", errno);
}

AtomicFile::~AtomicFile() { Discard(); }

// Removes the temporary file, if this writer still has one.
void AtomicFile::Discard() {
    if (Descriptor >= 0) close(Descriptor);
    Descriptor = -1;
    if (!TemporaryPath.empty()) unlink(TemporaryPath.c_str());
    TemporaryPath.clear();
}

void AtomicFile::Fail(const std::string& what, int error) {
    Discard();
    throw ImageWriteError("cannot write '" + Path + "': " + what + ": " + std::strerror(error));
}

void AtomicFile::Write(const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(Descriptor, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            Fail("write failed", errno);
        }
        data += written;
        size -= size_t(written);
    }
}

void AtomicFile::Commit() {
    if (fsync(Descriptor) != 0) Fail("flush to disk failed", errno);
    const int closed = close(Descriptor);
    Descriptor = -1;
    if (closed != 0) Fail("close failed", errno);
    if (rename(TemporaryPath.c_str(), Path.c_str()) != 0) Fail("rename failed", errno);
    TemporaryPath.clear();
    SyncDirectoryOf(Path);
}
