/*
 * Redraws a percentage bar only when the whole percent changes, and wipes it at the end;
 * ShownPercent, -1 while nothing is drawn, links the two.
 */
#include "render/progress_bar.h"

#include <string>

namespace {

constexpr int32_t kBarWidth = 40;

}  // namespace

void ProgressBar::Show(int32_t done, int32_t total) {
    const int32_t percent = total > 0 ? int32_t(int64_t(done) * 100 / total) : 100;
    if (percent == ShownPercent) return;  // a terminal need not hear the same thing twice
    ShownPercent = percent;
    const int32_t filled = percent * kBarWidth / 100;
    Out << "\r[" << std::string(size_t(filled), '#') << std::string(size_t(kBarWidth - filled), ' ')
        << "] " << percent << "%" << std::flush;
}

void ProgressBar::Finish() {
    if (ShownPercent < 0) return;
    // The longest line, at 100%, takes 1 + 40 + 2 + 4 = 47 columns.
    constexpr size_t kLineLength = kBarWidth + 8;
    Out << "\r" << std::string(kLineLength, ' ') << "\r" << std::flush;
    ShownPercent = -1;
}
