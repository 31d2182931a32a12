// Number texts as the program reads and writes them, independent of the user's locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vq {

// A real in decimal notation: optional blanks, optional sign, digits with an optional
// "." and further digits, optional exponent (e/E, optional sign, digits), optional
// blanks. Anything else throws "'%s' は浮動小数点数ではありません", and so does a value
// beyond the largest double; one below the smallest reads as zero.
double StrToFloat(const std::string& text);
std::optional<double> TryStrToFloat(const std::string& text);

// A whole number: optional leading blanks, optional sign, decimal digits, within the
// 32-bit range, nothing after the digits (not even blanks). Anything else throws
// "'%s' は整数ではありません".
int StrToInt(const std::string& text);
std::optional<int> TryStrToInt(const std::string& text);

// An integer as the settings file reads it: "0x"/"0X" or "$" hexadecimal, otherwise
// decimal with optional sign; 32-bit. Hexadecimal up to FFFFFFFF is a bit pattern
// (0xFFFFFFFF reads as -1).
std::optional<int> TryParseProfileInt(const std::string& text);

// The general format: shortest text that reads back to the same double, at most 15
// significant digits, no trailing zeros, "." only when needed, exponent only for
// magnitudes below 0.00001 or with more than 15 integer digits (050.0 -> "50"). Exponents
// are written "1.5E20", "1E-6"; zero (also -0) is "0"; halfway cases round away from zero.
std::string FormatGeneral(double value);

// The table's fixed format: precision 8, four decimals (3999.87654 -> "3999.8765",
// 12345.678912 -> "12345.6790"), scientific when more than 8 integer digits
// ("1.2345679E8"). Halfway cases round away from zero; a value that rounds to zero is
// "0.0000" whatever its sign.
std::string FormatFixed8_4(double value);

// C's "%f" with "." whatever the locale.
std::string FormatPrintfF(double value);

}  // namespace vq
