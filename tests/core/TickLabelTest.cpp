/*
 * Checks ParseTickLabel and ParseAxisScale table by table against the exact result expected for
 * each text. An accepted label must give the double nearest its decimal text, never a negative
 * zero, together with a power flag and the count of digits after the mantissa's point; a refused
 * text must give no value at all. The axis-scale table checks a multiplier and an offset together,
 * with nullopt for texts that are not a scale. The last test switches to a decimal-comma locale
 * and shows that neither parser changes its reading.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <optional>
#include <string>

#include "digitise/TickLabel.h"

namespace {

using vq::AxisScale;
using vq::ParseAxisScale;
using vq::ParseTickLabel;
using vq::TickValue;

// One accepted label. power is set only where the number is written as a bare power of ten:
// "10^3", "1e-3" and "1×10^6" set it, while "10", "10e3", "-1e3" and "2.5x10^4" do not. decimals
// counts digits after the point, so "0.50" gives 2 and "1.5e+4" gives 1.
struct LabelCase {
    const char* name;
    const char* text;
    double value;
    bool power;
    int decimals;
};

// Values compared exactly: each is the double nearest the decimal text, as a correctly
// rounded reading must give.
const LabelCase kAccepted[] = {
    {"zero", "0", 0, false, 0},
    {"ten is a number, not a power", "10", 10, false, 0},
    {"hyphen minus", "-5", -5, false, 0},
    {"plus", "+5", 5, false, 0},
    {"unicode minus", "\u22125", -5, false, 0},
    {"en dash", "\u20135", -5, false, 0},
    {"negative zero is zero", "-0", 0, false, 0},
    {"fraction", "0.5", 0.5, false, 1},
    {"point first", ".5", 0.5, false, 1},
    {"negative fraction", "-0.25", -0.25, false, 2},
    {"trailing zero counts", "0.50", 0.5, false, 2},
    {"tenth", "0.1", 0.1, false, 1},
    {"surrounding spaces", " \t 42 \u2009\n", 42, false, 0},
    {"comma thousands", "1,000", 1000, false, 0},
    {"space thousands", "1 000", 1000, false, 0},
    {"thin space thousands", "1\u2009000", 1000, false, 0},
    {"narrow no-break thousands", "1\u202F000", 1000, false, 0},
    {"no-break thousands", "1\u00A0000", 1000, false, 0},
    {"apostrophe thousands", "1'000", 1000, false, 0},
    {"typographic apostrophe", "1\u2019000", 1000, false, 0},
    {"three groups", "12,345,678", 12345678, false, 0},
    {"thousands and fraction", "-1,234.50", -1234.5, false, 2},
    {"caret", "10^3", 1000, true, 0},
    {"caret spaced", "10 ^ 3", 1000, true, 0},
    {"caret minus", "10^-3", 0.001, true, 0},
    {"caret unicode minus", "10^\u22123", 0.001, true, 0},
    {"caret en dash", "10^\u20132", 0.01, true, 0},
    {"superscripts", "10\u00B3", 1000, true, 0},
    {"superscript minus", "10\u207B\u00B3", 0.001, true, 0},
    {"superscript plus", "10\u207A\u00B2", 100, true, 0},
    {"superscript zero", "10\u2070", 1, true, 0},
    {"superscripts twelve", "10\u00B9\u00B2", 1e12, true, 0},
    {"e minus", "1e-3", 0.001, true, 0},
    {"capital e", "1E3", 1000, true, 0},
    {"e with mantissa", "1.5e+4", 15000, false, 1},
    {"e with ten", "10e3", 10000, false, 0},
    {"negative power", "-1e3", -1000, false, 0},
    {"x times", "2.5x10^4", 25000, false, 1},
    {"times sign", "2.5\u00D710^4", 25000, false, 1},
    {"capital x", "2.5X10^4", 25000, false, 1},
    {"times spaced", "2.5 \u00D7 10^4", 25000, false, 1},
    {"times superscripts", "3\u00D710\u207B\u2076", 3e-6, false, 0},
    {"one times ten", "1\u00D710^6", 1e6, true, 0},
    {"exponent leading zeros", "1e-0003", 0.001, true, 0},
    {"long zero with huge exponent", "0e99999999", 0, false, 0},
    {"smallest normal", "2.2250738585072014e-308", 2.2250738585072014e-308, false, 16},
    {"largest", "1.7976931348623157e308", 1.7976931348623157e308, false, 16},
    {"printf form", "1.0000000000000001e-05", 1.0000000000000001e-05, false, 16},
};

TEST(TickLabel, ReadsTheNumberAsWritten) {
    for (const LabelCase& c : kAccepted) {
        SCOPED_TRACE(c.name);
        const std::optional<TickValue> v = ParseTickLabel(c.text);
        ASSERT_TRUE(v.has_value()) << c.text;
        // Exact comparison: "0.1" must give the same double as the literal 0.1, and the 16-digit
        // cases test rounding at the smallest normal and the largest finite double.
        EXPECT_EQ(v->value, c.value);
        // "-0" and "0e99999999" must give plain zero, since a negative zero compares equal to zero
        // but keeps its sign bit.
        EXPECT_FALSE(std::signbit(v->value) && v->value == 0);
        EXPECT_EQ(v->power, c.power);
        EXPECT_EQ(v->decimals, c.decimals);
    }
}

struct RefusedCase {
    const char* name;
    std::string text;
};

// Grouping is strict: a first group of one to three digits not starting with zero, then groups of
// exactly three with one kind of separator, only before the point. So "1,5", "1,00" and "0,500"
// are refused rather than guessed at, and a grouped number takes no exponent. A caret needs the
// base 10 before it, and a superscript exponent must touch the 10.
TEST(TickLabel, RefusesWhatIsNotCleanlyOneNumber) {
    const RefusedCase cases[] = {
        {"empty", ""},
        {"only spaces", "  \u2009 "},
        {"letter O for zero", "1O"},
        {"letter l for one", "l0"},
        {"letter S for five", "S"},
        {"two points", "1.2.3"},
        {"point alone", "."},
        {"point last", "5."},
        {"sign alone", "-"},
        {"two signs", "--5"},
        {"sign after", "5-"},
        {"sign then space", "- 5"},
        {"decimal comma", "1,5"},
        {"two after comma", "1,00"},
        {"four after comma", "1,0000"},
        {"first group too long", "1234,567"},
        {"group starting with zero", "0,500"},
        {"separator last", "1,000,"},
        {"mixed separators", "1,000 000"},
        {"comma then space", "1, 000"},
        {"tab inside", "1\t000"},
        {"fraction grouped", "0.000 01"},
        {"e without exponent", "1e"},
        {"e without mantissa", "e5"},
        {"spaced e", "1 e3"},
        {"e with two signs", "1e+-3"},
        {"caret without exponent", "10^"},
        {"caret after other base", "2^3"},
        {"caret after hundred", "100^3"},
        {"superscript after other base", "2\u00B3"},
        {"superscript after space", "10 \u00B3"},
        {"mixed exponent digits", "10\u207B3"},
        {"times without power", "2.5\u00D710"},
        {"times alone", "\u00D710^3"},
        {"grouped power", "1,000e3"},
        {"overflow", "1e400"},
        {"overflow through caret", "10^309"},
        {"underflow", "1e-400"},
        {"nan", "nan"},
        {"inf", "inf"},
        {"hex", "0x10"},
        {"date", "2023-01"},
        {"range", "1-2"},
        {"percent", "50%"},
        {"unit", "5 cm"},
        {"parentheses", "(5)"},
        {"em dash", "\u20145"},
        {"embedded nul", std::string("1\0"
                                     "0",
                                     3)},
        {"lone continuation byte", "1\x80"},
        {"cut sequence", "1\xE2\x88"},
        {"overlong encoding of 0", "\xC0\xB0"},
        {"65 bytes", std::string(64, ' ') + "1"},
    };
    // The list also refuses an embedded nul, malformed and overlong UTF-8, and a 65-byte text even
    // though it holds only spaces and one digit.
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ParseTickLabel(c.text).has_value()) << c.text;
    }
    // 63 spaces and a digit make 64 bytes and are accepted, so the limit is 64 bytes counting
    // surrounding whitespace.
    EXPECT_TRUE(ParseTickLabel(std::string(63, ' ') + "1").has_value());
}

struct ScaleCase {
    const char* name;
    const char* text;
    std::optional<AxisScale> scale;
};

// A multiplier is written with a times sign or x before it, or as a bare power such as 1e6 or
// 10^6; an offset starts with a sign touching its digits; a multiplier may be followed by one
// offset, with spaces between. Plain numbers and a mantissa without times are labels, not scales,
// and the factor must be positive. Parentheses may wrap the whole with spaces outside, but no line
// end may fall inside.
TEST(TickLabel, AxisScaleIsAMultiplierOrAnOffset) {
    const ScaleCase cases[] = {
        {"times superscript", "\u00D710\u00B3", AxisScale{1000, 0}},
        {"x caret", "x10^3", AxisScale{1000, 0}},
        {"times negative caret", "\u00D710^-3", AxisScale{0.001, 0}},
        {"x spaced", "x 10^3", AxisScale{1000, 0}},
        {"times plain number", "\u00D71000", AxisScale{1000, 0}},
        {"e power", "1e6", AxisScale{1e6, 0}},
        {"e negative power", "1e-3", AxisScale{0.001, 0}},
        {"caret power", "10^6", AxisScale{1e6, 0}},
        {"in parentheses", " (\u00D710\u00B3) ", AxisScale{1000, 0}},
        {"offset with e", "+1.5e3", AxisScale{1, 1500}},
        {"offset", "+500", AxisScale{1, 500}},
        {"negative offset", "\u2212500", AxisScale{1, -500}},
        {"multiplier and offset", "1e6+1.5e3", AxisScale{1e6, 1500}},
        {"multiplier and offset spaced", "\u00D710\u2076 \u22122", AxisScale{1e6, -2}},
        {"offset sign parted from its digits", "\u00D710\u2076 \u2212 2", std::nullopt},
        {"superscript multiplier and offset", "\u00D710\u2076\u22122", AxisScale{1e6, -2}},
        {"plain number is a label", "1000", std::nullopt},
        {"mantissa without times is a label", "2.5e3", std::nullopt},
        {"zero multiplier", "\u00D70", std::nullopt},
        {"negative multiplier", "\u00D7-1000", std::nullopt},
        {"unit after", "\u00D710^3 cm\u207B\u00B9", std::nullopt},
        {"line end inside", "(\u00D7\n10\u00B3)", std::nullopt},
        {"unclosed parenthesis", "(\u00D710\u00B3", std::nullopt},
        {"empty parentheses", "()", std::nullopt},
        {"times alone", "\u00D7", std::nullopt},
        {"empty", "", std::nullopt},
        {"underflowing multiplier", "1e-400", std::nullopt},
        {"offset then offset", "+5+5", std::nullopt},
        {"grouped multiplier without times", "1,000+5", std::nullopt},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<AxisScale> s = ParseAxisScale(c.text);
        // Presence is compared first; the fields are compared only when a scale was both expected
        // and returned.
        ASSERT_EQ(s.has_value(), c.scale.has_value()) << c.text;
        if (!s) continue;
        EXPECT_EQ(s->factor, c.scale->factor);
        EXPECT_EQ(s->offset, c.scale->offset);
    }
}

// A decimal-comma locale must change nothing: "1,5" stays refused and "1.5" stays 1.5.
TEST(TickLabel, IgnoresTheLocale) {
    // setlocale returns a pointer that a later setlocale call may overwrite, so the current name
    // is copied before switching locales.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed (./build.sh deps makes it)";
    const std::optional<TickValue> point = ParseTickLabel("1.5");
    const std::optional<TickValue> comma = ParseTickLabel("1,5");
    const std::optional<TickValue> grouped = ParseTickLabel("1.000");
    const std::optional<AxisScale> scale = ParseAxisScale("\u00D710^-3");
    // The locale is restored before any ASSERT, so a failing check cannot return from the test and
    // leave the decimal-comma locale in force for later tests.
    std::setlocale(LC_ALL, previous.c_str());
    ASSERT_TRUE(point.has_value());
    EXPECT_EQ(point->value, 1.5);
    EXPECT_FALSE(comma.has_value());
    ASSERT_TRUE(grouped.has_value());
    // "1.000" reads as one with three decimals: the point is always the decimal point, never a
    // group separator.
    EXPECT_EQ(grouped->value, 1.0);
    EXPECT_EQ(grouped->decimals, 3);
    ASSERT_TRUE(scale.has_value());
    EXPECT_EQ(scale->factor, 0.001);
}

}  // namespace
