// The CSV file of the digitised points.
#pragma once

#include <string>

namespace vq {

// The chosen name with its extension replaced by ".csv" (the extension starts at the
// last "." after the last "/"); ".csv" appended when there is none.
std::string CsvFileName(const std::string& chosen);

// "X,Y,\r\n" then "%f,%f\r\n" per point.
std::string CsvText(const double* xs, const double* ys, int count);

enum class CsvWriteResult { Ok, OpenFailed, WriteFailed };

// Replaces path with CsvText through ReplaceFileContents (common/SafeFile.h), so a full
// disk or a crash never leaves a file that looks complete. OpenFailed when the file
// cannot be created there or is read-only (nothing is written); WriteFailed when
// writing failed (path is untouched).
CsvWriteResult WriteCsvFile(const std::string& path, const double* xs, const double* ys, int count);

}  // namespace vq
