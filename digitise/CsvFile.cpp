#include "CsvFile.h"

#include <stdexcept>

#include "common/Messages.h"
#include "common/Numbers.h"
#include "common/SafeFile.h"

namespace vq {

std::string CsvFileName(const std::string& chosen) {
    const std::size_t slash = chosen.rfind('/');
    const std::size_t dot = chosen.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? chosen.substr(0, dot) : chosen) + ".csv";
}

std::string CsvText(const double* xs, const double* ys, int count) {
    if (count < 0) throw std::invalid_argument("negative point count");
    if (count > 0 && (xs == nullptr || ys == nullptr))
        throw std::invalid_argument("missing point values");
    // The file has always had Windows line ends, and the header line ends with a comma;
    // readers of these files expect both.
    std::string text = "X,Y,\r\n";
    text.reserve(text.size() + static_cast<std::size_t>(count) * 24);
    for (int k = 0; k < count; ++k) {
        text += FormatPrintfF(xs[k]);
        text += ',';
        text += FormatPrintfF(ys[k]);
        text += "\r\n";
    }
    return text;
}

void WriteCsvFile(const std::string& path, const double* xs, const double* ys, int count) {
    const std::string text = CsvText(xs, ys, count);
    // A file that could not be opened for writing is refused as it always was, although
    // the rename would not need its write permission.
    ReplaceFileContents(path, text, {.requireWritableTarget = true});
}

std::string CsvWriteFailureText(const FileReplaceError& error) {
    const char* headline = error.stage() == FileReplaceError::Stage::Create ? msg::kCsvOpenFailed
                                                                            : msg::kCsvWriteFailed;
    return std::string(headline) + "\n" +
           msg::Format(msg::kCsvFailureDetail, error.path(), WriteFailureReason(error.error()));
}

}  // namespace vq
