#include "document/Document.h"

#include <algorithm>
#include <utility>

#include "common/Messages.h"
#include "common/Numbers.h"
#include "digitise/ScanSettings.h"
#include "imaging/Paint.h"
#include "imaging/Rotate.h"

namespace vq {

std::string PictureSource::Name() const {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Corners::HasArea() const {
    const ScanRegion r = Normalised();
    return r.xmax > r.xmin && r.ymax > r.ymin;
}

int Curve::SelectedCount() const {
    return static_cast<int>(std::count_if(points.begin(), points.end(),
                                          [](const CurvePoint& p) { return p.selected; }));
}

void ApplyCorrection(const CorrectionStep& step, Image& work, const RowHooks& hooks) {
    switch (step.kind) {
        case CorrectionStep::Kind::Level: {
            double angle;
            // A line without length has no direction: the picture stays as it is.
            if (!LevelAngle(step.x1, step.y1, step.x2, step.y2, angle)) return;
            Image turned;
            RotatePicture(work, turned, angle, hooks);
            work = std::move(turned);
            return;
        }
        case CorrectionStep::Kind::Rotate: {
            Image turned;
            RotatePicture(work, turned, step.angle, hooks);
            work = std::move(turned);
            return;
        }
        case CorrectionStep::Kind::Median: {
            // The filter never writes the outermost rows and columns, which keep the
            // picture's own pixels from the copy.
            Image filtered = work;
            MedianPicture(work, filtered, hooks);
            work = std::move(filtered);
            return;
        }
        case CorrectionStep::Kind::Grey: {
            Image grey;
            GreyscalePicture(work, grey, hooks);
            work = std::move(grey);
            return;
        }
        case CorrectionStep::Kind::Binarise: {
            Image binary;
            BinarisePicture(work, binary, step.threshold, hooks);
            work = std::move(binary);
            return;
        }
        case CorrectionStep::Kind::Paint:
            for (const PaintStroke& s : step.strokes) PaintDisc(work, s.x, s.y, s.radius, s.colour);
            return;
    }
}

namespace {

double EdgeValue(const std::string& text, CalibrationError::Field field) {
    try {
        return StrToFloat(text);
    } catch (const std::runtime_error& bad) {
        throw CalibrationError(field, bad.what());
    }
}

int MiddleValue(const Calibration& c) {
    try {
        return StrToInt(c.middle);
    } catch (const std::runtime_error& bad) {
        throw CalibrationError(CalibrationError::Field::Middle, bad.what());
    }
}

}  // namespace

AxisValues ReadAxisValues(const Calibration& c) {
    using F = CalibrationError::Field;
    AxisValues a;
    a.left = EdgeValue(c.left, F::Left);
    a.right = EdgeValue(c.right, F::Right);
    a.bottom = EdgeValue(c.bottom, F::Bottom);
    a.top = EdgeValue(c.top, F::Top);
    a.xlog = c.xlog && !c.ir;
    a.ylog = c.ylog;
    try {
        CheckLogAxes(a, c.ir);
    } catch (const std::runtime_error& bad) {
        const std::pair<F, double> edges[] = {
            {F::Left, a.left}, {F::Right, a.right}, {F::Bottom, a.bottom}, {F::Top, a.top}};
        for (int i = 0; i < 4; ++i)
            if ((i < 2 ? a.xlog : a.ylog) && !(edges[i].second > 0))
                throw CalibrationError(edges[i].first, bad.what());
        throw;
    }
    return a;
}

namespace {

AxisLayout LayoutOf(const Calibration& c, const ScanRegion& region, const AxisValues& axes) {
    AxisLayout layout;
    layout.region = region;
    layout.axes = axes;
    layout.twoPiece = c.ir;
    layout.split = c.split;
    return layout;
}

}  // namespace

AxisLayout MakeLayout(const Calibration& c, const ScanRegion& region) {
    AxisLayout layout = LayoutOf(c, region, ReadAxisValues(c));
    if (c.ir) layout.middle = MiddleValue(c);
    return layout;
}

std::optional<AxisLayout> TryMakeLayout(const Calibration& c, const ScanRegion& region) {
    if (region.xmax <= region.xmin || region.ymax <= region.ymin) return std::nullopt;
    try {
        return MakeLayout(c, region);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

Calibration CalibrationOf(const ScanSettings& s) {
    return Calibration{s.left, s.middle, s.right, s.bottom, s.top, s.ir, s.split, s.xlog, s.ylog};
}

CurveSettings CurveSettingsOf(const ScanSettings& s) {
    return CurveSettings{s.colour, s.tolerance, s.divisions, s.position, s.method};
}

void StoreInto(ScanSettings& s, const Calibration& c, const CurveSettings& curve) {
    s.left = c.left;
    s.middle = c.middle;
    s.right = c.right;
    s.bottom = c.bottom;
    s.top = c.top;
    s.ir = c.ir;
    s.split = c.split;
    s.xlog = c.xlog;
    s.ylog = c.ylog;
    s.colour = curve.colour;
    s.tolerance = curve.tolerance;
    s.divisions = curve.divisions;
    s.position = curve.position;
    s.method = curve.method;
}

Document NewDocument(const ScanSettings& s) {
    Document doc;
    doc.calibration = CalibrationOf(s);
    doc.curve().settings = CurveSettingsOf(s);
    return doc;
}

ScanSetup CurveScanSetup(const Curve& curve, const AxisLayout& layout) {
    ScanSettings s;
    s.divisions = curve.settings.divisions;
    s.tolerance = curve.settings.tolerance;
    s.colour = curve.settings.colour;
    s.method = curve.settings.method;
    return MakeScanSetup(s, layout);
}

CurveScanResult ScanIntoCurve(Document& doc, const Image& picture, const ScanHooks& hooks) {
    Curve& curve = doc.curve();
    const ScanRegion region = doc.region.Normalised();
    // 1. The edge values, read before anything changes; the middle value is read only as
    //    each point needs it, as the settings below read it.
    AxisLayout layout = LayoutOf(doc.calibration, region, ReadAxisValues(doc.calibration));
    if (doc.calibration.ir)
        if (const auto middle = TryStrToInt(doc.calibration.middle)) layout.middle = *middle;
    ScanSetup setup = CurveScanSetup(curve, layout);

    // 2. A part is scanned alone, unless the points stand at columns of a picture a rotation
    //    has since turned: then nothing can be merged among them, and the whole region goes.
    if (curve.beforeCorrection) doc.part = Corners{};
    CurveScanResult result;
    result.part = doc.part.HasArea();
    if (result.part) setup.part = doc.part.Normalised();

    // 3. The settings of each point.
    ScanCallbacks cb;
    cb.beforeColumn = hooks.beforeColumn;
    cb.pump = hooks.pump;
    const Calibration calibration = doc.calibration;
    const int position = curve.settings.position;
    cb.settings = hooks.settings ? hooks.settings : [calibration, position] {
        ScanSettings now;
        now.position = position;
        now.ir = calibration.ir;
        now.middle = calibration.middle;
        now.split = calibration.split;
        try {
            return MakePointSettings(now);
        } catch (const std::runtime_error& bad) {
            throw CalibrationError(CalibrationError::Field::Middle, bad.what());
        }
    };
    curve.scannedWith = layout;

    // 4. The points: a part's are gathered apart and merged once the scan is through.
    if (result.part) {
        std::vector<ScanPoint> found;
        cb.record = [&](const ScanPoint& p) {
            found.push_back(p);
            if (hooks.partFound) hooks.partFound(p);
        };
        result.summary = RunScan(picture, setup, cb);
        MergePartPoints(curve, found, *setup.part);
        result.partFound = static_cast<int>(found.size());
        doc.part = Corners{};
        curve.scanned = true;
        return result;
    }
    curve.points.clear();
    curve.beforeCorrection = false;
    cb.record = [&](const ScanPoint& p) {
        if (curve.points.size() >= static_cast<std::size_t>(kMaxCurvePoints)) return;
        curve.points.push_back(CurvePoint{p.X, p.Y, p.x, p.yr});
        if (hooks.added)
            hooks.added(curve.points.back(), static_cast<int>(curve.points.size()) - 1);
    };
    try {
        result.summary = RunScan(picture, setup, cb);
    } catch (...) {
        // A scan stopped part way keeps what it found, and shows it.
        curve.scanned = curve.scanned || !curve.points.empty();
        throw;
    }
    curve.scanned = true;
    return result;
}

void MergePartPoints(Curve& curve, const std::vector<ScanPoint>& found, const ScanRegion& part) {
    // The same test as the scan's own choice of columns, so each column position is
    // either kept or scanned again, never both.
    auto inPart = [&part](double x) { return x >= part.xmin && x < part.xmax; };
    std::vector<CurvePoint> merged;
    merged.reserve(curve.points.size() + found.size());
    for (const CurvePoint& p : curve.points)
        if (!inPart(p.x)) {
            merged.push_back(p);
            merged.back().selected = false;
        }
    for (const ScanPoint& p : found) merged.push_back(CurvePoint{p.X, p.Y, p.x, p.yr});
    std::stable_sort(merged.begin(), merged.end(),
                     [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
    // A part scanned with more divisions than the scan before it could pass the curve's
    // size; the points furthest right are the ones that do not fit.
    if (merged.size() > static_cast<std::size_t>(kMaxCurvePoints))
        merged.resize(static_cast<std::size_t>(kMaxCurvePoints));
    curve.points = std::move(merged);
}

int DeleteSelectedPoints(Curve& curve) {
    const auto before = curve.points.size();
    std::erase_if(curve.points, [](const CurvePoint& p) { return p.selected; });
    return static_cast<int>(before - curve.points.size());
}

std::string PointsText(const Curve& curve) {
    // Tab-separated, as spreadsheets paste it. The header has no separator at its end:
    // the CSV file keeps its trailing comma for the readers of those files, but a
    // pasted sheet would only gain an empty third column.
    const bool some = curve.SelectedCount() > 0;
    std::string text = "X\tY\n";
    for (const CurvePoint& p : curve.points) {
        if (some && !p.selected) continue;
        text += FormatPrintfF(p.X);
        text += '\t';
        text += FormatPrintfF(p.Y);
        text += '\n';
    }
    return text;
}

PlotDirections PlotDirectionsOf(const Curve& curve) {
    const std::vector<CurvePoint>& p = curve.points;
    auto falls = [&p](double CurvePoint::*value, double CurvePoint::*place, bool otherwise) {
        for (std::size_t k = 1; k < p.size(); ++k)
            if (p[k].*place != p[0].*place && p[k].*value != p[0].*value)
                return (p[k].*value - p[0].*value) * (p[k].*place - p[0].*place) < 0;
        return otherwise;
    };
    const AxisValues a = curve.scannedWith ? curve.scannedWith->axes : AxisValues{};
    PlotDirections d;
    d.reverseX = falls(&CurvePoint::X, &CurvePoint::x, a.left > a.right);
    d.reverseY = !falls(&CurvePoint::Y, &CurvePoint::y, !(a.bottom > a.top));
    return d;
}

PointArrays ArraysOf(const Curve& curve) {
    PointArrays a;
    const std::size_t n = curve.points.size();
    a.X.reserve(n);
    a.Y.reserve(n);
    a.x.reserve(n);
    a.y.reserve(n);
    a.selected.reserve(n);
    for (const CurvePoint& p : curve.points) {
        a.X.push_back(p.X);
        a.Y.push_back(p.Y);
        a.x.push_back(p.x);
        a.y.push_back(p.y);
        a.selected.push_back(p.selected ? 1 : 0);
    }
    return a;
}

}  // namespace vq
