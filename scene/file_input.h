#pragma once

#include <streambuf>
#include <string>

// Which files a scene reader opens by name.
enum class SceneFileKinds {
    Any,          // pipes and devices too: process substitution is a real use
    RegularOnly,  // anything else reads as missing, so that opening never blocks
};

// A scene file opened by name and read through a buffer of its own. When it
// cannot be opened or read, Failure() says why, as "cannot open: <reason>" or
// "cannot read: <reason>" with the system's text for the error.
class FileInput : public std::streambuf {
  public:
    FileInput(const std::string& name, SceneFileKinds kinds);
    ~FileInput() override;
    FileInput(const FileInput&) = delete;
    FileInput& operator=(const FileInput&) = delete;

    bool IsOpen() const { return Descriptor >= 0; }
    const std::string& Failure() const { return Problem; }

  protected:
    int_type underflow() override;

  private:
    void Open(const std::string& name, SceneFileKinds kinds);
    void Refuse(std::string problem);

    int Descriptor = -1;
    std::string Problem;
    char Buffer[1 << 16];
};
