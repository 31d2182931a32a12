// The batch tool's command line: what to open, the corrections in the order given, the
// scan and where its points go.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/ColumnWalk.h"

namespace vq::cli {

// A command line we cannot run; the text names the option at fault. Exit code 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Step {
    enum class Kind { Rotate, Level, Median, Grey, Binarise };
    Kind kind = Kind::Median;
    // Rotate: the rotate command's choice (0 "90°", 1 "180°", 2 free angle), its
    // direction and, for the free angle, the whole degrees.
    int choice = 0;
    bool clockwise = true;
    int degrees = 0;
    // Level: the line from (x1, y1) to (x2, y2) in picture coordinates.
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Binarise: the threshold, 0..255.
    int threshold = 0;
};

struct IrOption {
    bool on = false;
    int middle = 0;
    int split = 0;
};

struct Options {
    bool help = false;
    bool version = false;
    std::string input;
    std::vector<Step> steps;

    bool scan = false;
    int regionLeft = 0, regionTop = 0, regionRight = 0, regionBottom = 0;

    // Each scan value left empty comes from the settings file, or else the window's default.
    std::optional<int> divisions;
    std::optional<int> tolerance;
    std::optional<RecognitionPosition> position;
    std::optional<int> method;  // 抽出方法 as the settings hold it: 0 first run, 1 curve tracing
    std::optional<std::uint32_t> colour;  // 0x00BBGGRR
    std::optional<double> left, right;    // --x
    std::optional<double> bottom, top;    // --y
    std::optional<IrOption> ir;
    // Logarithmic axes (--xlog, --ylog); the settings file's [Axes] keys turn them on too.
    // In IR mode the X axis stays the two-piece linear one.
    bool xlog = false, ylog = false;
    std::optional<std::string> settings;

    // Which page of a TIFF or PDF to open (from 1), and the resolution of a PDF page.
    std::optional<int> page;
    std::optional<int> dpi;

    // Any scan option was given (with a template or a project they adjust its scan).
    bool scanOptions = false;
    // A project (.vqp) whose corrections, region, calibration and curve settings are applied
    // to the input before the options given here.
    std::optional<std::string> templatePath;
    // The document saved as a project (.vqp).
    std::optional<std::string> saveProject;

    // The automatic set-up: the frame, the axis values and the colour found on the picture
    // (after the template's and the command line's corrections); the scan options given win.
    bool autoSetup = false;
    // Level a slanted chart first (implies autoSetup).
    bool autoLevel = false;
    // What the set-up found, as JSON.
    std::optional<std::string> autoReport;

    std::optional<std::string> saveImage;
    // The corrected picture with the found points drawn as the window draws them at
    // 100 %, and with grid the calibration grid as well.
    std::optional<std::string> overlay;
    bool grid = false;
    std::optional<std::string> csv;  // "-" for standard output
    // The JCAMP-DX file ("-" for standard output), its units (else the settings file's,
    // else automatic) and its X spacing (else the points' median spacing).
    std::optional<std::string> jcamp;
    std::optional<std::string> xunits, yunits;
    std::optional<double> jcampStep;
};

// Throws UsageError. args excludes the program name.
Options ParseCommandLine(const std::vector<std::string>& args);

// The one-line synopsis and a pointer to --help, shown after a usage error.
std::string ShortUsage();
// Everything --help prints.
std::string FullUsage();
// What --version prints: the name and the version, one line.
std::string VersionText();

}  // namespace vq::cli
