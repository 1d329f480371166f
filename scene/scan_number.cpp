#include "scene/scan_number.h"

#include <locale.h>

#include <algorithm>
#include <array>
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

// A decimal at the start of text as one pass over it finds it: its length
// (0 if there is none), its sign, and its digits, leading zeros aside, with the
// power of ten they are scaled by. Fits is false where there are more digits
// than 19, which a uint64_t holds; the exponent's digits are capped far beyond
// any fast case.
struct DecimalText {
    size_t Length = 0;
    bool Negative = false;
    bool Fits = true;
    uint64_t Mantissa = 0;
    int Exponent = 0;
};

// The end of the digits from at; value is followed by them as a number,
// which wraps where there are more than 19.
size_t TakeDigits(std::string_view text, size_t at, uint64_t& value) {
    for (; at < text.size() && IsDigit(text[at]); ++at)
        value = value * 10 + uint64_t(text[at] - '0');
    return at;
}

size_t LeadingZeros(std::string_view text, size_t from, size_t to) {
    size_t at = from;
    while (at < to && text[at] == '0') ++at;
    return at - from;
}

// An optional exponent at text[at]: the marker, an optional sign and at least
// one digit; where they are there, returns the position after them.
size_t ScanExponent(std::string_view text, size_t at, DecimalText& number) {
    constexpr int kExponentCap = 100000;
    if (at >= text.size() || (text[at] != 'e' && text[at] != 'E')) return at;
    size_t digit = at + 1;
    const bool negative = digit < text.size() && text[digit] == '-';
    if (digit < text.size() && (text[digit] == '+' || text[digit] == '-')) ++digit;
    int power = 0;
    const size_t first = digit;
    for (; digit < text.size() && IsDigit(text[digit]); ++digit)
        power = std::min(power * 10 + (text[digit] - '0'), kExponentCap);
    if (digit == first) return at;
    number.Exponent += negative ? -power : power;
    return digit;
}

DecimalText ScanDecimalText(std::string_view text) {
    constexpr size_t kMaxDigits = 19;
    DecimalText number;
    size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        number.Negative = text[at++] == '-';
    uint64_t digits = 0;
    const size_t wholeStart = at, wholeEnd = TakeDigits(text, at, digits);
    size_t fractionStart = wholeEnd, fractionEnd = wholeEnd;
    if (wholeEnd < text.size() && text[wholeEnd] == '.') {
        fractionStart = wholeEnd + 1;
        fractionEnd = TakeDigits(text, fractionStart, digits);
    }
    const size_t wholeDigits = wholeEnd - wholeStart, fractionDigits = fractionEnd - fractionStart;
    if (wholeDigits == 0 && fractionDigits == 0) return DecimalText{};
    // Leading zeros, in the whole part and on into the fraction, are no digits
    // of the mantissa; they only matter where the digits are too many without them.
    size_t significant = wholeDigits + fractionDigits;
    if (significant > kMaxDigits) {
        size_t zeros = LeadingZeros(text, wholeStart, wholeEnd);
        if (zeros == wholeDigits) zeros += LeadingZeros(text, fractionStart, fractionEnd);
        significant -= zeros;
    }
    // Leading zeros add nothing to the digits' value, so where the others fit it holds them.
    number.Fits = significant <= kMaxDigits;
    if (number.Fits) number.Mantissa = digits;
    number.Exponent = -int(fractionDigits);
    number.Length = ScanExponent(text, fractionEnd, number);
    return number;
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

// Where the digits fit 2^53 and the power of ten is at most 10^22, both are
// doubles exactly, and the one correctly rounded product or quotient is the
// correctly rounded value strtod gives; false where that does not hold.
bool FastDecimal(const DecimalText& number, double& value) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr int kMaxPower = 22;
    const uint64_t mantissa = number.Mantissa;
    const int exponent = number.Exponent;
    if (!number.Fits || mantissa > (uint64_t(1) << 53)) return false;
    double magnitude = double(mantissa);
    if (mantissa != 0) {
        if (exponent < -kMaxPower || exponent > kMaxPower) return false;
        magnitude = exponent < 0 ? magnitude / kPowers[-exponent] : magnitude * kPowers[exponent];
    }
    value = number.Negative ? -magnitude : magnitude;
    return true;
}

}  // namespace

bool IsCWhiteSpace(char c) {
    // One look in a table of every byte: the readers ask for each character.
    static constexpr auto kWhiteSpace = [] {
        std::array<bool, 256> table{};
        for (const char blank : {' ', '\t', '\n', '\v', '\f', '\r'}) table[uint8_t(blank)] = true;
        return table;
    }();
    return kWhiteSpace[uint8_t(c)];
}

NumberScan ScanDecimal(std::string_view text, double& value, size_t& length) {
    const DecimalText number = ScanDecimalText(text);
    const size_t numberLength = number.Length;
    if (numberLength == 0) return NumberScan::NotANumber;
    if (FastDecimal(number, value)) {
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
