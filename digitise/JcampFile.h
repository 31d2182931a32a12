// The JCAMP-DX file of the digitised points (version 4.24): one spectrum, its Y values
// on evenly spaced X as ##XYDATA=(X++(Y..Y)) in plain numbers.
#pragma once

#include <string>
#include <vector>

namespace vq {

// More points than this are refused before anything is allocated: a step typed a
// thousand times too small over a wide span would otherwise ask for gigabytes.
inline constexpr int kJcampMaxPoints = 1000000;

// The unit names as the file, the settings file and the batch tool spell them.
inline constexpr const char* kJcampPerCm = "1/CM";
inline constexpr const char* kJcampArbitrary = "ARBITRARY UNITS";
inline constexpr const char* kJcampTransmittance = "TRANSMITTANCE";
inline constexpr const char* kJcampAbsorbance = "ABSORBANCE";

// The choices offered for each axis, in the order the window lists them.
const std::vector<std::string>& JcampXUnitNames();
const std::vector<std::string>& JcampYUnitNames();

// The unit written for a choice: one of the names above as it is; "" (automatic), or a
// name the export does not know, gives 1/CM for an IR spectrum and ARBITRARY UNITS
// otherwise (Y: always ARBITRARY UNITS).
std::string JcampXUnits(const std::string& chosen, bool ir);
std::string JcampYUnits(const std::string& chosen);

struct JcampOptions {
    std::string title;   // the picture's file name
    bool ir = false;     // an infrared spectrum: the data type, and 1/CM when automatic
    std::string xunits;  // "" automatic
    std::string yunits;  // "" automatic
    double step = 0;     // the X spacing; 0 takes the median spacing of the points
    std::string origin;
    std::string owner;
};

// The file's text, lines ended by CR LF. The points (xs[k], ys[k]) come in table order
// and are resampled by linear interpolation onto X = FIRSTX + i * DELTAX:
// - the points are sorted by X and points of equal X averaged;
// - FIRSTX is the end of the points' X span where the table starts, and the grid runs
//   towards the other end (DELTAX is negative when the table's last X is below its
//   first, as an IR spectrum read from 4000 down to 400);
// - a given step is kept exactly and the grid stops at the last X within the span;
//   without one, the median distance between neighbouring X values is rounded to the
//   nearest whole division of the span, so the grid ends on the span's other end.
// Throws std::runtime_error with the program's message for fewer than two distinct X
// values, a value that is not finite, a step that is not positive, that leaves fewer
// than two points, or that gives more than kJcampMaxPoints points.
std::string JcampText(const double* xs, const double* ys, int count, const JcampOptions& options);

// ##ORIGIN for points digitised from a picture of that name.
std::string JcampOrigin(const std::string& pictureName);

// The chosen name as saved: .jdx and .dx (any case) are kept; any other extension is
// replaced by .jdx, and .jdx is added to a name without one.
std::string JcampFileName(const std::string& chosen);

// Replaces path with text through ReplaceFileContents (common/SafeFile.h), refusing a
// read-only file as the CSV export does, writing a device or a pipe directly; throws
// FileReplaceError ("%s に書き込めません: %s" with the path and the reason).
void WriteJcampFile(const std::string& path, const std::string& text);

}  // namespace vq
