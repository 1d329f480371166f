#include "scene/scan_number.h"

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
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

// The digits of a checked decimal, leading zeros aside, and the power of ten
// they are scaled by; false where there are more than fit in 19 digits or
// the exponent is far beyond any fast case.
bool DecimalParts(std::string_view text, uint64_t& mantissa, int& exponent) {
    constexpr int kMaxDigits = 19;
    constexpr int kExponentCap = 100000;
    size_t at = text[0] == '+' || text[0] == '-' ? 1 : 0;
    mantissa = 0;
    exponent = 0;
    int significant = 0;
    bool fraction = false;
    for (; at < text.size() && text[at] != 'e' && text[at] != 'E'; ++at) {
        if (text[at] == '.') {
            fraction = true;
            continue;
        }
        if (fraction) --exponent;
        if (mantissa == 0 && text[at] == '0') continue;
        if (++significant > kMaxDigits) return false;
        mantissa = mantissa * 10 + uint64_t(text[at] - '0');
    }
    if (at == text.size()) return true;
    const bool negative = text[++at] == '-';
    if (text[at] == '+' || text[at] == '-') ++at;
    int power = 0;
    for (; at < text.size(); ++at) power = std::min(power * 10 + (text[at] - '0'), kExponentCap);
    exponent += negative ? -power : power;
    return true;
}

// Where the digits fit 2^53 and the power of ten is at most 10^22, both are
// doubles exactly, and the one correctly rounded product or quotient is the
// correctly rounded value strtod gives; false where that does not hold.
bool FastDecimal(std::string_view text, double& value) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr int kMaxPower = 22;
    uint64_t mantissa = 0;
    int exponent = 0;
    if (!DecimalParts(text, mantissa, exponent) || mantissa > (uint64_t(1) << 53)) return false;
    double magnitude = double(mantissa);
    if (mantissa != 0) {
        if (exponent < -kMaxPower || exponent > kMaxPower) return false;
        magnitude = exponent < 0 ? magnitude / kPowers[-exponent] : magnitude * kPowers[exponent];
    }
    value = text[0] == '-' ? -magnitude : magnitude;
    return true;
}

}  // namespace

bool IsCWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

NumberScan ScanDecimal(std::string_view text, double& value, size_t& length) {
    const size_t numberLength = DecimalLength(text);
    if (numberLength == 0) return NumberScan::NotANumber;
    if (FastDecimal(text.substr(0, numberLength), value)) {
        length = numberLength;
        return NumberScan::Read;
    }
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
