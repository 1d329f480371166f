#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

// Where one conversion of a format stores its value: "%i", "%lf" or "%s".
using ScanTarget = std::variant<int32_t*, double*, std::string*>;

struct ScanOutcome {
    int Stored = 0;           // conversions stored, in format order
    bool OutOfRange = false;  // the reading stopped at a number beyond the range of a double
};

// Matches text against a scanf-style format: a blank in the format matches any
// amount of white space, none included; "%i", "%lf" and "%s" skip white space
// and read their item; any other character must come next in the text. The
// reading stops at the first mismatch; the targets of the conversions before it
// hold their new values, the others are left as they were.
ScanOutcome ScanFormat(std::string_view text, std::string_view format,
                       std::initializer_list<ScanTarget> targets);
