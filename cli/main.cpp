// velquor-cli: the window's open, correction, scan and export work, run from a command
// line without a display. Every pixel and every number comes from the same functions
// the window calls; this file only strings them together.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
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
#include "digitise/AutoSetup.h"
#include "digitise/CsvFile.h"
#include "digitise/JcampFile.h"
#include "digitise/Overlay.h"
#include "digitise/Scan.h"
#include "digitise/ScanSettings.h"
#include "document/Document.h"
#include "document/PictureFile.h"
#include "document/PictureIo.h"
#include "document/Project.h"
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

// The automatic set-up could not read a field the run needs: exit status 3.
class NeedsAPerson : public std::runtime_error {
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

// The settings a scan starts from: the window's defaults, or a settings file the window
// wrote.
struct Stored {
    ScanSettings scan;
    JcampSettings jcamp;
};

Stored ReadStored(const Options& o) {
    Stored in;
    in.scan = DefaultSettings().scan;
    if (o.settings) {
        // The window reads a missing file as all defaults; a file named on the command
        // line that is not there is far more likely a slip of the keyboard.
        { detail::ReadFile exists(*o.settings); }
        ProfileFile file(*o.settings);
        file.load();
        const Settings stored = ReadSettings(file);
        in.scan = stored.scan;
        in.jcamp = stored.jcamp;
    }
    return in;
}

// A number given on the command line as the text the calibration holds: the shortest text
// that reads back as the same double.
std::string NumberText(double value) {
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

// The command line's scan options over the document's own (the defaults, the settings
// file's or a template's).
void ApplyScanOptions(const Options& o, Document& doc) {
    Calibration& c = doc.calibration;
    CurveSettings& s = doc.curve().settings;
    if (o.scan) doc.region = Corners{o.regionLeft, o.regionTop, o.regionRight, o.regionBottom};
    if (o.xlog) c.xlog = true;
    if (o.ylog) c.ylog = true;
    if (o.divisions) s.divisions = *o.divisions;
    if (o.tolerance) s.tolerance = *o.tolerance;
    if (o.colour) s.colour = *o.colour;
    if (o.position) s.position = static_cast<int>(*o.position);
    if (o.method) s.method = *o.method;
    if (o.left) c.left = NumberText(*o.left);
    if (o.right) c.right = NumberText(*o.right);
    if (o.bottom) c.bottom = NumberText(*o.bottom);
    if (o.top) c.top = NumberText(*o.top);
    if (o.ir) {
        c.ir = o.ir->on;
        c.middle = std::to_string(o.ir->middle);
        if (c.ir) c.split = o.ir->split;
    }
    c.split = SplitInRegion(c.split, doc.region.Normalised());
    // The two-piece IR axis is always linear: a log X from the settings file is ignored
    // there, as the window ignores its disabled box.
    if (o.xlog && c.ir)
        Warn("IRスペクトルモードの X 軸は対数にならないため、--xlog は使われません");
}

CorrectionStep StepOf(const Step& step) {
    CorrectionStep c;
    switch (step.kind) {
        case Step::Kind::Rotate:
            c.kind = CorrectionStep::Kind::Rotate;
            c.angle = RotateCommandAngle(step.choice, step.clockwise, step.degrees);
            break;
        case Step::Kind::Level:
            c.kind = CorrectionStep::Kind::Level;
            c.x1 = step.x1;
            c.y1 = step.y1;
            c.x2 = step.x2;
            c.y2 = step.y2;
            break;
        case Step::Kind::Median:
            c.kind = CorrectionStep::Kind::Median;
            break;
        case Step::Kind::Grey:
            c.kind = CorrectionStep::Kind::Grey;
            break;
        case Step::Kind::Binarise:
            c.kind = CorrectionStep::Kind::Binarise;
            c.threshold = step.threshold;
            break;
    }
    return c;
}

// A correction with the window's status text and its rows as the progress.
void Correct(const CorrectionStep& step, Image& work, Progress& progress) {
    using K = CorrectionStep::Kind;
    double angle = step.angle;
    switch (step.kind) {
        case K::Level:
            if (!LevelAngle(step.x1, step.y1, step.x2, step.y2, angle)) return;
            [[fallthrough]];
        case K::Rotate:
            progress.start(step.kind == K::Level ? msg::kStatusLevel : msg::kStatusRotate,
                           ComputeRotation(work.width(), work.height(), angle).newHeight);
            break;
        case K::Median:
            progress.start(msg::kStatusMedian, work.height());
            break;
        case K::Grey:
            progress.start(msg::kStatusGrey, work.height());
            break;
        case K::Binarise:
            progress.start(msg::kStatusBinarise, work.height());
            break;
        case K::Paint:
            break;
    }
    ApplyCorrection(step, work, progress.rows());
    progress.finish();
}

void Scan(const Image& work, Document& doc, Progress& progress) {
    long long columns = 0;
    progress.start(msg::kStatusScan, ClampDivisions(doc.curve().settings.divisions));
    ScanHooks hooks;
    hooks.beforeColumn = [&] { progress.update(columns++); };
    const CurveScanResult result = ScanIntoCurve(doc, work, hooks);
    progress.finish();
    // As the window's status says it: a traced curve that covers only part of the width.
    const Curve& curve = doc.curve();
    if (curve.settings.method == 1 && !curve.points.empty() &&
        result.summary.MissingPercent() > kMissingPercentWorthSaying)
        Warn(msg::Format(msg::kColumnsWithoutPoints, result.summary.MissingPercent()).c_str());
}

// The corrected picture with the points drawn over it as the window's view draws them at
// 100 %, over the grid of the calibration when asked for.
Image Overlaid(const Image& work, const Document& doc, bool grid) {
    Image out = work;
    const OverlayMapping atFullSize{0, 0, 10};
    const Curve& curve = doc.curve();
    if (grid) {
        const AxisLayout layout = MakeLayout(doc.calibration, doc.region.Normalised());
        DrawCalibrationGrid(out, atFullSize, CalibrationGrid(layout), layout.region,
                            curve.settings.colour);
    }
    if (curve.scanned) {
        const PointArrays points = ArraysOf(curve);
        DrawFoundPoints(out, atFullSize, points.x.data(), points.y.data(),
                        static_cast<int>(points.x.size()), nullptr, curve.settings.colour);
    }
    return out;
}

// The export's choices: the command line's, else the settings file's; the title is the
// picture's name without its folder.
JcampOptions JcampFor(const Options& o, const Document& doc, const JcampSettings& stored) {
    JcampOptions j;
    j.title = doc.source.Name().empty() ? std::string("clipboard") : doc.source.Name();
    j.ir = doc.calibration.ir;
    j.xunits = o.xunits.value_or(stored.xunits);
    j.yunits = o.yunits.value_or(stored.yunits);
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

// The report of the set-up, written even when the run stops for a person: it says why.
void WriteReport(const Options& o, const AutoResult& r) {
    if (!o.autoReport) return;
    const std::string text = AutoReportJson(r);
    if (*o.autoReport == "-")
        WriteToStandardOutput(text);
    else
        ReplaceFileContents(*o.autoReport, text);
}

// The automatic set-up over the corrected picture: a slanted chart levelled first when asked,
// the found fields (or, with a template, the template's set-up carried onto the found frame)
// written into the document, and the command line's options over them. A field that neither
// the set-up read with confidence nor an option gave stops the run with status 3.
void AutoRun(const Options& o, Document& doc, Image& work, const Project* tmpl,
             Progress& progress) {
    std::unique_ptr<TextReader> reader = MakeTesseractReader();
    AutoOptions options;
    options.level = o.autoLevel;
    progress.start(msg::kStatusAuto, 100);
    options.progress = [&](int p) { progress.update(p); };
    AutoResult r = AutoSetup(work, *reader, options);
    progress.finish();
    if (r.levelling) Correct(*r.levelling, work, progress);
    if (o.scan) SetAutoRegion(r, Corners{o.regionLeft, o.regionTop, o.regionRight, o.regionBottom});
    std::string missing;
    if (tmpl) {
        if (r.levelling) doc.corrections.push_back(*r.levelling);
        const TemplateMapping m =
            MapTemplate(tmpl->document, FindFrame(tmpl->corrected), r.frame, doc);
        r.templateResidual = m.residual;
        if (!m.ok)
            missing =
                msg::Format(msg::kAutoFieldNotRead, std::string(msg::kAutoFieldTemplate), m.reason);
    } else {
        ApplyAutoSetup(doc, r, r.colour);
        const bool needMiddle = o.ir ? o.ir->on : r.ir;
        const std::pair<bool, const AutoField*> fields[] = {
            {o.left.has_value(), &r.left},
            {o.right.has_value(), &r.right},
            {o.bottom.has_value(), &r.bottom},
            {o.top.has_value(), &r.top},
            {!needMiddle || o.ir.has_value(), &r.middle}};
        for (const auto& [given, field] : fields)
            if (!given && !field->filled && missing.empty()) missing = field->reason;
        if (missing.empty() && !o.colour && r.colour < 0)
            missing = msg::Format(msg::kAutoFieldNotRead, std::string(msg::kAutoFieldColour),
                                  r.colourReason);
    }
    WriteReport(o, r);
    if (!missing.empty()) throw NeedsAPerson(msg::Format(msg::kAutoNeedsPerson, missing));
}

void Run(const Options& o) {
    // The settings and the template come first, so a misnamed file is reported before any
    // picture work.
    const Stored stored = ReadStored(o);
    std::optional<Document> tmpl;
    // With the set-up, the template's own picture gives its frame.
    std::optional<Project> tmplProject;
    if (o.templatePath && o.autoSetup) {
        tmplProject = ReadProject(*o.templatePath);
        tmpl = tmplProject->document;
    } else if (o.templatePath) {
        tmpl = ReadTemplate(*o.templatePath);
    }

    Document doc = NewDocument(stored.scan);
    Image work;
    std::shared_ptr<const std::string> sourceBytes;
    Progress progress;
    bool scan = o.scan;
    if (IsProjectPath(o.input)) {
        // A project opens as it was saved; its points stand unless the scan is adjusted.
        Project project = ReadProject(o.input);
        for (const std::string& w : project.warnings) Warn(w.c_str());
        doc = std::move(project.document);
        work = std::move(project.corrected);
        sourceBytes = std::move(project.sourceBytes);
        scan = scan || o.scanOptions;
    } else {
        PictureLoadOptions load;
        if (o.page) load.page = *o.page;
        if (o.dpi) load.dpi = *o.dpi;
        const PictureLoadNotes notes = LoadPictureFile(o.input, work, load);
        if (notes.truncated) Warn(msg::kJpegTruncated);
        if (notes.damaged) Warn(msg::kFileDamaged);
        doc.source.path = std::filesystem::absolute(o.input).string();
        doc.source.page = o.page.value_or(0);
        doc.source.dpi = PictureKindOf(o.input) == PictureKind::Pdf ? load.dpi : 0;
        doc.source.width = work.width();
        doc.source.height = work.height();
        if (o.saveProject) {
            SourceFile file = ReadSourceFile(o.input);
            doc.source.sha256 = file.sha256;
            sourceBytes = std::move(file.bytes);
        }
        if (tmpl) {
            // A template is made for the pictures of one form: one of another size is not,
            // unless the set-up carries it onto this picture's frame.
            if (!o.autoSetup) CheckTemplateSize(*tmpl, work.width(), work.height());
            for (const CorrectionStep& step : tmpl->corrections) Correct(step, work, progress);
            ApplyTemplate(*tmpl, doc);
            scan = true;
        }
    }
    for (const Step& given : o.steps) {
        const CorrectionStep step = StepOf(given);
        Correct(step, work, progress);
        doc.corrections.push_back(step);
        // As in the window: points read before a turn keep their values, not their places.
        if ((step.kind == CorrectionStep::Kind::Rotate ||
             step.kind == CorrectionStep::Kind::Level) &&
            !doc.curve().points.empty()) {
            doc.curve().beforeCorrection = true;
            doc.curve().scanned = false;
        }
    }

    if (o.autoSetup) {
        AutoRun(o, doc, work, tmplProject ? &*tmplProject : nullptr, progress);
        scan = true;
    }
    if (scan) {
        ApplyScanOptions(o, doc);
        Scan(work, doc, progress);
        // The header alone is still a valid CSV, but an empty result is more often a wrong
        // colour or region than a blank chart.
        if (doc.curve().points.empty()) Warn(msg::kNoPointsFound);
    }
    const PointArrays points = ArraysOf(doc.curve());
    const int count = static_cast<int>(points.X.size());
    // Made before anything is written: points that make no spectrum fail the run with
    // nothing left behind.
    std::string jcamp;
    if (o.jcamp)
        jcamp = JcampText(points.X.data(), points.Y.data(), count, JcampFor(o, doc, stored.jcamp));
    std::string project;
    if (o.saveProject) project = ProjectBytes(*o.saveProject, doc, sourceBytes, work);

    // Nothing is written until every step and the scan have succeeded, so a failed run
    // leaves no half of its results behind.
    Image overlay;
    if (o.overlay) overlay = Overlaid(work, doc, o.grid);
    if (o.saveImage) WritePicture(work, *o.saveImage);
    if (o.overlay) WritePicture(overlay, *o.overlay);
    if (o.saveProject) WriteProjectFile(*o.saveProject, project);
    const bool results = scan || IsProjectPath(o.input);
    if (!results) return;
    // The CSV goes to standard output unless a file is named for it, the JCAMP-DX file or
    // the project is all that is asked for.
    if ((!o.csv && !o.jcamp && !o.saveProject) || (o.csv && *o.csv == "-")) {
        WriteCsv([&] { WriteToStandardOutput(CsvText(points.X.data(), points.Y.data(), count)); });
    } else if (o.csv) {
        // The name is used as given: the window replaces the extension because its dialog
        // may return any name, while a script names exactly the file it will read next.
        WriteCsv([&] { WriteCsvFile(*o.csv, points.X.data(), points.Y.data(), count); });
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
    } catch (const NeedsAPerson& e) {
        std::fprintf(stderr, "velquor-cli: %s\n", e.what());
        return 3;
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
