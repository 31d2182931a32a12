// A reader of JCAMP-DX text written from the format's own rules, for the tests of the
// export: labelled records, ##XYDATA=(X++(Y..Y)) in plain numbers with an X check value
// at the start of each line, and the header values that must agree with the data. Every
// rule broken is listed in problems.
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vq::test {

// Parses JCAMP-DX text into a Spectrum, adding each rule it finds broken to problems instead of
// stopping, so a failing test can print all of them. ReadJcamp splits the text on CR LF. It then
// gives each line to the current label's value, or to the data lines when that label is XYDATA.
// After that it checks the header's labels, order and numbers. The data are decoded only if no
// problem has been found so far, because each X is worked out from FIRSTX, LASTX and NPOINTS.
// Normalised, Number and Fields help with labels and AFFN values, and Problems joins the list for
// assertion messages.
struct Spectrum {
    std::vector<std::string> labels;            // in file order, normalised
    std::map<std::string, std::string> values;  // continuation lines joined without a break
    double xFactor = 0, yFactor = 0, firstX = 0, lastX = 0, deltaX = 0, firstY = 0;
    long long npoints = 0;
    std::vector<double> x, y;  // X worked out from FIRSTX, LASTX and NPOINTS; Y times YFACTOR
    std::vector<std::string> problems;
};

// Labels compare without case, blanks, "-", "/" and "_": ##DATA TYPE and ##DATATYPE are
// one label.
inline std::string Normalised(const std::string& label) {
    std::string n;
    for (char c : label)
        if (c != ' ' && c != '-' && c != '/' && c != '_')
            n += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return n;
}

// An AFFN number: optional sign, digits with an optional point, optional E exponent.
inline bool Number(const std::string& text, double& v) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtod also accepts hexadecimal, infinity and nan. Any text holding x, n or i is therefore
    // rejected. `end` must reach the end of the text, so "1.5q" and "1e" fail too.
    v = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(v) &&
           text.find_first_of("xXnNiI") == std::string::npos;
}

inline std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::string f;
    // The blank appended at the end flushes the last field. Runs of separators give no empty
    // fields: "0 1,,2" gives "0", "1", "2".
    for (char c : line + " ") {
        if (c == ' ' || c == ',' || c == '\t') {
            if (!f.empty()) fields.push_back(f);
            f.clear();
        } else {
            f += c;
        }
    }
    return fields;
}

inline Spectrum ReadJcamp(const std::string& text) {
    Spectrum s;
    auto problem = [&s](const std::string& p) { s.problems.push_back(p); };
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        // Every line must end in CR LF. Text after the last CR LF is reported and dropped. A bare
        // LF inside a line stays in that line and is then reported as not printable.
        if (end == std::string::npos) {
            problem("text after the last CR LF");
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    std::string current;
    std::vector<std::string> data;
    for (std::string line : lines) {
        if (line.size() > 80) problem("line longer than 80: " + line);
        for (char c : line)
            if (c < 0x20 || c > 0x7E) problem("not printable ASCII: " + line);
        // The $$ comment is cut only after the length and character checks, so a comment still
        // counts toward the 80.
        if (const std::size_t comment = line.find("$$"); comment != std::string::npos)
            line.erase(comment);
        if (line.rfind("##", 0) == 0) {
            const std::size_t eq = line.find('=');
            if (eq == std::string::npos) {
                problem("label without '=': " + line);
                continue;
            }
            current = Normalised(line.substr(2, eq - 2));
            // A repeated label is reported, listed twice in labels, and its later value replaces
            // the earlier one.
            if (s.values.count(current)) problem("label twice: " + current);
            s.labels.push_back(current);
            s.values[current] = line.substr(eq + 1);
        } else if (current == "XYDATA") {
            data.push_back(line);
        } else if (!current.empty()) {
            s.values[current] += line;
        } else {
            problem("text before the first label");
        }
    }

    if (s.labels.size() < 2 || s.labels[0] != "TITLE" || s.labels[1] != "JCAMPDX")
        problem("##TITLE and ##JCAMP-DX must come first");
    if (s.labels.empty() || s.labels.back() != "END") problem("##END must come last");
    if (s.values["JCAMPDX"] != "4.24") problem("version " + s.values["JCAMPDX"]);
    for (const char* required : {"DATATYPE", "ORIGIN", "OWNER", "XUNITS", "YUNITS", "XFACTOR", "YFACTOR",
                                 "FIRSTX", "LASTX", "NPOINTS", "FIRSTY", "XYDATA"})
        if (!s.values.count(required)) problem(std::string("missing ##") + required);
    if (s.values["XYDATA"] != "(X++(Y..Y))") problem("data form " + s.values["XYDATA"]);
    auto real = [&](const char* label, double& v) {
        if (!Number(s.values[label], v)) problem(std::string("##") + label + " is not a number");
    };
    real("XFACTOR", s.xFactor);
    real("YFACTOR", s.yFactor);
    real("FIRSTX", s.firstX);
    real("LASTX", s.lastX);
    real("FIRSTY", s.firstY);
    double npoints = 0;
    real("NPOINTS", npoints);
    s.npoints = static_cast<long long>(npoints);
    // NPOINTS must be a whole number of at least 2. "4.5" truncates to 4, which differs from 4.5,
    // and fewer than 2 points would make the division for DELTAX below impossible.
    if (s.npoints < 2 || s.npoints != npoints) {
        problem("##NPOINTS " + s.values["NPOINTS"]);
        return s;
    }
    // Any earlier problem stops the reading here, so the data are never decoded against a broken
    // header.
    if (!s.problems.empty()) return s;
    // Readers work X out from the first and last X; DELTAX, when given, must agree.
    s.deltaX = (s.lastX - s.firstX) / static_cast<double>(s.npoints - 1);
    if (s.values.count("DELTAX")) {
        double d = 0;
        real("DELTAX", d);
        // The tolerance is relative, one part in 10^9 of the worked-out DELTAX.
        if (std::fabs(d - s.deltaX) > 1e-9 * std::fabs(s.deltaX)) problem("##DELTAX disagrees");
    }

    for (const std::string& line : data) {
        const std::vector<std::string> fields = Fields(line);
        if (fields.size() < 2) {
            problem("data line without a Y value: " + line);
            continue;
        }
        double check = 0;
        if (!Number(fields[0], check)) problem("X check value: " + line);
        // The X where this line's first Y falls, counted from the Ys already read. For example,
        // with FIRSTX 0 and a step of 1, after 7 values the next check value times XFACTOR must be
        // within one XFACTOR of 7.
        const double expected = s.firstX + static_cast<double>(s.y.size()) * s.deltaX;
        if (std::fabs(check * s.xFactor - expected) > s.xFactor)
            problem("X check value " + fields[0] + " where X is " + std::to_string(expected));
        for (std::size_t i = 1; i < fields.size(); ++i) {
            double v = 0;
            if (!Number(fields[i], v)) problem("Y value: " + line);
            // X comes from the point's index and never from the check value, so a bad check value
            // is reported without moving the points.
            s.x.push_back(s.firstX + static_cast<double>(s.y.size()) * s.deltaX);
            s.y.push_back(v * s.yFactor);
        }
    }
    if (static_cast<long long>(s.y.size()) != s.npoints)
        problem("##NPOINTS " + std::to_string(s.npoints) + " but " + std::to_string(s.y.size()) +
                " values");
    if (s.y.empty()) return s;
    // Tolerances of one YFACTOR allow for the rounding of Y to whole multiples of it. MAXY and
    // MINY are checked only when they are given.
    if (std::fabs(s.firstY - s.y.front()) > s.yFactor) problem("##FIRSTY is not the first Y");
    const auto [lo, hi] = std::minmax_element(s.y.begin(), s.y.end());
    for (auto [label, v] : {std::pair{"MAXY", *hi}, std::pair{"MINY", *lo}}) {
        if (!s.values.count(label)) continue;
        double given = 0;
        real(label, given);
        if (std::fabs(given - v) > s.yFactor) problem(std::string("##") + label + " disagrees");
    }
    return s;
}

inline std::string Problems(const Spectrum& s) {
    std::string all;
    for (const std::string& p : s.problems) all += p + "\n";
    return all;
}

}  // namespace vq::test
