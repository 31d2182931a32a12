#include "Numbers.h"

#include "Messages.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace vq {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A finite double written out exactly: value = 0.d1 d2 d3 ... x 10^exponent, no
// leading or trailing zero digits; zero has no digits.
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

Decimal exactDecimal(double value) {
    Decimal d;
    d.negative = std::signbit(value);
    double magnitude = std::fabs(value);
    if (magnitude == 0.0) return d;
    // |value| = m * 2^(e - 53) with a 53-bit m, so 53 - e fraction digits hold it exactly.
    // Rounding from these exact digits (and never from an already rounded text) is what
    // keeps a value such as 1234.56785, stored just below the tie, from rounding up.
    int e = 0;
    std::frexp(magnitude, &e);
    int precision = 53 - e;
    if (precision < 0) precision = 0;
    // At most 309 integer digits, "." and 53 + 1074 fraction digits.
    char buffer[1600];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                std::chars_format::fixed, precision);
    if (result.ec != std::errc{}) throw std::logic_error("exactDecimal: buffer too small");
    std::string text(buffer, result.ptr);
    auto point = text.find('.');
    int integerDigits = static_cast<int>(point == std::string::npos ? text.size() : point);
    if (point != std::string::npos) text.erase(point, 1);
    std::size_t first = text.find_first_not_of('0');
    std::size_t last = text.find_last_not_of('0');
    d.digits = text.substr(first, last - first + 1);
    d.exponent = integerDigits - static_cast<int>(first);
    return d;
}

// Rounds to `keep` significant digits, half away from zero. The digits are exact, so a
// following digit of 5 or more means at least half a unit.
void roundTo(Decimal& d, int keep) {
    if (d.digits.empty() || keep >= static_cast<int>(d.digits.size())) return;
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
            d.digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++d.digits[static_cast<std::size_t>(i)];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        }
    }
    std::size_t last = d.digits.find_last_not_of('0');
    if (last == std::string::npos) {
        d.digits.clear();
    } else {
        d.digits.resize(last + 1);
    }
}

// One digit, the rest of the digits after a ".", "E", the exponent with a minus sign
// only when negative and no leading zeros: 1.5E20, 1E-6.
std::string scientific(const Decimal& d) {
    std::string text(1, d.digits[0]);
    if (d.digits.size() > 1) {
        text += '.';
        text.append(d.digits, 1);
    }
    text += 'E';
    text += std::to_string(d.exponent - 1);
    return text;
}

std::string nonFinite(double value) {
    if (std::isnan(value)) return "NAN";
    return value < 0 ? "-INF" : "INF";
}

}  // namespace

std::optional<double> TryStrToFloat(const std::string& text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && isBlank(*p)) ++p;
    while (end > p && isBlank(end[-1])) --end;

    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // from_chars takes no "+", so it sees the text from the first digit or ".".
    const char* number = p;
    const char* intBegin = p;
    while (p < end && isDigit(*p)) ++p;
    const char* intEnd = p;
    const char* fracBegin = p;
    const char* fracEnd = p;
    if (p < end && *p == '.') {
        fracBegin = ++p;
        while (p < end && isDigit(*p)) ++p;
        fracEnd = p;
    }
    if (intBegin == intEnd && fracBegin == fracEnd) return std::nullopt;
    long exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool expNegative = false;
        if (p < end && (*p == '+' || *p == '-')) {
            expNegative = *p == '-';
            ++p;
        }
        if (p == end || !isDigit(*p)) return std::nullopt;
        while (p < end && isDigit(*p)) {
            // Beyond a million the value is zero or overflows whatever the mantissa.
            if (exponent < 1000000) exponent = exponent * 10 + (*p - '0');
            ++p;
        }
        if (expNegative) exponent = -exponent;
    }
    if (p != end) return std::nullopt;

    double value = 0.0;
    auto result = std::from_chars(number, end, value, std::chars_format::general);
    if (result.ptr != end) return std::nullopt;
    if (result.ec == std::errc::result_out_of_range) {
        // Out of range means beyond the largest double or below the smallest: the place
        // of the first non-zero digit tells which. An overflow is not a number (it could
        // never be written back); an underflow reads as zero, as the x87 does.
        long lead = 0;
        const char* q = intBegin;
        while (q < intEnd && *q == '0') ++q;
        if (q < intEnd) {
            lead = intEnd - q;
        } else {
            q = fracBegin;
            while (q < fracEnd && *q == '0') ++q;
            lead = -(q - fracBegin);
        }
        if (lead + exponent > 0) return std::nullopt;
        value = 0.0;
    } else if (result.ec != std::errc{}) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

double StrToFloat(const std::string& text) {
    auto value = TryStrToFloat(text);
    if (!value) throw std::runtime_error(msg::Format(msg::kNotAFloat, text));
    return *value;
}

std::optional<int> TryStrToInt(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) return std::nullopt;
    // Trailing blanks are refused like any other stray character: a whole number is the
    // digits and nothing after them.
    long long magnitude = 0;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i])) return std::nullopt;
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > 2147483648LL) return std::nullopt;
    }
    long long value = negative ? -magnitude : magnitude;
    if (value > INT_MAX || value < INT_MIN) return std::nullopt;
    return static_cast<int>(value);
}

int StrToInt(const std::string& text) {
    auto value = TryStrToInt(text);
    if (!value) throw std::runtime_error(msg::Format(msg::kNotAnInteger, text));
    return *value;
}

std::optional<int> TryParseProfileInt(const std::string& text) {
    std::size_t start = 0;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        start = 2;
    } else if (!text.empty() && text[0] == '$') {
        start = 1;
    } else {
        return TryStrToInt(text);
    }
    if (start == text.size()) return std::nullopt;
    // Hexadecimal is a 32-bit pattern: FFFFFFFF reads as -1, so any value the program
    // wrote as a negative number survives being written by hand in hexadecimal.
    unsigned long long value = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        int digit = hexValue(text[i]);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
        if (value > 0xFFFFFFFFULL) return std::nullopt;
    }
    return static_cast<int>(static_cast<std::uint32_t>(value));
}

std::string FormatGeneral(double value) {
    if (!std::isfinite(value)) return nonFinite(value);
    Decimal d = exactDecimal(value);
    roundTo(d, 15);
    // Zero, negative zero included, is written "0": a minus sign on it would only puzzle.
    if (d.digits.empty()) return "0";
    std::string text = d.negative ? "-" : "";
    int scientificExponent = d.exponent - 1;
    // The test is on the rounded value, so 0.0000099999999999999999 (which rounds to
    // 0.00001) is written in plain notation like 0.00001 itself.
    if (scientificExponent < -5 || scientificExponent >= 15) return text + scientific(d);
    int size = static_cast<int>(d.digits.size());
    if (d.exponent <= 0) {
        text += "0.";
        text.append(static_cast<std::size_t>(-d.exponent), '0');
        text += d.digits;
    } else if (d.exponent >= size) {
        text += d.digits;
        text.append(static_cast<std::size_t>(d.exponent - size), '0');
    } else {
        text.append(d.digits, 0, static_cast<std::size_t>(d.exponent));
        text += '.';
        text.append(d.digits, static_cast<std::size_t>(d.exponent));
    }
    return text;
}

std::string FormatFixed8_4(double value) {
    if (!std::isfinite(value)) return nonFinite(value);
    Decimal d = exactDecimal(value);
    // Eight significant digits or four decimals, whichever keeps fewer.
    int keep = d.exponent + 4;
    if (keep > 8) keep = 8;
    roundTo(d, keep);
    // A value that rounds to zero shows as "0.0000" even when it was negative: the
    // table shows what the number is, and -0.0000 is not a different number.
    if (d.digits.empty()) return "0.0000";
    std::string text = d.negative ? "-" : "";
    if (d.exponent > 8) return text + scientific(d);
    auto digitAt = [&d](int index) {
        return index >= 0 && index < static_cast<int>(d.digits.size())
                   ? d.digits[static_cast<std::size_t>(index)]
                   : '0';
    };
    if (d.exponent <= 0) {
        text += '0';
    } else {
        for (int i = 0; i < d.exponent; ++i) text += digitAt(i);
    }
    text += '.';
    for (int i = 0; i < 4; ++i) text += digitAt(d.exponent + i);
    return text;
}

std::string FormatPrintfF(double value) {
    // to_chars never consults the locale and rounds the exact binary value to nearest,
    // ties to even, as the C library's printf does, so the text is what "%f" writes
    // under the "C" locale.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc{}) throw std::logic_error("FormatPrintfF: buffer too small");
    return std::string(buffer, result.ptr);
}

}  // namespace vq
