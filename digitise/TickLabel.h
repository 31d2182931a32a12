// Reading the number a tick label says, from the text the OCR gives for it.
//
// The text is UTF-8 as read: digits, a sign (hyphen-minus, the Unicode minus U+2212, the
// en dash an OCR often reads for it), a decimal point, thousands separators (comma, thin or
// plain space, apostrophe) between groups of three digits, and powers written "10^-3",
// "10^3", "1e-3", "1E3", "2.5x10^4", "2.5×10^4", "10⁻³" (Unicode superscripts) or, where
// the reader saw a raised exponent, marked by '^' before it. A decimal comma is not taken:
// "1,5" is neither 1.5 nor 15, so it is refused rather than guessed.
// Letters the OCR mistakes for digits are not corrected: a label that is not cleanly a
// number is dropped, and the fit goes on without it.
#pragma once

#include <optional>
#include <string_view>

namespace vq {

struct TickValue {
    double value = 0;
    // Written as a power of ten (10^n, 1e n): a log axis's labels are usually these.
    bool power = false;
    // Decimal places as written ("0.50" has 2), for showing fitted edge values.
    int decimals = 0;
};

// The value of a tick label's whole text (surrounding spaces allowed), or none when the text
// is not one number. Never throws; any input of any length, including invalid UTF-8, is safe;
// texts over 64 bytes are refused unread.
std::optional<TickValue> ParseTickLabel(std::string_view text);

// What an axis's end may say about all its labels: a multiplier ("×10³", "x10^3", "1e6",
// "×1000", "10^-3") or an offset ("+1.5e3", "+500") written beside the last label. The labels'
// values become value * factor + offset.
struct AxisScale {
    double factor = 1;
    double offset = 0;
};
std::optional<AxisScale> ParseAxisScale(std::string_view text);

}  // namespace vq
