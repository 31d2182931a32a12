// The project file (.vqp): a document saved whole, to be opened again or applied to other
// pictures as a template. A ZIP archive (document/ProjectArchive.h) holding
//   project.json     the document: source, corrections, region, calibration, curves
//                    (the schema is described in docs/project-format.md)
//   source/<name>    the bytes of the file the picture was opened from, unchanged
//   corrected.png    the picture as corrected, so reopening never depends on replaying
//                    the corrections
// Every refusal to open one is msg::kProjectError naming the file and the reason (or, for an
// entry the archive lacks, msg::kProjectMissingEntry naming both); nothing is opened half.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/Document.h"
#include "imaging/Image.h"

namespace vq {

// The schema version this program writes, and the newest it reads. A project of an older
// version is read as it stands; one of a newer version is refused.
inline constexpr int kProjectVersion = 1;

inline constexpr const char* kProjectJsonEntry = "project.json";
inline constexpr const char* kCorrectedEntry = "corrected.png";
// project.json's largest size: a curve of the most points takes under 1 MiB, and the parsed
// text takes many times its own size in memory.
inline constexpr std::size_t kMaxProjectJsonBytes = std::size_t{16} << 20;

// The file a picture was opened from, read for a project: its bytes (kept with the
// document, so a project saved later stores exactly what was opened) and their SHA-256.
// A file too large to go into a project is described without its bytes.
struct SourceFile {
    std::shared_ptr<const std::string> bytes;
    std::string sha256;
};
SourceFile ReadSourceFile(const std::string& path);
// A picture with no file (pasted): its PNG stands for the file.
SourceFile SourceOfPicture(const Image& picture);

// What a project holds once read.
struct Project {
    Document document;
    // The source's bytes as stored.
    std::shared_ptr<const std::string> sourceBytes;
    Image corrected;
    // Things the user should be told, the project opened all the same (kProjectSourceChanged).
    std::vector<std::string> warnings;
};

// project.json for the document, its source stored as sourceEntry and its corrected picture
// of that size. The document's keptJson, when not empty, is the JSON it was read from: the
// keys it holds that this version does not write are kept.
std::string ProjectJson(const Document& doc, const std::string& sourceEntry, int correctedWidth,
                        int correctedHeight);

// The archive's bytes: project.json, the source's bytes and the corrected picture as PNG.
// Refuses (msg::kCannotWrite at path) a document whose source has no bytes.
std::string ProjectBytes(const std::string& path, const Document& doc,
                         const std::shared_ptr<const std::string>& sourceBytes,
                         const Image& corrected);
// ProjectBytes written over path safely (common/SafeFile.h).
void WriteProject(const std::string& path, const Document& doc,
                  const std::shared_ptr<const std::string>& sourceBytes, const Image& corrected);
// Bytes made by ProjectBytes written over path safely.
void WriteProjectFile(const std::string& path, const std::string& bytes);

// Reads and checks everything before anything is returned: the archive (ProjectArchive.h),
// project.json (JSON, every key this version needs, each value of its kind and within its
// limits, the version not newer than kProjectVersion), the source entry (present, of a kind
// that opens), the corrected picture (a PNG of the recorded size). A source whose bytes no
// longer match the recorded SHA-256 gives a warning.
Project ReadProject(const std::string& path);
// The same into a project whose picture's buffer is reused (a picture of the size already
// there costs no fresh memory). On a refusal into's document stays, but its picture may hold
// other pixels: the buffer has been written.
void ReadProject(const std::string& path, Project& into);
Project ReadProjectMemory(std::string_view bytes, const std::string& shownPath);

// The document of project.json alone (the checks of ReadProject that need no picture);
// shownPath names the project in messages.
Document DocumentFromJson(std::string_view json, const std::string& shownPath);

// A project read to be used as a template: its document alone, checked as ReadProject checks
// it (the pictures are not decoded).
Document ReadTemplate(const std::string& path);

// A template applies to pictures of its source's size: another size is refused with
// kTemplateSizeMismatch naming both.
void CheckTemplateSize(const Document& tmpl, int width, int height);
// The template's corrections (as parameters: the caller makes them on the picture with
// ApplyCorrection), region, calibration and curve settings become the document's. The
// document keeps its own source; its curves have no points yet.
void ApplyTemplate(const Document& tmpl, Document& doc);

}  // namespace vq
