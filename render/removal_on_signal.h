#pragma once

#include <string>

// A file that must not outlive an interrupted run. While it is registered, a
// SIGINT, SIGTERM or SIGHUP removes it and then ends the process by that signal,
// as the signal would have without it. A signal the process ignores (nohup) or
// handles itself is left alone.
class RemovalOnSignal {
  public:
    RemovalOnSignal() = default;
    ~RemovalOnSignal() { Cancel(); }

    RemovalOnSignal(const RemovalOnSignal&) = delete;
    RemovalOnSignal& operator=(const RemovalOnSignal&) = delete;

    // name within the open directory; false when too many files are registered.
    bool Register(int directory, const std::string& name);
    void Cancel();

  private:
    int Slot = -1;
};
