#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

// Where an encoder puts its bytes, in order.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual void Write(const uint8_t* data, size_t size) = 0;
};

// Where a whole picture goes: nothing of it counts until Commit.
class PictureOutput : public ByteSink {
  public:
    virtual void Commit() = 0;
};

class VectorSink : public ByteSink {
  public:
    void Write(const uint8_t* data, size_t size) override {
        Bytes.insert(Bytes.end(), data, data + size);
    }
    std::vector<uint8_t> Bytes;
};

// The one error of writing a picture out: the message names the file and the cause.
class ImageWriteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
