#include "scene/scan_number.h"

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

size_t CountDigits(std::string_view text, size_t from) {
    size_t at = from;
    while (at < text.size() && IsDigit(text[at])) ++at;
    return at - from;
}

// The length of the longest decimal number at the start of text, 0 if none.
size_t DecimalLength(std::string_view text) {
    size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const size_t whole = CountDigits(text, at);
    at += whole;
    size_t fraction = 0;
    if (at < text.size() && text[at] == '.') {
        fraction = CountDigits(text, at + 1);
        if (whole > 0 || fraction > 0) at += 1 + fraction;
    }
    if (whole == 0 && fraction == 0) return 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        size_t exponent = at + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) {
            ++exponent;
        }
        const size_t digits = CountDigits(text, exponent);
        if (digits > 0) at = exponent + digits;
    }
    return at;
}

// Created once and never freed: the conversion must not follow setlocale.
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

int DigitValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

}  // namespace

bool IsCWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

NumberScan ScanDecimal(std::string_view text, double& value, size_t& length) {
    const size_t numberLength = DecimalLength(text);
    if (numberLength == 0) return NumberScan::NotANumber;
    // Only the checked digit text reaches strtod, so none of its other forms can.
    const std::string digits(text.substr(0, numberLength));
    errno = 0;
    const double converted = strtod_l(digits.c_str(), nullptr, CLocale());
    if (errno == ERANGE && std::isinf(converted)) return NumberScan::OutOfRange;
    value = converted;
    length = numberLength;
    return NumberScan::Read;
}

bool ScanInteger(std::string_view text, int32_t& value, size_t& length) {
    size_t at = 0;
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    int base = 10;
    if (at < text.size() && text[at] == '0') {
        base = 8;
        const bool hexPrefix = at + 1 < text.size() && (text[at + 1] == 'x' || text[at + 1] == 'X');
        if (hexPrefix && at + 2 < text.size() && DigitValue(text[at + 2]) < 16) {
            base = 16;
            at += 2;
        }
    }
    constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
    int64_t magnitude = 0;
    const size_t first = at;
    for (; at < text.size() && DigitValue(text[at]) < base; ++at) {
        magnitude = std::min(magnitude * base + DigitValue(text[at]), kLimit + 1);
    }
    if (at == first) return false;
    const int64_t signedValue = negative ? -magnitude : std::min(magnitude, kLimit);
    value = int32_t(std::max<int64_t>(signedValue, std::numeric_limits<int32_t>::min()));
    length = at;
    return true;
}
