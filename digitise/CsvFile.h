// The CSV file of the digitised points.
#pragma once

#include <string>

#include "common/SafeFile.h"

namespace vq {

// The chosen name with its extension replaced by ".csv" (the extension starts at the
// last "." after the last "/"); ".csv" appended when there is none.
std::string CsvFileName(const std::string& chosen);

// "X,Y,\r\n" then "%f,%f\r\n" per point.
std::string CsvText(const double* xs, const double* ys, int count);

// Replaces path with CsvText through ReplaceFileContents (common/SafeFile.h), so a full
// disk or a crash never leaves a file that looks complete; a device or a pipe is written
// directly. A read-only file is refused. Throws FileReplaceError: stage Create when the
// file cannot be created or opened there or is read-only (nothing is written), Write
// when writing failed (a replaced file is untouched).
void WriteCsvFile(const std::string& path, const double* xs, const double* ys, int count);

// The export's message for a failed write, the same in the window's box and from the
// batch tool: the headline of the stage that failed, then "PATH: reason" on a line of
// its own.
std::string CsvWriteFailureText(const FileReplaceError& error);

}  // namespace vq
