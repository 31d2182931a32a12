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

// The characters past ASCII that a label may hold, by their UTF-8 bytes. Anything else
// above 0x7F, a stray continuation byte or a cut sequence included, ends the reading.
struct Spelling {
    std::string_view bytes;
    Tok kind;
    char digit;
};
constexpr Spelling kWide[] = {
    {"\xE2\x88\x92", Tok::Minus, 0},       // U+2212 minus sign
    {"\xE2\x80\x93", Tok::Minus, 0},       // U+2013 en dash, the OCR's usual minus
    {"\xC3\x97", Tok::Times, 0},           // U+00D7
    {"\xC2\xA0", Tok::Space, 0},           // U+00A0
    {"\xE2\x80\x89", Tok::Space, 0},       // U+2009 thin space
    {"\xE2\x80\xAF", Tok::Space, 0},       // U+202F
    {"\xE2\x80\x99", Tok::Apostrophe, 0},  // U+2019, what English OCR data gives for '
    {"\xE2\x81\xB0", Tok::SupDigit, '0'},  // U+2070
    {"\xC2\xB9", Tok::SupDigit, '1'},      // U+00B9
    {"\xC2\xB2", Tok::SupDigit, '2'},      // U+00B2
    {"\xC2\xB3", Tok::SupDigit, '3'},      // U+00B3
    {"\xE2\x81\xB4", Tok::SupDigit, '4'},  // U+2074 .. U+2079
    {"\xE2\x81\xB5", Tok::SupDigit, '5'},
    {"\xE2\x81\xB6", Tok::SupDigit, '6'},
    {"\xE2\x81\xB7", Tok::SupDigit, '7'},
    {"\xE2\x81\xB8", Tok::SupDigit, '8'},
    {"\xE2\x81\xB9", Tok::SupDigit, '9'},
    {"\xE2\x81\xBA", Tok::SupPlus, 0},   // U+207A
    {"\xE2\x81\xBB", Tok::SupMinus, 0},  // U+207B
};

// Every character is at least one byte, so a text within the limit has at most that many.
struct Tokens {
    std::array<Token, kMaxLabelBytes> items;
    std::size_t size = 0;
    std::span<const Token> all() const { return std::span<const Token>(items.data(), size); }
};

bool AsciiToken(char c, Token& token) {
    if (c >= '0' && c <= '9') {
        token = {Tok::Digit, c};
        return true;
    }
    switch (c) {
        case '-': token.kind = Tok::Minus; return true;
        case '+': token.kind = Tok::Plus; return true;
        case '.': token.kind = Tok::Point; return true;
        case ',': token.kind = Tok::Comma; return true;
        case '\'': token.kind = Tok::Apostrophe; return true;
        case ' ': token.kind = Tok::Space; return true;
        case '\t':
        case '\n':
        case '\r': token.kind = Tok::Blank; return true;
        case 'e':
        case 'E': token.kind = Tok::Exp; return true;
        case '^': token.kind = Tok::Caret; return true;
        case 'x':
        case 'X': token.kind = Tok::Times; return true;
        case '(': token.kind = Tok::Open; return true;
        case ')': token.kind = Tok::Close; return true;
        default: return false;
    }
}

bool Tokenize(std::string_view text, Tokens& out) {
    if (text.size() > kMaxLabelBytes) return false;
    out.size = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        Token token;
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (!AsciiToken(text[i], token)) return false;
            ++i;
        } else {
            bool known = false;
            for (const Spelling& s : kWide) {
                if (text.substr(i, s.bytes.size()) == s.bytes) {
                    token = {s.kind, s.digit};
                    i += s.bytes.size();
                    known = true;
                    break;
                }
            }
            if (!known) return false;
        }
        out.items[out.size++] = token;
    }
    return true;
}

bool IsSpace(Tok k) { return k == Tok::Space || k == Tok::Blank; }
bool IsSign(Tok k) { return k == Tok::Minus || k == Tok::Plus; }
bool IsSeparator(Tok k) { return k == Tok::Comma || k == Tok::Apostrophe || k == Tok::Space; }

std::span<const Token> Trim(std::span<const Token> t) {
    while (!t.empty() && IsSpace(t.front().kind)) t = t.subspan(1);
    while (!t.empty() && IsSpace(t.back().kind)) t = t.first(t.size() - 1);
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
    Cursor c(Trim(tokens));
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
        t = Trim(t.subspan(1));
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
    return ParseTokens(tokens.all());
}

std::optional<AxisScale> ParseAxisScale(std::string_view text) {
    Tokens tokens;
    if (!Tokenize(text, tokens)) return std::nullopt;
    std::span<const Token> t = Trim(tokens.all());
    if (t.size() >= 2 && t.front().kind == Tok::Open && t.back().kind == Tok::Close)
        t = Trim(t.subspan(1, t.size() - 2));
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
