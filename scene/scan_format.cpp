/*
 * Walks a format and a text side by side, converting numbers and words into the caller's targets
 * in order. The loop compares literal characters itself and passes each directive to one
 * conversion step, which tells whether it stored a value and where the text goes on. The first
 * failure ends the walk with the count so far.
 */
#include "scene/scan_format.h"

#include <cassert>

#include "scene/scan_number.h"

namespace {

size_t SkipWhiteSpace(std::string_view text, size_t at) {
    while (at < text.size() && IsCWhiteSpace(text[at])) ++at;
    return at;
}

// The outcome of one conversion: how far the text was read, or a failure.
struct ConversionStep {
    bool Stored = false;
    bool OutOfRange = false;
    size_t End = 0;
};

// A failed conversion leaves its target untouched; length then stays 0, and the caller does not
// use End.
ConversionStep Convert(std::string_view text, size_t at, const ScanTarget& target) {
    at = SkipWhiteSpace(text, at);
    const std::string_view rest = text.substr(at);
    ConversionStep step;
    size_t length = 0;
    if (auto* integer = std::get_if<int32_t*>(&target)) {
        step.Stored = ScanInteger(rest, **integer, length);
    } else if (auto* number = std::get_if<double*>(&target)) {
        const NumberScan scan = ScanDecimal(rest, **number, length);
        step.Stored = scan == NumberScan::Read;
        step.OutOfRange = scan == NumberScan::OutOfRange;
    } else {
        while (length < rest.size() && !IsCWhiteSpace(rest[length])) ++length;
        step.Stored = length > 0;
        if (step.Stored) *std::get<std::string*>(target) = std::string(rest.substr(0, length));
    }
    step.End = at + length;
    return step;
}

// The length of the conversion directive at the start of format: "%i", "%lf" or "%s".
size_t DirectiveLength(std::string_view format) {
    return format.substr(0, 3) == "%lf" ? 3 : 2;
}

}  // namespace

ScanOutcome ScanFormat(std::string_view text, std::string_view format,
                       std::initializer_list<ScanTarget> targets) {
    ScanOutcome outcome;
    const ScanTarget* target = targets.begin();
    size_t at = 0;
    for (size_t f = 0; f < format.size();) {
        if (IsCWhiteSpace(format[f])) {
            at = SkipWhiteSpace(text, at);
            ++f;
        } else if (format[f] == '%') {
            assert(target != targets.end() && "a conversion without a target");
            const ConversionStep step = Convert(text, at, *target++);
            // Set before the break, so that a failing conversion still tells why it stopped the
            // scan.
            outcome.OutOfRange = step.OutOfRange;
            if (!step.Stored) break;
            ++outcome.Stored;
            at = step.End;
            f += DirectiveLength(format.substr(f));
        } else {
            // A mismatch keeps the count: "stred = (1 2 3" lacks the ")" and still ends with 3
            // stored.
            if (at >= text.size() || text[at] != format[f]) break;
            ++at;
            ++f;
        }
    }
    return outcome;
}
