#include "render/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "render/descriptor_write.h"
#include "render/link_target.h"

namespace {

constexpr int kCreateAttempts = 100;   // names already taken by other writers
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as for any new file
constexpr mode_t kPrivateMode = 0600;  // until an existing file's own bits are set
constexpr mode_t kPermissionBits = 0777;

// Fixed and short, so it fits wherever the target's own name does.
std::string NewTemporaryName() {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device device;
    std::string name = ".raytracing-";
    for (int i = 0; i < 8; ++i) name += kDigits[device() % 36];
    return name + ".tmp";
}

}  // namespace

AtomicFile::AtomicFile(std::string path) : Path(std::move(path)) {
    if (const int error = FollowLinks(Path, Target); error != 0) {
        Target = Path;
        Fail("cannot follow the link", error);
    }
    OpenDirectory();
    struct stat existing {};
    bool exists = false;
    CheckExistingTarget(existing, exists);
    CreateTemporary(exists ? kPrivateMode : kNewFileMode);
    if (exists) TakeOverAccess(existing);
}

AtomicFile::~AtomicFile() {
    Discard();
    if (Directory >= 0) close(Directory);
}

void AtomicFile::OpenDirectory() {
    const std::filesystem::path target(Target);
    Name = target.filename().string();
    std::filesystem::path directory = target.parent_path();
    if (directory.empty()) directory = ".";
    Directory = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory we may enter and write but not list still takes the file.
    if (Directory < 0 && errno == EACCES) {
        Directory = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (Directory < 0) Fail("cannot create a file beside it", errno);
}

void AtomicFile::CheckExistingTarget(struct stat& existing, bool& exists) {
    if (Name.empty()) Fail("", EISDIR);  // "dir/"
    if (fstatat(Directory, Name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return;
        Fail("", errno);
    }
    exists = true;
    if (S_ISDIR(existing.st_mode)) Fail("", EISDIR);
    if (!S_ISREG(existing.st_mode)) Fail("not a regular file", 0);
    if (faccessat(Directory, Name.c_str(), W_OK, AT_EACCESS) != 0) Fail("", errno);
}

void AtomicFile::CreateTemporary(int mode) {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const std::string candidate = NewTemporaryName();
        // Registered first, so that no moment passes with the file there and unguarded.
        if (!Removal.Register(Directory, candidate)) Fail("too many files being written", 0);
        Descriptor = openat(Directory, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            mode_t(mode));
        if (Descriptor >= 0) {
            TemporaryName = candidate;
            return;
        }
        const int error = errno;
        Removal.Cancel();  // the name is another writer's, or nothing was made
        if (error != EEXIST) Fail("cannot create a file beside it", error);
    }
    Fail("cannot create a file beside it", EEXIST);
}

// The owner and group first: a change of owner may clear mode bits.
void AtomicFile::TakeOverAccess(const struct stat& existing) {
    if (fchown(Descriptor, existing.st_uid, existing.st_gid) != 0) {
        [[maybe_unused]] const int ignored = fchown(Descriptor, uid_t(-1), existing.st_gid);
    }
    if (fchmod(Descriptor, existing.st_mode & kPermissionBits) != 0) {
        Fail("cannot keep its permissions", errno);
    }
}

// Removes the temporary file, if this writer still has one.
void AtomicFile::Discard() {
    if (Descriptor >= 0) close(Descriptor);
    Descriptor = -1;
    if (!TemporaryName.empty()) unlinkat(Directory, TemporaryName.c_str(), 0);
    TemporaryName.clear();
    Removal.Cancel();
}

// Leaves nothing open: a throw from the constructor runs no destructor.
void AtomicFile::Fail(const std::string& what, int error) {
    Discard();
    if (Directory >= 0) close(Directory);
    Directory = -1;
    std::string message = "cannot write '" + Path + "'";
    if (Target != Path) message += " (a link to '" + Target + "')";
    if (!what.empty()) message += ": " + what;
    if (error != 0) message += std::string(": ") + std::strerror(error);
    throw ImageWriteError(message);
}

void AtomicFile::Write(const uint8_t* data, size_t size) {
    if (const int error = WriteAll(Descriptor, data, size); error != 0) {
        Fail("write failed", error);
    }
}

void AtomicFile::Commit() {
    if (fsync(Descriptor) != 0) Fail("flush to disk failed", errno);
    const int closed = close(Descriptor);
    Descriptor = -1;
    if (closed != 0) Fail("close failed", errno);
    if (renameat(Directory, TemporaryName.c_str(), Directory, Name.c_str()) != 0) {
        Fail("rename failed", errno);
    }
    // Only now: a signal before the rename still finds the temporary file to remove.
    TemporaryName.clear();
    Removal.Cancel();
    fsync(Directory);  // the rename is durable only once the directory entry is on disk
}
