#include "digitise/TickLabel.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vq {

namespace {

constexpr std::size_t kMaxLabelBytes = 64;

enum class Tok : std::uint8_t {
    End,  // past the last token
    Digit,
    Minus,
    Plus,
    Point,
    Comma,
    Apostrophe,
    Space,  // plain, no-break, thin or narrow no-break: each can group thousands
    Blank,  // tab or line end: only ever around the text
    Exp,
    Caret,
    Times,
    SupDigit,
    SupMinus,
    SupPlus,
    Open,
    Close,
};

struct Token {
    Tok kind = Tok::End;
    char digit = 0;  // '0'..'9' for Digit and SupDigit
};

// Every character a label may hold, by its UTF-8 bytes. Anything else, a stray
// continuation byte or a cut sequence included, ends the reading.
struct Spelling {
    std::string_view bytes;
    Tok kind;
};
// clang-format off
constexpr Spelling kSpellings[] = {
    {"-", Tok::Minus},
    {"\xE2\x88\x92", Tok::Minus},       // U+2212 minus sign
    {"\xE2\x80\x93", Tok::Minus},       // U+2013 en dash, the OCR's usual minus
    {"+", Tok::Plus},
    {".", Tok::Point},
    {",", Tok::Comma},
    {"'", Tok::Apostrophe},
    {"\xE2\x80\x99", Tok::Apostrophe},  // U+2019, what English OCR data gives for '
    {" ", Tok::Space},
    {"\xC2\xA0", Tok::Space},           // U+00A0
    {"\xE2\x80\x89", Tok::Space},       // U+2009 thin space
    {"\xE2\x80\xAF", Tok::Space},       // U+202F
    {"\t", Tok::Blank},
    {"\n", Tok::Blank},
    {"\r", Tok::Blank},
    {"e", Tok::Exp},
    {"E", Tok::Exp},
    {"^", Tok::Caret},
    {"x", Tok::Times},
    {"X", Tok::Times},
    {"\xC3\x97", Tok::Times},           // U+00D7
    {"\xE2\x81\xBA", Tok::SupPlus},     // U+207A
    {"\xE2\x81\xBB", Tok::SupMinus},    // U+207B
    {"(", Tok::Open},
    {")", Tok::Close},
};
// clang-format on

// The superscript digits 0 to 9: U+2070, U+00B9, U+00B2, U+00B3, U+2074 .. U+2079.
constexpr std::string_view kSuperscripts[] = {
    "\xE2\x81\xB0", "\xC2\xB9",     "\xC2\xB2",     "\xC2\xB3",     "\xE2\x81\xB4",
    "\xE2\x81\xB5", "\xE2\x81\xB6", "\xE2\x81\xB7", "\xE2\x81\xB8", "\xE2\x81\xB9",
};

// Every character is at least one byte, so a text within the limit has at most that many.
struct Tokens {
    std::array<Token, kMaxLabelBytes> items;
    std::size_t size = 0;
    std::span<const Token> all() const { return std::span<const Token>(items.data(), size); }
};

// The token at the start of text and its length in bytes; 0 when there is none.
std::size_t NextToken(std::string_view text, Token& token) {
    if (text[0] >= '0' && text[0] <= '9') {
        token = {Tok::Digit, text[0]};
        return 1;
    }
    for (const Spelling& s : kSpellings) {
        if (text.starts_with(s.bytes)) {
            token = {s.kind, 0};
            return s.bytes.size();
        }
    }
    for (std::size_t d = 0; d < std::size(kSuperscripts); ++d) {
        if (text.starts_with(kSuperscripts[d])) {
            token = {Tok::SupDigit, static_cast<char>('0' + d)};
            return kSuperscripts[d].size();
        }
    }
    return 0;
}

bool Tokenize(std::string_view text, Tokens& out) {
    if (text.size() > kMaxLabelBytes) return false;
    out.size = 0;
    while (!text.empty()) {
        Token token;
        const std::size_t length = NextToken(text, token);
        if (length == 0) return false;
        out.items[out.size++] = token;
        text.remove_prefix(length);
    }
    return true;
}

bool IsSpace(Tok k) { return k == Tok::Space || k == Tok::Blank; }
bool IsSign(Tok k) { return k == Tok::Minus || k == Tok::Plus; }
bool IsSeparator(Tok k) { return k == Tok::Comma || k == Tok::Apostrophe || k == Tok::Space; }

// Tabs and line ends only around the whole text; inside, between a sign, parentheses or a
// multiplier and the number, only spaces.
std::span<const Token> Trim(std::span<const Token> t, bool blanksToo) {
    const auto trimmed = [blanksToo](const Token& token) {
        return blanksToo ? IsSpace(token.kind) : token.kind == Tok::Space;
    };
    while (!t.empty() && trimmed(t.front())) t = t.subspan(1);
    while (!t.empty() && trimmed(t.back())) t = t.first(t.size() - 1);
    return t;
}

class Cursor {
  public:
    explicit Cursor(std::span<const Token> t) : t_(t) {}
    Tok At(std::size_t k) const { return k < t_.size() ? t_[k].kind : Tok::End; }
    Tok Kind() const { return At(pos_); }
    bool AtEnd() const { return pos_ >= t_.size(); }
    std::size_t Pos() const { return pos_; }
    void Seek(std::size_t pos) { pos_ = pos; }
    void Next() { ++pos_; }
    void SkipSpaces() {
        while (Kind() == Tok::Space) ++pos_;
    }
    // The run of tokens of one kind from here, appended as digits, the cursor moved past it.
    std::size_t TakeRun(Tok kind, std::string& digits) {
        const std::size_t start = pos_;
        while (Kind() == kind) digits += t_[pos_++].digit;
        return pos_ - start;
    }
    bool IsTen(std::size_t k) const {
        return At(k) == Tok::Digit && t_[k].digit == '1' && At(k + 1) == Tok::Digit &&
               t_[k + 1].digit == '0';
    }

  private:
    std::span<const Token> t_;
    std::size_t pos_ = 0;
};

// The exponent of a written "10": "^n" (spaces allowed around the caret, the sign on the
// digits) or superscripts straight after the base. The cursor stops past it.
bool TakeTenExponent(Cursor& c, bool& negative, std::string& digits) {
    const Tok first = c.Kind();
    if (first == Tok::SupDigit || first == Tok::SupMinus || first == Tok::SupPlus) {
        if (first != Tok::SupDigit) {
            negative = first == Tok::SupMinus;
            c.Next();
        }
        return c.TakeRun(Tok::SupDigit, digits) > 0;
    }
    c.SkipSpaces();
    if (c.Kind() != Tok::Caret) return false;
    c.Next();
    c.SkipSpaces();
    if (IsSign(c.Kind())) {
        negative = c.Kind() == Tok::Minus;
        c.Next();
    }
    return c.TakeRun(Tok::Digit, digits) > 0;
}

std::optional<TickValue> ParseTokens(std::span<const Token> tokens) {
    Cursor c(Trim(tokens, false));
    bool negative = false;
    if (IsSign(c.Kind())) {
        negative = c.Kind() == Tok::Minus;
        c.Next();
    }

    std::string whole;
    const std::size_t firstGroup = c.TakeRun(Tok::Digit, whole);
    bool grouped = false;
    if (firstGroup > 0 && IsSeparator(c.Kind()) && c.At(c.Pos() + 1) == Tok::Digit) {
        // Thousands only: "1,5" and "1,00" could be decimal commas, and "0,500" is no way
        // anyone writes five hundred.
        if (firstGroup > 3 || whole[0] == '0') return std::nullopt;
        const Tok separator = c.Kind();
        while (c.Kind() == separator && c.At(c.Pos() + 1) == Tok::Digit) {
            c.Next();
            if (c.TakeRun(Tok::Digit, whole) != 3) return std::nullopt;
        }
        grouped = true;
    }
    std::string fraction;
    if (c.Kind() == Tok::Point) {
        c.Next();
        if (c.TakeRun(Tok::Digit, fraction) == 0) return std::nullopt;
    }
    if (whole.empty() && fraction.empty()) return std::nullopt;

    bool pure = false;
    bool exponentNegative = false;
    std::string exponent;
    if (!c.AtEnd()) {
        // A power of a grouped number ("1,000e3") is no way a label is written.
        if (grouped) return std::nullopt;
        const bool one = whole == "1" && fraction.empty();
        const bool ten = whole == "10" && fraction.empty();
        const std::size_t afterMantissa = c.Pos();
        c.SkipSpaces();
        if (c.Pos() == afterMantissa && c.Kind() == Tok::Exp) {
            c.Next();
            if (IsSign(c.Kind())) {
                exponentNegative = c.Kind() == Tok::Minus;
                c.Next();
            }
            if (c.TakeRun(Tok::Digit, exponent) == 0) return std::nullopt;
            pure = one;
        } else if (c.Kind() == Tok::Times) {
            c.Next();
            c.SkipSpaces();
            if (!c.IsTen(c.Pos())) return std::nullopt;
            c.Seek(c.Pos() + 2);
            if (!TakeTenExponent(c, exponentNegative, exponent)) return std::nullopt;
            pure = one;
        } else if (ten) {
            // The "10" read was the base itself.
            c.Seek(afterMantissa);
            if (!TakeTenExponent(c, exponentNegative, exponent)) return std::nullopt;
            whole = "1";
            pure = true;
        } else {
            return std::nullopt;
        }
        if (!c.AtEnd()) return std::nullopt;
    }

    // The value is read back from plain decimal text so that it is rounded once, correctly,
    // and whatever the locale: 2.5×10^4 is "2.5e4", never 2.5 * pow(10, 4).
    std::string plain;
    if (negative) plain += '-';
    plain += whole.empty() ? "0" : whole;
    if (!fraction.empty()) plain += '.' + fraction;
    if (!exponent.empty()) {
        const std::size_t nonZero = exponent.find_first_not_of('0');
        exponent = nonZero == std::string::npos ? "0" : exponent.substr(nonZero);
        // A mantissa of at most 64 digits cannot bring an exponent this long back into
        // range, except a zero one; capping it keeps the text short and the result the same.
        if (exponent.size() > 5) exponent = "99999";
        plain += 'e';
        if (exponentNegative) plain += '-';
        plain += exponent;
    }
    double value = 0;
    const char* const end = plain.data() + plain.size();
    const auto [ptr, ec] = std::from_chars(plain.data(), end, value);
    // Out of range both ways: 1e400 is no infinite label, and 1e-400 no zero one.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    if (value == 0) value = 0;  // "-0" is the tick at zero
    return TickValue{value, pure && !negative, static_cast<int>(fraction.size())};
}

// The multiplier part of an axis-end text: "×" and any positive number, or a power of ten on
// its own ("1e6", "10⁶"); without the sign a plain number is a label, not a scale.
std::optional<double> ParseFactor(std::span<const Token> t) {
    if (t.front().kind == Tok::Times) {
        t = Trim(t.subspan(1), false);
        if (t.empty() || IsSign(t.front().kind)) return std::nullopt;
        const std::optional<TickValue> v = ParseTokens(t);
        if (!v || !(v->value > 0)) return std::nullopt;
        return v->value;
    }
    const std::optional<TickValue> v = ParseTokens(t);
    if (!v || !v->power || !(v->value > 0)) return std::nullopt;
    return v->value;
}

}  // namespace

std::optional<TickValue> ParseTickLabel(std::string_view text) {
    Tokens tokens;
    if (!Tokenize(text, tokens)) return std::nullopt;
    return ParseTokens(Trim(tokens.all(), true));
}

std::optional<AxisScale> ParseAxisScale(std::string_view text) {
    Tokens tokens;
    if (!Tokenize(text, tokens)) return std::nullopt;
    std::span<const Token> t = Trim(tokens.all(), true);
    if (t.size() >= 2 && t.front().kind == Tok::Open && t.back().kind == Tok::Close)
        t = Trim(t.subspan(1, t.size() - 2), false);
    if (t.empty()) return std::nullopt;

    // The offset starts at a sign that follows a digit ("1e6+1.5e3", "×10⁶ −500"), or at the
    // start; a sign after "e" or "^" belongs to an exponent.
    std::size_t split = IsSign(t[0].kind) ? 0 : t.size();
    for (std::size_t k = 1; k < t.size() && split == t.size(); ++k) {
        if (!IsSign(t[k].kind)) continue;
        std::size_t before = k - 1;
        while (before > 0 && t[before].kind == Tok::Space) --before;
        if (t[before].kind == Tok::Digit || t[before].kind == Tok::SupDigit) split = k;
    }

    AxisScale scale;
    if (split > 0) {
        const std::optional<double> factor = ParseFactor(t.first(split));
        if (!factor) return std::nullopt;
        scale.factor = *factor;
    }
    if (split < t.size()) {
        const std::optional<TickValue> offset = ParseTokens(t.subspan(split));
        if (!offset) return std::nullopt;
        scale.offset = offset->value;
    }
    return scale;
}

}  // namespace vq
