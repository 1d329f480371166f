#pragma once

#include <string>

#include "render/byte_sink.h"

// A file written whole or not at all: the bytes go to a temporary file in the
// same directory, which Commit flushes to disk and renames over the target.
// Until then an existing target is untouched; without a Commit the temporary
// file is removed. Failures throw ImageWriteError.
class AtomicFile : public ByteSink {
public:
    explicit AtomicFile(std::string path);
    ~AtomicFile() override;

    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void Write(const uint8_t* data, size_t size) override;
    void Commit();

private:
    [[noreturn]] void Fail(const std::string& what, int error);
    void Discard();

    std::string Path;
    std::string TemporaryPath;
    int Descriptor = -1;
};
