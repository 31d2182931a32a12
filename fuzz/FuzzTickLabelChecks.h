// What the tick-label reader promises, checked on one input at a time by
// fuzz/fuzz_tick_label.cpp and, for the saved inputs, by tests/core/FuzzRegressionTest.cpp.
//
// A label is one finite number or nothing, the same every time; "%.17g" of it reads back to
// it; written with a minus in front it reads as its negative; a power of ten is positive and
// is also a multiplier when written at an axis's end. A scale's factor is finite and never
// zero, its offset finite, and parentheses around it change nothing.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "digitise/TickLabel.h"
#include "fuzz/FuzzChecks.h"

namespace vq::fuzz {

namespace {

bool SameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameLabel(const std::optional<TickValue>& a, const std::optional<TickValue>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a ||
           (SameDouble(a->value, b->value) && a->power == b->power && a->decimals == b->decimals);
}

bool SameScale(const std::optional<AxisScale>& a, const std::optional<AxisScale>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (SameDouble(a->factor, b->factor) && SameDouble(a->offset, b->offset));
}

// The text without the blanks a label may have around it, wide ones included.
std::string_view TrimSpaces(std::string_view s) {
    static const std::string_view kSpaces[] = {" ",        "\t",           "\n",          "\r",
                                               "\xC2\xA0", "\xE2\x80\x89", "\xE2\x80\xAF"};
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        for (std::string_view space : kSpaces) {
            if (s.starts_with(space)) {
                s.remove_prefix(space.size());
                trimmed = true;
            }
            if (s.ends_with(space)) {
                s.remove_suffix(space.size());
                trimmed = true;
            }
        }
    }
    return s;
}

}  // namespace

// A label is one finite number or nothing, the same every time; "%.17g" of it reads back to
// it; written with a minus in front it reads as its negative; a power of ten is positive and
// is also a multiplier when written at an axis's end. A scale's factor is finite and never
// zero, its offset finite, and parentheses around it change nothing.
inline void CheckTickLabel(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<TickValue> label = ParseTickLabel(text);
    if (!SameLabel(label, ParseTickLabel(std::string(text))))
        throw Violation("a label read twice gave two results");
    if (label) {
        if (size > 64) throw Violation("a label over 64 bytes was read");
        if (text.find('\0') != std::string_view::npos)
            throw Violation("a label with a NUL was read");
        if (!std::isfinite(label->value))
            throw Violation("a label read as a value that is not finite");
        if (label->value == 0 && std::signbit(label->value)) throw Violation("a label read as -0");
        if (label->decimals < 0 || label->decimals > 64) throw Violation("decimals out of range");
        if (label->power && !(label->value > 0))
            throw Violation("a power of ten that is not positive");

        char printed[64];
        std::snprintf(printed, sizeof printed, "%.17g", label->value);
        const std::optional<TickValue> again = ParseTickLabel(printed);
        if (!again) throw Violation(std::string("\"%.17g\" of a label is refused: ") + printed);
        if (!SameDouble(again->value, label->value))
            throw Violation(std::string("\"%.17g\" of a label reads as another value: ") + printed);

        const std::string_view trimmed = TrimSpaces(text);
        const char first = trimmed.empty() ? '\0' : trimmed.front();
        if (((first >= '0' && first <= '9') || first == '.') && trimmed.size() < 64) {
            const std::optional<TickValue> negated = ParseTickLabel("-" + std::string(trimmed));
            if (!negated || !SameDouble(negated->value, label->value == 0 ? 0.0 : -label->value))
                throw Violation("a label with a minus in front does not read as its negative");
        }
        if (label->power && first != '+') {
            const std::optional<AxisScale> scale = ParseAxisScale(text);
            if (!scale || !SameDouble(scale->factor, label->value) || scale->offset != 0)
                throw Violation("a power of ten is not a multiplier at an axis's end");
        }
    }

    const std::optional<AxisScale> scale = ParseAxisScale(text);
    if (!SameScale(scale, ParseAxisScale(std::string(text))))
        throw Violation("a scale read twice gave two results");
    if (scale) {
        if (size > 64) throw Violation("a scale over 64 bytes was read");
        if (!std::isfinite(scale->factor) || scale->factor == 0)
            throw Violation("a scale's factor is zero or not finite");
        if (!std::isfinite(scale->offset)) throw Violation("a scale's offset is not finite");
    }
    const std::string_view inner = TrimSpaces(text);
    if (size <= 64 && inner.size() <= 62 && text.find_first_of("()") == std::string_view::npos) {
        const std::optional<AxisScale> enclosed = ParseAxisScale("(" + std::string(inner) + ")");
        if (!SameScale(scale, enclosed)) throw Violation("parentheses around a scale changed it");
    }
}

}  // namespace vq::fuzz
