#include "digitise/JcampFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

#include "common/Messages.h"
#include "common/Numbers.h"
#include "common/SafeFile.h"

namespace vq {

namespace {

[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

// Every line of the file is at most this long, its line end not counted.
constexpr std::size_t kLineWidth = 80;

// The integers in the data keep seven significant digits of the largest value: finer
// than any picture can be read, and short enough for eight values to a line.
constexpr int kSignificantDigits = 7;

struct Knot {
    double x, y;
};

// The points sorted by X, points of equal X averaged (summed in table order, so the
// mean does not depend on the sort).
std::vector<Knot> Knots(const double* xs, const double* ys, int count) {
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int k = 0; k < count; ++k) {
        if (!std::isfinite(xs[k]) || !std::isfinite(ys[k])) Fail(msg::kJcampNotFinite);
        order.push_back(k);
    }
    std::stable_sort(order.begin(), order.end(), [xs](int a, int b) { return xs[a] < xs[b]; });
    std::vector<Knot> knots;
    for (std::size_t i = 0; i < order.size();) {
        const double x = xs[order[i]];
        double sum = 0;
        std::size_t j = i;
        for (; j < order.size() && xs[order[j]] == x; ++j) sum += ys[order[j]];
        knots.push_back({x, sum / static_cast<double>(j - i)});
        i = j;
    }
    return knots;
}

double Median(std::vector<double> v) {
    const std::size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
    const double upper = v[mid];
    if (v.size() % 2 == 1) return upper;
    const double lower = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid));
    return lower + (upper - lower) / 2;
}

// The knots' polyline at X; X outside the knots takes the nearer end's value.
double Interpolate(const std::vector<Knot>& knots, double X) {
    if (X <= knots.front().x) return knots.front().y;
    if (X >= knots.back().x) return knots.back().y;
    const auto after = std::upper_bound(knots.begin(), knots.end(), X,
                                        [](double v, const Knot& k) { return v < k.x; });
    const Knot& b = *after;
    const Knot& a = *(after - 1);
    return a.y + ((X - a.x) * (b.y - a.y)) / (b.x - a.x);
}

struct Grid {
    double firstX = 0, deltaX = 0;
    std::vector<double> y;
};

Grid Resample(const double* xs, const double* ys, int count, double step) {
    if (count < 0 || (count > 0 && (xs == nullptr || ys == nullptr)))
        throw std::invalid_argument("JcampText: no point values");
    if (std::isnan(step) || step < 0 || std::isinf(step)) Fail(msg::kJcampStepNotPositive);
    const std::vector<Knot> knots = Knots(xs, ys, count);
    if (knots.size() < 2) Fail(msg::kJcampTooFewPoints);
    const double lo = knots.front().x, hi = knots.back().x;
    const double span = hi - lo;
    if (!std::isfinite(span)) Fail(msg::kJcampSpanTooWide);

    double delta;
    long long intervals;
    if (step > 0) {
        // A count a hair below a whole number is that whole number: a step that divides
        // the span evenly ends the grid on the span's other end.
        const double n = span / step;
        if (!(n < kJcampMaxPoints)) Fail(msg::kJcampTooManyPoints);
        intervals = static_cast<long long>(std::floor(n + n * 1e-9));
        if (intervals < 1) Fail(msg::kJcampStepTooWide);
        delta = step;
    } else {
        std::vector<double> gaps;
        gaps.reserve(knots.size() - 1);
        for (std::size_t i = 1; i < knots.size(); ++i) gaps.push_back(knots[i].x - knots[i - 1].x);
        // No gap exceeds the span, so there is at least one interval.
        const double n = span / Median(std::move(gaps));
        if (!(n < kJcampMaxPoints - 0.5)) Fail(msg::kJcampTooManyPoints);
        intervals = std::max(1LL, std::llround(n));
        delta = span / static_cast<double>(intervals);
    }
    if (intervals + 1 > kJcampMaxPoints) Fail(msg::kJcampTooManyPoints);

    Grid g;
    // The table's order gives the direction: a spectrum read from 4000 down to 400 is
    // written from 4000 down.
    const bool falling = count > 0 && xs[count - 1] < xs[0];
    g.firstX = falling ? hi : lo;
    g.deltaX = falling ? -delta : delta;
    g.y.resize(static_cast<std::size_t>(intervals + 1));
    for (std::size_t i = 0; i < g.y.size(); ++i)
        g.y[i] = Interpolate(knots, g.firstX + static_cast<double>(i) * g.deltaX);
    return g;
}

// The exponent e of 10^e <= v < 10^(e+1), for a positive finite v.
int DecadeOf(double v) {
    int e = static_cast<int>(std::floor(std::log10(v)));
    if (std::pow(10.0, e) > v) --e;
    if (std::pow(10.0, e + 1) <= v) ++e;
    return e;
}

// A factor 10^k, with k held where both 10^k and 10^-k are finite doubles.
struct Factor {
    int k = 0;
    explicit Factor(int exponent) : k(std::clamp(exponent, -300, 300)) {}
    // v in units of the factor, rounded to the nearest whole number. Dividing by an exact
    // power of ten (or multiplying by one) rounds once, where multiplying by the inexact
    // 10^-6 would round twice.
    long long Units(double v) const {
        const double scaled = k < 0 ? v * std::pow(10.0, -k) : v / std::pow(10.0, k);
        return std::llround(scaled);
    }
};

// m x 10^e written out exactly: plain decimals where that is short, else d.dddE±x.
std::string DecimalText(long long m, int e) {
    if (m == 0) return "0";
    const std::string sign = m < 0 ? "-" : "";
    std::string digits = std::to_string(m < 0 ? -static_cast<unsigned long long>(m)
                                              : static_cast<unsigned long long>(m));
    // Trailing zeros move into the exponent.
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
        ++e;
    }
    const int length = static_cast<int>(digits.size());
    const int point = length + e;  // digits before the decimal point
    if (e >= 0 && point <= 21) return sign + digits + std::string(static_cast<std::size_t>(e), '0');
    if (e < 0 && point > 0)
        return sign + digits.substr(0, static_cast<std::size_t>(point)) + "." +
               digits.substr(static_cast<std::size_t>(point));
    if (e < 0 && point > -10) return sign + "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    std::string text = sign + digits.substr(0, 1);
    if (length > 1) text += "." + digits.substr(1);
    return text + "E" + std::to_string(point - 1);
}

// A free text as the file may hold it: printable ASCII only (each other character, a
// UTF-8 sequence counted as one, becomes "?"), and never "##" (which starts a label at
// the start of a line) nor "$$" (which starts a comment).
std::string PlainText(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) ++i;
            out += '?';
        } else if (c < 0x20 || c == 0x7F) {
            out += '?';
        } else {
            if ((c == '#' || c == '$') && !out.empty() && out.back() == static_cast<char>(c)) out += ' ';
            out += static_cast<char>(c);
        }
    }
    return out;
}

class Writer {
public:
    // A labelled record; a value too long for one line goes on in the lines after it.
    void Record(const char* label, const std::string& value) {
        std::string line = std::string("##") + label + "=";
        std::size_t at = 0;
        do {
            const std::size_t room = kLineWidth - line.size();
            line += value.substr(at, room);
            at += room;
            Line(line);
            line.clear();
        } while (at < value.size());
    }
    void Line(const std::string& line) {
        text_ += line;
        // CR LF, as the program's CSV files and the files of the instruments that use
        // this format end their lines.
        text_ += "\r\n";
    }
    std::string& text() { return text_; }

private:
    std::string text_;
};

}  // namespace

const std::vector<std::string>& JcampXUnitNames() {
    static const std::vector<std::string> names{kJcampPerCm, kJcampArbitrary};
    return names;
}

const std::vector<std::string>& JcampYUnitNames() {
    static const std::vector<std::string> names{kJcampTransmittance, kJcampAbsorbance, kJcampArbitrary};
    return names;
}

std::string JcampXUnits(const std::string& chosen, bool ir) {
    const auto& names = JcampXUnitNames();
    if (std::find(names.begin(), names.end(), chosen) != names.end()) return chosen;
    return ir ? kJcampPerCm : kJcampArbitrary;
}

std::string JcampYUnits(const std::string& chosen) {
    const auto& names = JcampYUnitNames();
    if (std::find(names.begin(), names.end(), chosen) != names.end()) return chosen;
    return kJcampArbitrary;
}

std::string JcampText(const double* xs, const double* ys, int count, const JcampOptions& o) {
    const Grid g = Resample(xs, ys, count, o.step);
    const std::size_t n = g.y.size();
    const double lastX = g.firstX + static_cast<double>(n - 1) * g.deltaX;

    // Powers of ten, so each integer reads as a decimal with its point moved.
    double maxAbs = 0;
    for (double y : g.y) maxAbs = std::max(maxAbs, std::fabs(y));
    const Factor yFactor(maxAbs > 0 ? DecadeOf(maxAbs) - (kSignificantDigits - 1) : 0);
    // X keeps seven significant digits, and at least a hundredth of a step so that the
    // check value at each line's start tells its point from the next; never more than
    // sixteen digits, which a double still holds exactly.
    const int xDecade = DecadeOf(std::max(std::fabs(g.firstX), std::fabs(lastX)));
    const Factor xFactor(std::max(std::min(xDecade - (kSignificantDigits - 1), DecadeOf(std::fabs(g.deltaX)) - 2),
                                  xDecade - 15));

    std::vector<long long> units(n);
    for (std::size_t i = 0; i < n; ++i) units[i] = yFactor.Units(g.y[i]);
    const auto [minY, maxY] = std::minmax_element(units.begin(), units.end());

    Writer w;
    w.Record("TITLE", PlainText(o.title));
    w.Record("JCAMP-DX", "4.24");
    // The program cannot tell what a chart other than an IR spectrum shows.
    w.Record("DATA TYPE", o.ir ? "INFRARED SPECTRUM" : "UNKNOWN");
    w.Record("ORIGIN", PlainText(o.origin));
    w.Record("OWNER", PlainText(o.owner));
    w.Record("XUNITS", JcampXUnits(o.xunits, o.ir));
    w.Record("YUNITS", JcampYUnits(o.yunits));
    w.Record("XFACTOR", DecimalText(1, xFactor.k));
    w.Record("YFACTOR", DecimalText(1, yFactor.k));
    // X in the general format of the settings file: fifteen significant digits show
    // 400 where the sum of the steps gives 400.00000000000006, and a reader's X differs
    // from ours by far less than the check values' XFACTOR.
    w.Record("FIRSTX", FormatGeneral(g.firstX));
    w.Record("LASTX", FormatGeneral(lastX));
    w.Record("DELTAX", FormatGeneral(g.deltaX));
    // The values the data lines hold, so a reader's check of them against the data
    // holds exactly.
    w.Record("MAXY", DecimalText(*maxY, yFactor.k));
    w.Record("MINY", DecimalText(*minY, yFactor.k));
    w.Record("NPOINTS", std::to_string(n));
    w.Record("FIRSTY", DecimalText(units[0], yFactor.k));
    w.Record("XYDATA", "(X++(Y..Y))");
    w.text().reserve(w.text().size() + n * 9);
    // Each line: the X of its first value in units of XFACTOR, then as many Y values as
    // fit. The X is worked out from FIRSTX and DELTAX as a reader works it out.
    std::string line;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string y = " " + std::to_string(units[i]);
        if (!line.empty() && line.size() + y.size() > kLineWidth) {
            w.Line(line);
            line.clear();
        }
        if (line.empty()) line = std::to_string(xFactor.Units(g.firstX + static_cast<double>(i) * g.deltaX));
        line += y;
    }
    w.Line(line);
    w.Record("END", "");
    return std::move(w.text());
}

std::string JcampOrigin(const std::string& pictureName) {
    return "Velquor (digitised from " + pictureName + ")";
}

std::string JcampFileName(const std::string& chosen) {
    const std::size_t slash = chosen.rfind('/');
    const std::size_t dot = chosen.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    if (hasExtension) {
        std::string ext = chosen.substr(dot + 1);
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext == "jdx" || ext == "dx") return chosen;
    }
    return (hasExtension ? chosen.substr(0, dot) : chosen) + ".jdx";
}

void WriteJcampFile(const std::string& path, const std::string& text) {
    ReplaceFileContents(path, text, {.requireWritableTarget = true});
}

}  // namespace vq
