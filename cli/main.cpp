// velquor-cli: the window's open, correction, scan and export work, run from a command
// line without a display. Every pixel and every number comes from the same functions
// the window calls; this file only strings them together.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cli/CliOptions.h"
#include "common/Messages.h"
#include "common/Numbers.h"
#include "common/ProfileFile.h"
#include "common/SafeFile.h"
#include "common/Settings.h"
#include "correct/Corrections.h"
#include "digitise/CsvFile.h"
#include "digitise/JcampFile.h"
#include "digitise/Overlay.h"
#include "digitise/Scan.h"
#include "digitise/ScanSettings.h"
#include "document/PictureFile.h"
#include "document/PictureIo.h"
#include "imaging/Rotate.h"

namespace vq::cli {

namespace {

using msg::kOutOfMemory;
using msg::kUnknownError;

// A failure whose text the window shows as it stands, in a box of its own rather than
// the error box, so no full stop is added.
class ShownAsIs : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Something the user should know about a run that still gives what it was asked for: the
// exit status stays 0, and standard output carries only the data.
void Warn(const char* text) { std::fprintf(stderr, "velquor-cli: 警告: %s\n", text); }

// The window's status text and a percentage, on standard error and only when a person
// is watching it: scripts that capture standard error get the messages alone.
class Progress {
public:
    Progress() : enabled_(isatty(STDERR_FILENO) == 1) {}
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress() { finish(); }

    void start(const char* status, long long total) {
        finish();
        status_ = status;
        total_ = std::max(total, 1LL);
        shown_ = -1;
        active_ = true;
        update(0);
    }
    void update(long long done) {
        if (!enabled_ || !active_) return;
        const int percent = static_cast<int>(std::clamp(done * 100 / total_, 0LL, 100LL));
        if (percent == shown_) return;
        shown_ = percent;
        std::fprintf(stderr, "\r%s %3d%%", status_, percent);
        std::fflush(stderr);
    }
    void finish() {
        if (enabled_ && active_) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
        }
        active_ = false;
    }
    RowHooks rows() {
        RowHooks hooks;
        hooks.afterRow = [this](int y) { update(y + 1LL); };
        return hooks;
    }

private:
    bool enabled_;
    bool active_ = false;
    const char* status_ = "";
    long long total_ = 1;
    int shown_ = -1;
};

// The scan as the window would run it: the settings (the window's defaults, or a
// settings file the window wrote), then what the command line gives.
struct ScanInputs {
    ScanSettings settings;
    ScanSetup setup;
    JcampSettings jcamp;
};

ScanInputs ResolveScan(const Options& o) {
    ScanInputs in;
    ScanSettings& s = in.settings;
    s = DefaultSettings().scan;
    if (o.settings) {
        // The window reads a missing file as all defaults; a file named on the command
        // line that is not there is far more likely a slip of the keyboard.
        { detail::ReadFile exists(*o.settings); }
        ProfileFile file(*o.settings);
        file.load();
        const Settings stored = ReadSettings(file);
        s = stored.scan;
        in.jcamp = stored.jcamp;
    }
    if (o.xlog) s.xlog = true;
    if (o.ylog) s.ylog = true;
    if (o.divisions) s.divisions = *o.divisions;
    if (o.tolerance) s.tolerance = *o.tolerance;
    if (o.colour) s.colour = *o.colour;
    if (o.position) s.position = static_cast<int>(*o.position);
    if (o.method) s.method = *o.method;
    if (o.ir) {
        s.ir = o.ir->on;
        s.middle = std::to_string(o.ir->middle);
        if (s.ir) s.split = o.ir->split;
    }
    s.split = SplitInRegion(s.split, NormaliseRegion(o.regionLeft, o.regionTop, o.regionRight, o.regionBottom));
    in.setup = MakeScanSetup(s, o.regionLeft, o.regionTop, o.regionRight, o.regionBottom, AxisValues{});
    return in;
}

void Rotate(Image& work, double angle, const char* status, Progress& progress) {
    const RotationGeometry g = ComputeRotation(work.width(), work.height(), angle);
    progress.start(status, g.newHeight);
    Image turned;
    RotatePicture(work, turned, angle, progress.rows());
    work = std::move(turned);
}

void ApplyStep(const Step& step, Image& work, Progress& progress) {
    switch (step.kind) {
        case Step::Kind::Rotate:
            Rotate(work, RotateCommandAngle(step.choice, step.clockwise, step.degrees),
                   msg::kStatusRotate, progress);
            break;
        case Step::Kind::Level: {
            double angle;
            // A line without length has no direction: the picture stays as it is.
            if (LevelAngle(step.x1, step.y1, step.x2, step.y2, angle))
                Rotate(work, angle, msg::kStatusLevel, progress);
            break;
        }
        case Step::Kind::Median: {
            // The filter never writes the outermost rows and columns, which keep the
            // picture's own pixels from the copy.
            Image filtered = work;
            progress.start(msg::kStatusMedian, work.height());
            MedianPicture(work, filtered, progress.rows());
            work = std::move(filtered);
            break;
        }
        case Step::Kind::Grey: {
            Image grey;
            progress.start(msg::kStatusGrey, work.height());
            GreyscalePicture(work, grey, progress.rows());
            work = std::move(grey);
            break;
        }
        case Step::Kind::Binarise: {
            Image binary;
            progress.start(msg::kStatusBinarise, work.height());
            BinarisePicture(work, binary, step.threshold, progress.rows());
            work = std::move(binary);
            break;
        }
    }
    progress.finish();
}

struct Points {
    std::vector<double> xs, ys;
    std::vector<double> columns, rows;  // where each was found in the picture
};

Points Scan(const Image& work, ScanInputs& in, const Options& o, Progress& progress) {
    // The axis texts are read in the start-scan command's order, each only when the
    // command line gives no value in its place (a stored text may not read back).
    const ScanSettings& s = in.settings;
    auto axis = [](const std::optional<double>& given, const std::string& text) {
        return given ? *given : StrToFloat(text);
    };
    const double left = axis(o.left, s.left);
    const double right = axis(o.right, s.right);
    const double bottom = axis(o.bottom, s.bottom);
    const double top = axis(o.top, s.top);
    in.setup.axes = AxisValues{left, right, bottom, top};
    // The two-piece IR axis is always linear: a log X from the settings file is ignored
    // there, as the window ignores its disabled box.
    in.setup.axes.xlog = s.xlog && !s.ir;
    in.setup.axes.ylog = s.ylog;
    if (o.xlog && s.ir) Warn("IRスペクトルモードの X 軸は対数にならないため、--xlog は使われません");
    CheckLogAxes(in.setup.axes, s.ir);

    Points points;
    points.xs.reserve(static_cast<std::size_t>(in.setup.divisions));
    points.ys.reserve(static_cast<std::size_t>(in.setup.divisions));
    long long columns = 0;
    progress.start(msg::kStatusScan, in.setup.divisions);

    ScanCallbacks cb;
    cb.beforeColumn = [&] { progress.update(columns++); };
    cb.settings = [&in] { return MakePointSettings(in.settings); };
    cb.record = [&points](const ScanPoint& p) {
        if (points.xs.size() >= static_cast<std::size_t>(kMaxDivisions)) return;
        points.xs.push_back(p.X);
        points.ys.push_back(p.Y);
        points.columns.push_back(p.x);
        points.rows.push_back(p.yr);
    };
    const ScanSummary summary = RunScan(work, in.setup, cb);
    progress.finish();
    // As the window's status says it: a traced curve that covers only part of the width.
    if (in.setup.method == ScanMethod::Trace && !points.xs.empty() &&
        summary.MissingPercent() > kMissingPercentWorthSaying)
        Warn(msg::Format(msg::kColumnsWithoutPoints, summary.MissingPercent()).c_str());
    return points;
}

// The corrected picture with the points drawn over it as the window's view draws them at
// 100 %, over the grid of the scan's calibration when asked for. In IR mode the grid
// needs the middle value as a whole number, read as a point would read it.
Image Overlaid(const Image& work, const Points& points, const ScanInputs& in, bool grid) {
    Image out = work;
    const OverlayMapping atFullSize{0, 0, 10};
    if (grid) {
        const PointSettings now = MakePointSettings(in.settings);
        AxisLayout layout;
        layout.region = in.setup.region;
        layout.axes = in.setup.axes;
        layout.twoPiece = now.ir;
        layout.middle = now.middle;
        layout.split = in.setup.split;
        DrawCalibrationGrid(out, atFullSize, CalibrationGrid(layout), layout.region,
                            in.settings.colour);
    }
    DrawFoundPoints(out, atFullSize, points.columns.data(), points.rows.data(),
                    static_cast<int>(points.columns.size()), nullptr, in.settings.colour);
    return out;
}

// The export's choices: the command line's, else the settings file's; the title is the
// picture's name without its folder.
JcampOptions JcampFor(const Options& o, const ScanInputs& in) {
    JcampOptions j;
    const std::size_t slash = o.input.rfind('/');
    j.title = slash == std::string::npos ? o.input : o.input.substr(slash + 1);
    j.ir = in.settings.ir;
    j.xunits = o.xunits.value_or(in.jcamp.xunits);
    j.yunits = o.yunits.value_or(in.jcamp.yunits);
    j.step = o.jcampStep.value_or(0);
    j.origin = JcampOrigin(j.title);
    return j;
}

void WriteToStandardOutput(const std::string& text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        throw FileReplaceError(FileReplaceError::Stage::Write, errno != 0 ? errno : EIO,
                               msg::kStandardOutput);
}

// The CSV export's failures read as the window's box reads them.
void WriteCsv(const std::function<void()>& write) {
    try {
        write();
    } catch (const FileReplaceError& e) {
        throw ShownAsIs(CsvWriteFailureText(e));
    }
}

void Run(const Options& o) {
    // The settings come first, so a misnamed file is reported before any picture work.
    ScanInputs scan;
    if (o.scan) scan = ResolveScan(o);

    Image work;
    PictureLoadOptions load;
    if (o.page) load.page = *o.page;
    if (o.dpi) load.dpi = *o.dpi;
    const PictureLoadNotes notes = LoadPictureFile(o.input, work, load);
    if (notes.truncated) Warn(msg::kJpegTruncated);
    if (notes.damaged) Warn(msg::kFileDamaged);
    Progress progress;
    for (const Step& step : o.steps) ApplyStep(step, work, progress);

    Points points;
    if (o.scan) {
        points = Scan(work, scan, o, progress);
        // The header alone is still a valid CSV, but an empty result is more often a wrong
        // colour or region than a blank chart.
        if (points.xs.empty()) Warn(msg::kNoPointsFound);
    }
    // Made before anything is written: points that make no spectrum fail the run with
    // nothing left behind.
    std::string jcamp;
    if (o.jcamp)
        jcamp = JcampText(points.xs.data(), points.ys.data(), static_cast<int>(points.xs.size()),
                          JcampFor(o, scan));

    // Nothing is written until every step and the scan have succeeded, so a failed run
    // leaves no half of its results behind.
    Image overlay;
    if (o.overlay) overlay = Overlaid(work, points, scan, o.grid);
    if (o.saveImage) WritePicture(work, *o.saveImage);
    if (o.overlay) WritePicture(overlay, *o.overlay);
    if (!o.scan) return;
    const int count = static_cast<int>(points.xs.size());
    // The CSV goes to standard output unless a file is named for it, or the JCAMP-DX
    // file is all that is asked for.
    if ((!o.csv && !o.jcamp) || (o.csv && *o.csv == "-")) {
        WriteCsv(
            [&] { WriteToStandardOutput(CsvText(points.xs.data(), points.ys.data(), count)); });
    } else if (o.csv) {
        // The name is used as given: the window replaces the extension because its dialog
        // may return any name, while a script names exactly the file it will read next.
        WriteCsv([&] { WriteCsvFile(*o.csv, points.xs.data(), points.ys.data(), count); });
    }
    if (o.jcamp) {
        if (*o.jcamp == "-")
            WriteToStandardOutput(jcamp);
        else
            WriteJcampFile(*o.jcamp, jcamp);
    }
}

}  // namespace

}  // namespace vq::cli

int main(int argc, char** argv) {
    using namespace vq::cli;
    Options options;
    try {
        options =
            ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "velquor-cli: %s\n%s", e.what(), ShortUsage().c_str());
        return 2;
    }
    if (options.help || options.version) {
        const std::string text = options.help ? FullUsage() : VersionText();
        return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                       std::fflush(stdout) == 0
                   ? 0
                   : 1;
    }

    std::string message;
    try {
        Run(options);
        return 0;
    } catch (const ShownAsIs& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    } catch (const std::bad_alloc&) {
        message = kOutOfMemory;
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = kUnknownError;
    }
    std::fprintf(stderr, "%s\n", vq::msg::WithFullStop(message).c_str());
    return 1;
}
