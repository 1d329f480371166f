#pragma once

#include <cstdint>
#include <string_view>

// The number conversions of the scene files, independent of the process
// locale: a decimal point is always '.', never the user's decimal comma.

// The white space of the C locale: blank, \t, \n, \v, \f and \r.
bool IsCWhiteSpace(char c);

enum class NumberScan { Read, NotANumber, OutOfRange };

// Reads a decimal floating-point number at the start of text: an optional
// sign, digits with an optional fraction (at least one mantissa digit) and an
// optional exponent. "inf", "nan" and hexadecimal forms are not numbers; an
// exponent marker without digits ends the number before it. The value is the
// correctly rounded double; beyond the range of a double nothing is read.
// On Read, length holds the characters taken.
NumberScan ScanDecimal(std::string_view text, double& value, size_t& length);

// Reads an integer at the start of text as "%i" does: an optional sign, then
// hexadecimal after 0x or 0X, octal after a leading 0, otherwise decimal.
// A magnitude beyond the signed 32-bit range saturates.
bool ScanInteger(std::string_view text, int32_t& value, size_t& length);
