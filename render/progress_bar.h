#pragma once

#include <cstdint>
#include <ostream>

// A one-line bar for a terminal, redrawn in place with a carriage return.
class ProgressBar {
  public:
    explicit ProgressBar(std::ostream& out) : Out(out) {}
    ~ProgressBar() { Finish(); }

    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void Show(int32_t done, int32_t total);
    // Clears the line again, so what follows starts on a clean line.
    void Finish();

  private:
    std::ostream& Out;
    int32_t ShownPercent = -1;
};
