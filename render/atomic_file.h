#pragma once

#include <string>

#include "render/byte_sink.h"
#include "render/removal_on_signal.h"

// A file written whole or not at all, as a careful editor writes it. A
// symbolic link is written through to its target and stays a link; an existing
// target keeps its permission bits (and, where allowed, its owner and group),
// and one the user may not write, or that is no regular file, is refused. The
// bytes go to a temporary file with a short name beside the target, which
// Commit flushes to disk and renames over it. Until then the target is
// untouched; without a Commit, or on SIGINT, SIGTERM or SIGHUP, the temporary
// file is removed. Failures throw ImageWriteError naming the file and the cause.
class AtomicFile : public PictureOutput {
  public:
    explicit AtomicFile(std::string path);
    ~AtomicFile() override;

    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void Write(const uint8_t* data, size_t size) override;
    void Commit() override;

  private:
    void OpenDirectory();
    void CheckExistingTarget(struct stat& existing, bool& exists);
    void CreateTemporary(int mode);
    void TakeOverAccess(const struct stat& existing);
    [[noreturn]] void Fail(const std::string& what, int error);
    void Discard();

    std::string Path;    // as given, for messages
    std::string Target;  // after following links
    std::string Name;    // the target's name in Directory
    int Directory = -1;
    std::string TemporaryName;  // in Directory
    int Descriptor = -1;
    RemovalOnSignal Removal;
};
