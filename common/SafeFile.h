// Replacing a file safely: the new contents go to a temporary file beside it, which
// then takes the old file's place in one step, so a full disk or a crash leaves either
// the old file or the complete new one, never a file that only looks complete.
//
// A symbolic link is followed and the file it points to is replaced; the link stays a
// link. A link that points nowhere creates the file it names, as opening it would. An
// existing file keeps its permission bits, and its owner where we may set it.
//
// A device, a pipe or a socket is no file to replace: it is written directly, opened
// for writing without being created or truncated (a socket is connected to), so
// "/dev/null" discards the contents and a named pipe blocks until a reader opens it, as
// any writer would. /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N name a
// descriptor this program already holds; a duplicate of it is written to, so output
// the shell sends to a file with ">>" is appended as the shell asked instead of the
// file behind it being replaced. What was written to a device or a pipe before a
// failure stays written; a reader that has gone fails the write (EPIPE) rather than
// ending the program with SIGPIPE.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vq {

struct SafeFileOptions {
    // Refuses an existing file that may not be written to (its permission bits count
    // even for root), although the rename would not need that permission: a file made
    // read-only is meant to stay as it is.
    bool requireWritableTarget = false;
};

// Its text is "%s に書き込めません: %s" with the path and WriteFailureReason(error); a
// writer with messages of its own chooses them by stage and adds path and reason.
class FileReplaceError : public std::runtime_error {
public:
  enum class Stage {
      Create,  // nothing could be created or opened there; nothing was written
      Write,   // writing, syncing, closing or the rename failed; a replaced file is untouched
  };
  FileReplaceError(Stage stage, int error, const std::string& path);
  Stage stage() const { return stage_; }
  int error() const { return error_; }               // errno of the failed call
  const std::string& path() const { return path_; }  // as the caller named it

private:
    Stage stage_;
    int error_;
    std::string path_;
};

// The reason for a failed write in the program's words (common/Messages.h): a missing
// folder, no permission, a full disk or quota, a read-only file system, a folder of that
// name, a name too long, a part of the path that is no folder; the system's own text
// for anything else.
std::string WriteFailureReason(int error);

// Streams the new contents into the temporary file; commit() puts it in place. Every
// failure throws FileReplaceError after removing the temporary file, and a writer
// destroyed before commit() removes it too, so the target changes only by the rename.
class SafeFileWriter {
public:
    explicit SafeFileWriter(const std::string& path, SafeFileOptions options = {});
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Small pieces are gathered, so a caller may write row by row.
    void write(const void* data, std::size_t size);
    void commit();

private:
    std::string path_;    // as the caller named it, for the error text
    std::string target_;  // the file that is replaced, links resolved
    std::string temp_;
    int fd_ = -1;
    bool direct_ = false;  // a device, a pipe, a socket or a descriptor we hold
    std::vector<char> buffer_;

    void openDirect(const std::string& target, bool socket);
    int send(const char* p, std::size_t size);
    void flush();
    [[noreturn]] void fail(int error);
    void discard();
};

void ReplaceFileContents(const std::string& path, std::string_view bytes,
                         SafeFileOptions options = {});

}  // namespace vq
