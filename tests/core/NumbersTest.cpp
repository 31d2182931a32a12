/*
 * Checks the program's text-to-number and number-to-text conversions. Float and int parsing is
 * strict, with Try forms returning an empty optional and plain forms throwing std::runtime_error
 * with a message quoting the text. A profile integer also reads 0x and $ hexadecimal. Three output
 * formats are tested: up to fifteen significant digits, eight digits with four decimals, and
 * printf's %f. Each group pairs a table of named cases with a seeded random sweep against strtod
 * or snprintf, whose output is rebuilt into the expected layout by hand. The last test switches to
 * a decimal-comma locale to show that none of these conversions follow it.
 */
#include "common/Messages.h"
#include "common/Numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

namespace {

using vq::FormatFixed8_4;
using vq::FormatGeneral;
using vq::FormatPrintfF;
using vq::StrToFloat;
using vq::StrToInt;
using vq::TryParseProfileInt;
using vq::TryStrToFloat;
using vq::TryStrToInt;

// %a prints the exact binary value in hexadecimal, so equal strings mean identical doubles, down
// to the last bit and the sign of zero.
std::string bitsOf(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%a", v);
    return buffer;
}

// ---------------------------------------------------------------- StrToFloat

struct FloatCase {
    const char* name;
    const char* text;
    double value;
};

// Underflow is accepted as a zero that keeps its sign, while overflow is refused in the next test.
// Exponents may carry any number of leading zeros. Digits far right of the point must combine with
// a large exponent: 1e-21 times 1e300 gives 1e279. A long mantissa must round to the nearest
// double.
TEST(StrToFloat, AcceptsDecimalNotation) {
    const FloatCase cases[] = {
        {"integer", "50", 50.0},
        {"fraction", "0.1", 0.1},
        {"negative", "-12.5", -12.5},
        {"plus sign", "+3", 3.0},
        {"point first", ".5", 0.5},
        {"point last", "5.", 5.0},
        {"signed point first", "-.25", -0.25},
        {"leading zeros", "050.0", 50.0},
        {"exponent", "1e3", 1000.0},
        {"upper exponent with sign", "1.5E+2", 150.0},
        {"negative exponent", "25e-1", 2.5},
        {"point then exponent", "1.e2", 100.0},
        {"blanks around", "  4000 \t", 4000.0},
        {"negative zero", "-0", -0.0},
        {"long mantissa", "3.14159265358979323846264338327950288", 3.141592653589793},
        {"many digits before the point", "100000000000000000000000", 1e23},
        {"denormal", "4.9406564584124654e-324", 4.9406564584124654e-324},
        {"largest", "1.7976931348623157e308", 1.7976931348623157e308},
        {"underflow reads as zero", "1e-400", 0.0},
        {"negative underflow", "-1e-99999999999999999999", -0.0},
        {"leading zeros in exponent", "1e0000000000000000000000001", 10.0},
        {"small digits big exponent", "0.000000000000000000001e300", 1e279},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto value = TryStrToFloat(c.text);
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(bitsOf(*value), bitsOf(c.value)) << c.text;
        EXPECT_EQ(std::signbit(*value), std::signbit(c.value)) << c.text;
        EXPECT_EQ(bitsOf(StrToFloat(c.text)), bitsOf(c.value));
    }
}

// Refused texts include hex, infinities and NaN, a comma, a full-width digit, a lone sign or
// point, an exponent without digits, inner blanks and trailing letters. Overflow is refused too:
// the last text lies just past the point where rounding reaches infinity. The message wraps the
// text in single quotes before fixed wording.
TEST(StrToFloat, RejectsEverythingElse) {
    const char* const texts[] = {
        "",     " ",   "abc",  "1,5",  "0x10", "inf", "-inf", "nan",  "INF",     "1e",
        "1e+",  "e5",  ".",    "-.",   ".e1",  "--1", "+-1",  "- 1",  "1 000",   "1.2.3",
        "1e5.", "12a", "1d3",  "1E 3", "１",   "+",   "1e400", "-1e309", "2e308",
        "1.7976931348623159e308",
    };
    for (const char* text : texts) {
        EXPECT_FALSE(TryStrToFloat(text).has_value()) << "'" << text << "'";
        try {
            StrToFloat(text);
            ADD_FAILURE() << "no exception for '" << text << "'";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "'" + std::string(text) + "' は浮動小数点数ではありません");
        }
    }
}

// The quoted text is not trimmed: its blanks and comma appear as typed. This also ties the wording
// checked above to kNotAFloat.
TEST(StrToFloat, MessageKeepsTheTextAsTyped) {
    try {
        StrToFloat(" 1,5 ");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), vq::msg::Format(vq::msg::kNotAFloat, " 1,5 "));
    }
}

// The C library's strtod under the "C" locale rounds correctly; on texts of our own
// syntax both must give the same double.
TEST(StrToFloat, MatchesTheCLibraryOnRandomTexts) {
    // strtod follows LC_NUMERIC, so it is only a reference under "C". The fixed seed makes each
    // run draw the same 20000 texts.
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    std::mt19937_64 random(12345);
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        if (random() % 3 == 0) text += (random() % 2) ? "-" : "+";
        int before = static_cast<int>(random() % 20);
        int after = static_cast<int>(random() % 20);
        // A sign with no digits on either side is not a number, so at least one digit is forced.
        if (before == 0 && after == 0) before = 1;
        for (int k = 0; k < before; ++k) text += static_cast<char>('0' + random() % 10);
        // With no decimals, the point is still added half the time, producing forms such as "5.".
        if (after > 0 || random() % 2) text += '.';
        for (int k = 0; k < after; ++k) text += static_cast<char>('0' + random() % 10);
        if (random() % 2) {
            text += (random() % 2) ? 'e' : 'E';
            if (random() % 2) text += (random() % 2) ? "-" : "+";
            // Up to 19 digits before the point and exponents up to 329 reach both overflow and
            // underflow: 19 digits with e329 is about 1e347.
            text += std::to_string(random() % 330);
        }
        double expected = std::strtod(text.c_str(), nullptr);
        auto value = TryStrToFloat(text);
        // strtod overflows to infinity there, and such texts must be refused, matching the rule
        // above.
        if (std::isinf(expected)) {
            EXPECT_FALSE(value.has_value()) << text;
        } else {
            ASSERT_TRUE(value.has_value()) << text;
            EXPECT_EQ(bitsOf(*value), bitsOf(expected)) << text;
        }
    }
}

// ---------------------------------------------------------------- StrToInt

TEST(StrToInt, AcceptsWholeNumbersOnly) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<int> value;
    };
    // Blanks are allowed before the number but not after it. The range is exactly that of a 32-bit
    // int. The smallest value is written -2147483647 - 1 because the literal 2147483648 does not
    // fit an int.
    const Case cases[] = {
        {"plain", "2000", 2000},
        {"negative", "-5", -5},
        {"plus", "+7", 7},
        {"leading blanks", "  12", 12},
        {"leading zeros", "007", 7},
        {"largest", "2147483647", 2147483647},
        {"smallest", "-2147483648", -2147483647 - 1},
        {"one too large", "2147483648", std::nullopt},
        {"one too small", "-2147483649", std::nullopt},
        {"far too large", "99999999999999999999999", std::nullopt},
        {"decimal point", "2000.0", std::nullopt},
        {"fraction", "1999.5", std::nullopt},
        {"empty", "", std::nullopt},
        {"blank", " ", std::nullopt},
        {"sign alone", "-", std::nullopt},
        {"trailing letter", "12a", std::nullopt},
        {"trailing blank", "12 ", std::nullopt},
        {"hexadecimal", "0x10", std::nullopt},
        {"dollar hexadecimal", "$10", std::nullopt},
        {"exponent", "1e3", std::nullopt},
        {"blank after sign", "- 5", std::nullopt},
        {"two signs", "--5", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TryStrToInt(c.text), c.value) << c.text;
        if (c.value) {
            EXPECT_EQ(StrToInt(c.text), *c.value);
        } else {
            try {
                StrToInt(c.text);
                ADD_FAILURE() << "no exception for '" << c.text << "'";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "'" + std::string(c.text) + "' は整数ではありません");
            }
        }
    }
}

// Hexadecimal is read as a 32-bit pattern, so "0xFFFFFFFF" gives -1 and "$80000000" the smallest
// int. A decimal must fit an int itself, so 4294967295 is refused. Leading zeros beyond eight hex
// digits are allowed, but a ninth significant digit is not, and a sign before or inside hex is
// refused.
TEST(ParseProfileInt, DecimalAndBothHexadecimalForms) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<int> value;
    };
    const Case cases[] = {
        {"0x colour", "0x0000FF", 255},
        {"0X upper", "0XFF", 255},
        {"lower digits", "0xff00", 0xFF00},
        {"dollar", "$FF", 255},
        {"white", "$FFFFFF", 16777215},
        {"decimal", "255", 255},
        {"negative decimal", "-5", -5},
        {"decimal zero", "0", 0},
        {"hex zero", "0x0", 0},
        {"32-bit pattern", "0xFFFFFFFF", -1},
        {"top bit", "$80000000", -2147483647 - 1},
        {"leading zeros past eight digits", "0x000000000FF", 255},
        {"more than 32 bits", "0x100000000", std::nullopt},
        {"letters", "abc", std::nullopt},
        {"empty", "", std::nullopt},
        {"0x alone", "0x", std::nullopt},
        {"dollar alone", "$", std::nullopt},
        {"not a hex digit", "0xFG", std::nullopt},
        {"sign inside", "0x-5", std::nullopt},
        {"signed hex", "-$FF", std::nullopt},
        {"decimal with point", "1.0", std::nullopt},
        {"too large decimal", "4294967295", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TryParseProfileInt(c.text), c.value) << c.text;
    }
}

// ---------------------------------------------------------------- FormatGeneral

struct FormatCase {
    const char* name;
    double value;
    const char* text;
};

// Trailing zeros are dropped, and -0.0 writes as "0". Plain notation is used for first-digit
// exponents from -5 to 14, and otherwise an upper-case E without plus sign or padding. For
// example, 999999999999999.9 rounds to sixteen digits, carries, and becomes "1E15". The literal
// above 2^53 is stored as 9007199254740992, whose first fifteen digits give 9.00719925474099.
TEST(FormatGeneral, ShortestFormUpToFifteenDigits) {
    const FormatCase cases[] = {
        {"whole", 50.0, "50"},
        {"tenth", 0.1, "0.1"},
        {"negative", -12.5, "-12.5"},
        {"quarter past", 1234567.25, "1234567.25"},
        {"zero", 0.0, "0"},
        {"negative zero", -0.0, "0"},
        {"one", 1.0, "1"},
        {"sum error hidden", 0.1 + 0.2, "0.3"},
        {"third", 1.0 / 3.0, "0.333333333333333"},
        {"two thirds rounds up", 2.0 / 3.0, "0.666666666666667"},
        {"fifteen integer digits", 123456789012345.0, "123456789012345"},
        {"fifteen nines", 999999999999999.0, "999999999999999"},
        {"sixteen integer digits", 1e15, "1E15"},
        {"rounds up to sixteen digits", 999999999999999.9, "1E15"},
        {"large", 1.5e20, "1.5E20"},
        {"huge", 1.7976931348623157e308, "1.79769313486232E308"},
        {"smallest plain", 0.00001, "0.00001"},
        {"plain with digits", 0.000012345, "0.000012345"},
        {"rounds up to smallest plain", 0.0000099999999999999999, "0.00001"},
        {"below smallest plain", 0.000001, "1E-6"},
        {"just below", 0.0000099999, "9.9999E-6"},
        {"negative small", -2.5e-7, "-2.5E-7"},
        {"tiny", 1e-300, "1E-300"},
        {"denormal", 4.9406564584124654e-324, "4.94065645841247E-324"},
        {"wavenumber", 4000.0, "4000"},
        {"many decimals", 0.123456789012345678, "0.123456789012346"},
        {"point in the middle", 98765.4321, "98765.4321"},
        {"carry through nines", 0.99999999999999994, "1"},
        {"integer above 2^53", 9007199254740993.0, "9.00719925474099E15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatGeneral(c.value), c.text);
    }
}

// A decimal of at most 15 significant digits reads as a double that writes back as the
// same decimal in its canonical form, built here straight from the digits.
TEST(FormatGeneral, WritesBackAnyFifteenDigitDecimal) {
    // A double carries fifteen significant decimal digits faithfully, so parsing and formatting
    // are checked together here through StrToFloat.
    std::mt19937_64 random(777);
    for (int i = 0; i < 20000; ++i) {
        int count = 1 + static_cast<int>(random() % 15);
        std::string digits;
        digits += static_cast<char>('1' + random() % 9);
        for (int k = 1; k < count; ++k) digits += static_cast<char>('0' + random() % 10);
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
        // Trailing zeros were stripped just above, so digits is already in the canonical form the
        // formatter should print.
        int exponent = static_cast<int>(random() % 60) - 30;  // of the first digit
        bool negative = random() % 2;

        std::string text = digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(exponent);
        if (negative) text = "-" + text;
        std::string expected = negative ? "-" : "";
        int size = static_cast<int>(digits.size());
        // Digits "25" at exponent -3 give "0.0025". Digits "12" at exponent 4 pad to "12000".
        // Digits "12345" at exponent 1 give "12.345".
        if (exponent < -5 || exponent >= 15) {
            expected += digits.substr(0, 1);
            if (size > 1) expected += "." + digits.substr(1);
            expected += "E" + std::to_string(exponent);
        } else if (exponent < 0) {
            expected += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        } else if (exponent + 1 >= size) {
            expected += digits + std::string(static_cast<std::size_t>(exponent + 1 - size), '0');
        } else {
            expected += digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
                        digits.substr(static_cast<std::size_t>(exponent + 1));
        }
        EXPECT_EQ(FormatGeneral(StrToFloat(text)), expected) << text;
    }
}

// A double that lies exactly halfway between two fifteen-digit decimals (2^-22 =
// 2.384185791015625E-7) rounds away from zero, where printf would round to even.
TEST(FormatGeneral, ExactTiesRoundAwayFromZero) {
    // The odd-last-digit case rounds the same under either rule. The other three tell
    // away-from-zero from round-to-even.
    const FormatCase cases[] = {
        {"power of two", std::ldexp(1.0, -22), "2.38418579101563E-7"},
        {"negative power of two", -std::ldexp(1.0, -22), "-2.38418579101563E-7"},
        {"integer tie", 1000000000000005.0, "1.00000000000001E15"},
        {"integer tie, odd last digit", 1000000000000015.0, "1.00000000000002E15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatGeneral(c.value), c.text);
    }
}

// Any double against the C library's "%.14e": the same fifteen digits, composed by hand.
// Exact ties are left to the test above, since printf rounds them to even.
TEST(FormatGeneral, MatchesTheCLibraryOnRandomDoubles) {
    // Odd iterations draw raw bit patterns, which yield any finite nonzero double, including
    // denormals. Even iterations draw a mantissa in [1, 2) scaled by 2^-60 to 2^59, near the
    // switch between plain and E notation.
    std::mt19937_64 random(4242);
    int compared = 0;
    for (int i = 0; i < 20000; ++i) {
        double value;
        if (i % 2) {
            do {
                std::uint64_t bits = random();
                std::memcpy(&value, &bits, sizeof value);
            } while (!std::isfinite(value) || value == 0.0);
        } else {
            double mantissa = 1.0 + static_cast<double>(random() >> 11) * 0x1p-53;
            value = std::ldexp(mantissa, static_cast<int>(random() % 120) - 60);
            if (random() % 2) value = -value;
        }

        char buffer[1200];
        // 1100 decimals hold the exact decimal expansion of any double, so a tie can be recognised
        // without rounding.
        std::snprintf(buffer, sizeof buffer, "%.1100e", value);
        std::string exact = buffer;
        auto exactE = exact.find('e');
        // The fifteenth decimal after the point is the sixteenth significant digit, and beyond
        // runs from there to the exponent. A 5 followed only by zeros is an exact tie: 2^-22 gives
        // 2.38418579101562|5000..., which is skipped.
        std::string beyond = exact.substr(exact.find('.') + 15, exactE - exact.find('.') - 15);
        if (beyond.find_first_not_of('0', 1) == std::string::npos && beyond[0] == '5') continue;
        ++compared;

        // %.14e yields fifteen significant digits rounded to nearest. They are regrouped with the
        // same layout rules as the test above.
        std::snprintf(buffer, sizeof buffer, "%.14e", value);
        std::string s = buffer;
        bool negative = s[0] == '-';
        if (negative) s.erase(0, 1);
        auto e = s.find('e');
        int exponent = std::atoi(s.c_str() + e + 1);
        std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
        std::string expected = negative ? "-" : "";
        int size = static_cast<int>(digits.size());
        if (exponent < -5 || exponent >= 15) {
            expected += digits.substr(0, 1);
            if (size > 1) expected += "." + digits.substr(1);
            expected += "E" + std::to_string(exponent);
        } else if (exponent < 0) {
            expected += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        } else if (exponent + 1 >= size) {
            expected += digits + std::string(static_cast<std::size_t>(exponent + 1 - size), '0');
        } else {
            expected += digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
                        digits.substr(static_cast<std::size_t>(exponent + 1));
        }
        EXPECT_EQ(FormatGeneral(value), expected) << bitsOf(value);
    }
    // Ties are rare among random doubles, so nearly all draws must be compared and the skip cannot
    // swallow the sweep.
    EXPECT_GT(compared, 19000);
}

// ---------------------------------------------------------------- FormatFixed8_4

TEST(FormatFixed8_4, EightDigitsFourDecimals) {
    // Four decimals are kept until the integer part pushes the total past eight significant
    // digits. 12345.678912 keeps 12345.679 and pads to "12345.6790". 99999999.6 rounds to nine
    // digits and turns to "1E8". Negative values rounding to zero lose their sign. 1.03125 is
    // 33/32 exactly, so it is a true tie and goes to 1.0313.
    const FormatCase cases[] = {
        {"four decimals bind", 3999.87654, "3999.8765"},
        {"eight digits bind", 12345.678912, "12345.6790"},
        {"half", 0.5, "0.5000"},
        {"negative", -12.5, "-12.5000"},
        {"negative half", -0.5, "-0.5000"},
        {"rounds to zero", 0.00004, "0.0000"},
        {"negative rounds to zero", -0.00004, "0.0000"},
        {"zero", 0.0, "0.0000"},
        {"negative zero", -0.0, "0.0000"},
        {"rounds up to last decimal", 0.00005, "0.0001"},
        {"just under half a unit", 0.0000499999, "0.0000"},
        {"far below a unit", 1e-9, "0.0000"},
        {"exact tie goes away from zero", 1.03125, "1.0313"},
        {"negative exact tie", -1.03125, "-1.0313"},
        {"stored below the tie", 1234.56785, "1234.5678"},
        {"carry into a new digit", 9.99996, "10.0000"},
        {"eight integer digits", 99999999.4, "99999999.0000"},
        {"eight digits round the units", 12345678.95, "12345679.0000"},
        {"rounds to nine digits", 99999999.6, "1E8"},
        {"nine integer digits", 123456789.5, "1.2345679E8"},
        {"negative scientific", -123456789.0, "-1.2345679E8"},
        {"large", 3e20, "3E20"},
        {"whole", 4000.0, "4000.0000"},
        {"many digits", 1.23456789, "1.2346"},
        {"wavenumber", 1234.5678901, "1234.5679"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatFixed8_4(c.value), c.text);
    }
}

// Below 10^4 the four decimals always bind, so the C library's "%.4f" is the reference
// (exact ties aside, which random doubles do not hit, and without its "-0.0000").
// From 10^4 to 10^8 eight significant digits bind: "%.7e" gives them.
TEST(FormatFixed8_4, MatchesTheCLibraryOnRandomValues) {
    std::mt19937_64 random(99);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 20000; ++i) {
        // Magnitudes spread evenly in logarithm from 1e-6 to 1e8, with random sign.
        double value = std::pow(10.0, unit(random) * 14.0 - 6.0) * ((random() % 2) ? -1 : 1);
        char buffer[128];
        std::string expected;
        if (std::fabs(value) < 1e4) {
            std::snprintf(buffer, sizeof buffer, "%.4f", value);
            expected = buffer;
            if (expected == "-0.0000") expected = "0.0000";
        } else {
            std::snprintf(buffer, sizeof buffer, "%.7e", value);
            std::string s = buffer;
            bool negative = s[0] == '-';
            if (negative) s.erase(0, 1);
            auto e = s.find('e');
            int exponent = std::atoi(s.c_str() + e + 1);
            std::string digits = s.substr(0, 1) + s.substr(2, e - 2);  // eight digits
            // Rounding to eight digits can reach 1e8, as 99999999.96 does, which switches to E
            // notation.
            if (exponent >= 8) {
                while (digits.back() == '0') digits.pop_back();
                expected = digits.substr(0, 1) + (digits.size() > 1 ? "." + digits.substr(1) : "") +
                           "E" + std::to_string(exponent);
            } else {
                // Padding with zeros lets the four decimals be cut out: 1.2345678e4 gives "12345"
                // then ".6780".
                digits += std::string(12, '0');
                expected = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
                           digits.substr(static_cast<std::size_t>(exponent + 1), 4);
            }
            if (negative) expected = "-" + expected;
        }
        EXPECT_EQ(FormatFixed8_4(value), expected) << bitsOf(value);
    }
}

// ---------------------------------------------------------------- FormatPrintfF

TEST(FormatPrintfF, SixDecimals) {
    // Unlike FormatFixed8_4, a tiny negative keeps its sign as "-0.000000", and large values print
    // every integer digit.
    const FormatCase cases[] = {
        {"table value", 3999.87654, "3999.876540"},
        {"negative half", -0.5, "-0.500000"},
        {"zero", 0.0, "0.000000"},
        {"large", 1e20, "100000000000000000000.000000"},
        {"rounds up", 0.0000015, "0.000002"},
        {"stored below the tie", 0.0000005, "0.000000"},
        {"tiny negative", -1e-9, "-0.000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatPrintfF(c.value), c.text);
    }
}

TEST(FormatPrintfF, MatchesTheCLibraryOnRandomDoubles) {
    std::mt19937_64 random(2024);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 20000; ++i) {
        double value = std::pow(10.0, unit(random) * 30.0 - 10.0) * ((random() % 2) ? -1 : 1);
        // Every fourth value is an odd number of 128ths, which the binary holds exactly
        // and which ends in 5 at the seventh decimal: a true tie for "%f".
        if (i % 4 == 0) value = (std::floor(value * 64.0) * 2.0 + 1.0) / 128.0;
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, "%f", value);
        EXPECT_EQ(FormatPrintfF(value), buffer) << bitsOf(value);
    }
}

// Under a locale with a decimal comma the texts still use ".".
TEST(Numbers, IgnoreTheLocale) {
    const char* const commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    // The name is copied into a std::string because a later setlocale call may overwrite the text
    // it returned.
    std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* chosen = nullptr;
    for (const char* name : commaLocales) {
        if (std::setlocale(LC_ALL, name)) {
            chosen = name;
            break;
        }
    }
    // setlocale returns null for a locale that is not installed, leaving chosen null after all
    // four attempts fail.
    if (!chosen) {
        // build.sh generates de_DE.UTF-8, so CI lacking it is a broken setup; a developer's
        // own machine may simply not have run build.sh, which is no fault of the program.
        const char* ci = std::getenv("CI");
        // CI counts as set when the variable is present, non-empty and not "false".
        if (ci != nullptr && *ci != '\0' && std::strcmp(ci, "false") != 0)
            FAIL() << "no locale with a decimal comma is installed (./build.sh deps makes one)";
        GTEST_SKIP() << "no locale with a decimal comma is installed (./build.sh deps makes one)";
    }
    EXPECT_EQ(FormatPrintfF(-12.5), "-12.500000");
    EXPECT_EQ(FormatGeneral(0.25), "0.25");
    EXPECT_EQ(FormatFixed8_4(0.25), "0.2500");
    // Under a comma locale, strtod would read these differently. These conversions must accept
    // "1.5" and refuse "1,5".
    EXPECT_EQ(TryStrToFloat("1.5"), 1.5);
    EXPECT_FALSE(TryStrToFloat("1,5").has_value());
    std::setlocale(LC_ALL, previous.c_str());
}

}  // namespace
