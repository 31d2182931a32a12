// What the project reader promises, checked on one input at a time by fuzz/fuzz_project.cpp
// and, for the saved inputs, by tests/core/FuzzRegressionTest.cpp.
//
// ReadProjectMemory either refuses with one of the program's project messages or returns a
// project whose every value lies within the limits of project.json, with a corrected picture
// within the size cap. A project that opened is one the user can save again: saved with
// ProjectBytes and opened once more it gives the same document, the same source bytes, the
// same picture and the same warnings, and saving that gives the same project.json (the keys
// this version does not know included).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/Messages.h"
#include "common/Sha256.h"
#include "document/Project.h"
#include "fuzz/FuzzChecks.h"
#include "imaging/Paint.h"

namespace vq::fuzz {

// Above this many pixels the corrected picture is not saved again: encoding and decoding it
// once more would take most of a run's time and says nothing more about project.json.
inline constexpr std::int64_t kProjectResaveMaxPixels = std::int64_t{1} << 20;

namespace project {

inline void Require(bool holds, const std::string& what) {
    if (!holds) throw Violation("project: " + what);
}

inline bool IsRefusal(const std::string& text, const std::string& shown) {
    return MatchesMessage(text, msg::Format(msg::kProjectError, shown, "%s")) ||
           MatchesMessage(text, msg::Format(msg::kProjectMissingEntry, shown, "%s"));
}

// The values a project may hold, as project.json's reader bounds them.
inline void CheckValues(const Document& d) {
    const PictureSource& s = d.source;
    Require(s.sha256.size() == 64 &&
                s.sha256.find_first_not_of("0123456789abcdef") == std::string::npos,
            "source sha256 is not 64 lowercase hex digits");
    Require(s.width >= 1 && s.height >= 1 && s.page >= 0 && s.dpi >= 0,
            "source size, page or dpi out of range");
    Require(!d.curves.empty() && d.curves.size() <= 256, "curve count out of range");
    for (const CorrectionStep& c : d.corrections) {
        Require(std::isfinite(c.angle), "a rotation that is not a number");
        Require(c.threshold >= 0 && c.threshold <= 255, "a threshold out of range");
        for (const PaintStroke& p : c.strokes)
            Require(p.radius >= 1 && p.radius <= kMaxDiscRadius && p.colour <= 0xFFFFFF,
                    "a paint stroke's radius or colour out of range");
    }
    for (const Curve& c : d.curves) {
        Require(c.settings.colour <= 0xFFFFFF, "a curve colour beyond 24 bits");
        Require(c.settings.tolerance >= 0 && c.settings.tolerance <= 300, "tolerance out of range");
        Require(c.settings.divisions >= kMinDivisions && c.settings.divisions <= kMaxDivisions,
                "divisions out of range");
        Require(c.settings.position >= -1 && c.settings.position <= 2 && c.settings.method >= 0 &&
                    c.settings.method <= 1,
                "position or method out of range");
        Require(c.points.size() <= static_cast<std::size_t>(kMaxCurvePoints), "too many points");
        for (const CurvePoint& p : c.points)
            Require(std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.x) &&
                        std::isfinite(p.y) && !p.selected,
                    "a point that is not a number, or selected");
        if (c.scannedWith) {
            const AxisValues& a = c.scannedWith->axes;
            Require(std::isfinite(a.left) && std::isfinite(a.right) && std::isfinite(a.bottom) &&
                        std::isfinite(a.top),
                    "a layout edge that is not a number");
        }
    }
}

inline bool SameLayout(const AxisLayout& a, const AxisLayout& b) {
    return a.region.xmin == b.region.xmin && a.region.xmax == b.region.xmax &&
           a.region.ymin == b.region.ymin && a.region.ymax == b.region.ymax &&
           a.axes.left == b.axes.left && a.axes.right == b.axes.right &&
           a.axes.bottom == b.axes.bottom && a.axes.top == b.axes.top &&
           a.axes.xlog == b.axes.xlog && a.axes.ylog == b.axes.ylog && a.twoPiece == b.twoPiece &&
           a.middle == b.middle && a.split == b.split;
}

inline bool SameStep(const CorrectionStep& a, const CorrectionStep& b) {
    if (a.kind != b.kind || a.angle != b.angle || a.x1 != b.x1 || a.y1 != b.y1 || a.x2 != b.x2 ||
        a.y2 != b.y2 || a.threshold != b.threshold || a.strokes.size() != b.strokes.size())
        return false;
    for (std::size_t i = 0; i < a.strokes.size(); ++i) {
        const PaintStroke& p = a.strokes[i];
        const PaintStroke& q = b.strokes[i];
        if (p.x != q.x || p.y != q.y || p.radius != q.radius || p.colour != q.colour) return false;
    }
    return true;
}

// The first difference between two documents that a save should keep, or "".
inline std::string Difference(const Document& a, const Document& b) {
    if (a.source.path != b.source.path || a.source.page != b.source.page ||
        a.source.dpi != b.source.dpi || a.source.sha256 != b.source.sha256 ||
        a.source.width != b.source.width || a.source.height != b.source.height)
        return "source";
    if (a.corrections.size() != b.corrections.size()) return "correction count";
    for (std::size_t i = 0; i < a.corrections.size(); ++i)
        if (!SameStep(a.corrections[i], b.corrections[i])) return "correction " + std::to_string(i);
    if (!(a.region == b.region)) return "region";
    if (!(a.calibration == b.calibration)) return "calibration";
    if (a.curves.size() != b.curves.size()) return "curve count";
    for (std::size_t i = 0; i < a.curves.size(); ++i) {
        const Curve& x = a.curves[i];
        const Curve& y = b.curves[i];
        const std::string at = "curve " + std::to_string(i) + " ";
        if (x.name != y.name) return at + "name";
        if (!(x.settings == y.settings)) return at + "settings";
        if (x.points != y.points) return at + "points";
        if (x.scanned != y.scanned || x.beforeCorrection != y.beforeCorrection) return at + "flags";
        if (x.scannedWith.has_value() != y.scannedWith.has_value() ||
            (x.scannedWith && !SameLayout(*x.scannedWith, *y.scannedWith)))
            return at + "layout";
    }
    return {};
}

}  // namespace project

// The project in data, read as the open command reads it. Returns the refusal (empty when
// it opened, the corrected picture then in pictures.first).
inline std::string CheckProject(const std::uint8_t* data, std::size_t size,
                                PictureScratch& pictures) {
    using project::Require;
    const std::string shown = "input.vqp";
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Project p;
    try {
        p = ReadProjectMemory(bytes, shown);
    } catch (const std::runtime_error& e) {
        if (!project::IsRefusal(e.what(), shown))
            throw Violation(std::string("project: not one of the program's messages: ") + e.what());
        return e.what();
    } catch (const std::bad_alloc&) {
        throw Violation("project: ran out of memory");
    } catch (const std::exception& e) {
        throw Violation(std::string("project: an exception other than a refusal: ") + e.what());
    }

    Require(!p.corrected.empty(), "opened without a corrected picture");
    Require(
        static_cast<std::int64_t>(p.corrected.width()) * p.corrected.height() <= kMaxPicturePixels,
        "a corrected picture beyond the size cap");
    Require(p.sourceBytes != nullptr, "opened without the source's bytes");
    project::CheckValues(p.document);
    const bool changed = Sha256Hex(*p.sourceBytes) != p.document.source.sha256;
    Require(p.warnings.size() == (changed ? 1u : 0u), "a changed source and its warning disagree");
    for (const std::string& w : p.warnings)
        Require(MatchesMessage(w, msg::kProjectSourceChanged),
                "a warning that is not the program's: " + w);

    if (static_cast<std::int64_t>(p.corrected.width()) * p.corrected.height() <=
        kProjectResaveMaxPixels) {
        std::string saved;
        try {
            saved = ProjectBytes("again.vqp", p.document, p.sourceBytes, p.corrected);
        } catch (const std::runtime_error& e) {
            // The one refusal a project that opened may meet: project.json rewritten with its
            // indentation no longer fits beside the pictures.
            if (e.what() !=
                msg::Format(msg::kCannotWrite, "again.vqp", msg::kWriteReasonProjectTooLarge))
                throw Violation(std::string("project: opened but cannot be saved again: ") +
                                e.what());
        }
        if (!saved.empty()) {
            Project again;
            try {
                again = ReadProjectMemory(saved, shown);
            } catch (const std::exception& e) {
                throw Violation(std::string("project: saved again, it no longer opens: ") +
                                e.what());
            }
            const std::string difference = project::Difference(p.document, again.document);
            Require(difference.empty(), "saved again, the document's " + difference + " changed");
            Require(*again.sourceBytes == *p.sourceBytes,
                    "saved again, the source's bytes changed");
            Require(again.corrected.samePixels(p.corrected),
                    "saved again, the corrected picture changed");
            Require(again.warnings.size() == p.warnings.size(),
                    "saved again, the warnings changed");
            const std::string entry = "source/x.png";
            const int w = p.corrected.width(), h = p.corrected.height();
            Require(
                ProjectJson(again.document, entry, w, h) == ProjectJson(p.document, entry, w, h),
                "saving a project saved once gives another project.json");
        }
    }
    pictures.first = std::move(p.corrected);
    return {};
}

}  // namespace vq::fuzz
