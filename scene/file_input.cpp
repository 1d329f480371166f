#include "scene/file_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr char kNotRegular[] = "cannot open: not a regular file";

std::string CannotOpen(int error) {
    return std::string("cannot open: ") + std::strerror(error);
}

}  // namespace

FileInput::FileInput(const std::string& name, SceneFileKinds kinds) {
    setg(Buffer, Buffer, Buffer);
    Open(name, kinds);
}

FileInput::~FileInput() {
    if (Descriptor >= 0) ::close(Descriptor);
}

void FileInput::Open(const std::string& name, SceneFileKinds kinds) {
    const bool regularOnly = kinds == SceneFileKinds::RegularOnly;
    struct stat status {};
    // Opening a FIFO without a writer would wait for one: look before opening.
    if (regularOnly && ::stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        return Refuse(S_ISDIR(status.st_mode) ? CannotOpen(EISDIR) : kNotRegular);
    }
    // Non-blocking, so that a file swapped for a FIFO meanwhile cannot block either.
    const int flags = O_RDONLY | O_CLOEXEC | (regularOnly ? O_NONBLOCK : 0);
    do {
        Descriptor = ::open(name.c_str(), flags);
    } while (Descriptor < 0 && errno == EINTR);
    if (Descriptor < 0) return Refuse(CannotOpen(errno));
    if (::fstat(Descriptor, &status) != 0) return Refuse(CannotOpen(errno));
    if (S_ISDIR(status.st_mode)) return Refuse(CannotOpen(EISDIR));
    if (regularOnly && !S_ISREG(status.st_mode)) return Refuse(kNotRegular);
    // A file that fails at its first read reports only that, not what its
    // missing text would have given.
    underflow();
}

void FileInput::Refuse(std::string problem) {
    if (Descriptor >= 0) ::close(Descriptor);
    Descriptor = -1;
    Problem = std::move(problem);
}

FileInput::int_type FileInput::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (Descriptor < 0) return traits_type::eof();
    ssize_t got = 0;
    do {
        got = ::read(Descriptor, Buffer, sizeof Buffer);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        Refuse(std::string("cannot read: ") + std::strerror(errno));
        return traits_type::eof();
    }
    setg(Buffer, Buffer, Buffer + got);
    return got == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
}
