#include "ProfileFile.h"

#include "Messages.h"
#include "Numbers.h"
#include "SafeFile.h"

#include <cerrno>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vq {

namespace {

// A settings file is a few hundred bytes; anything this large is not ours, and reading
// it whole would be an allocation we cannot justify.
constexpr std::size_t kMaxFileSize = 16u << 20;

// A carriage return counts as a blank so that the lines of a file with mixed line ends,
// which keep their CR as text, still read cleanly.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

// "[Name]", blanks allowed around and inside the brackets; text after "]" is ignored.
bool sectionOf(const std::string& line, std::string_view& name) {
    std::string_view text = trim(line);
    if (text.empty() || text.front() != '[') return false;
    auto close = text.find(']');
    if (close == std::string_view::npos) return false;
    name = trim(text.substr(1, close - 1));
    return true;
}

// "key=value"; comments (";") and section lines are never keys.
bool keyOf(const std::string& line, std::string_view& key, std::size_t& equals) {
    std::string_view text = trim(line);
    if (text.empty() || text.front() == ';' || text.front() == '[') return false;
    equals = line.find('=');
    if (equals == std::string::npos) return false;
    key = trim(std::string_view(line).substr(0, equals));
    return true;
}

// Index of the first section called `section`, and the end of its lines (the next
// section line or the end of the file). Only the first of two equally named sections
// is ever read or written, so reading and writing always agree on where a key lives.
bool findSection(const std::vector<std::string>& lines, const std::string& section,
                 std::size_t& begin, std::size_t& end) {
    std::string_view name;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (sectionOf(lines[i], name) && sameName(name, section)) {
            begin = i;
            end = i + 1;
            while (end < lines.size() && !sectionOf(lines[end], name)) ++end;
            return true;
        }
    }
    return false;
}

bool findKey(const std::vector<std::string>& lines, std::size_t begin, std::size_t end,
             const std::string& key, std::size_t& index, std::size_t& equals) {
    std::string_view name;
    for (std::size_t i = begin + 1; i < end; ++i) {
        if (keyOf(lines[i], name, equals) && sameName(name, key)) {
            index = i;
            return true;
        }
    }
    return false;
}

bool hasAny(const std::string& text, const char* characters) {
    return text.find_first_of(characters) != std::string::npos;
}

}  // namespace

ProfileFile::ProfileFile(std::string path) : path_(std::move(path)) {}

void ProfileFile::load() {
    lines_.clear();
    eol_ = "\n";
    finalNewline_ = true;
    unreadable_ = 0;
    loaded_ = true;

    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // No file (or no folder) is the first start; anything else means a file is there
        // that we cannot see, and writing over it would lose its lines.
        if (errno != ENOENT && errno != ENOTDIR) unreadable_ = errno;
        return;
    }
    std::string data;
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        unreadable_ = errno;
    else if (S_ISDIR(info.st_mode))
        unreadable_ = EISDIR;
    else if (!S_ISREG(info.st_mode))
        unreadable_ = EINVAL;
    else if (static_cast<unsigned long long>(info.st_size) > kMaxFileSize)
        unreadable_ = EFBIG;
    char buffer[4096];
    while (unreadable_ == 0) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            unreadable_ = errno;
        } else if (got == 0) {
            break;
        } else if (data.size() + static_cast<std::size_t>(got) > kMaxFileSize) {
            unreadable_ = EFBIG;
        } else {
            data.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    if (unreadable_ != 0) return;

    // The file is CRLF when every line end in it is; a file with mixed ends is treated
    // as LF and its stray CRs stay in the line text, so those lines survive unchanged.
    std::size_t lineEnds = 0;
    std::size_t crlfEnds = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '\n') {
            ++lineEnds;
            if (i > 0 && data[i - 1] == '\r') ++crlfEnds;
        }
    }
    bool crlf = lineEnds > 0 && crlfEnds == lineEnds;
    if (crlf) eol_ = "\r\n";

    std::size_t start = 0;
    while (start < data.size()) {
        std::size_t newline = data.find('\n', start);
        if (newline == std::string::npos) {
            lines_.push_back(data.substr(start));
            finalNewline_ = false;
            break;
        }
        std::size_t stop = crlf ? newline - 1 : newline;
        lines_.push_back(data.substr(start, stop - start));
        start = newline + 1;
    }
}

bool ProfileFile::readString(const std::string& section, const std::string& key,
                             std::string& value) const {
    std::size_t begin = 0, end = 0, index = 0, equals = 0;
    if (!findSection(lines_, section, begin, end)) return false;
    if (!findKey(lines_, begin, end, key, index, equals)) return false;
    value = std::string(trim(std::string_view(lines_[index]).substr(equals + 1)));
    return true;
}

void ProfileFile::writeString(const std::string& section, const std::string& key,
                              const std::string& value) {
    if (!loaded_) load();
    // Names and values that could not be read back from their line cannot be written.
    if (hasAny(section, "]\r\n") || trim(section).size() != section.size() || key.empty() ||
        hasAny(key, "=\r\n") || trim(key).size() != key.size() || key.front() == ';' ||
        key.front() == '[' || hasAny(value, "\r\n")) {
        throw std::runtime_error(
            msg::Format(msg::kCannotWrite, path_, msg::kWriteReasonBadSetting));
    }

    if (unreadable_ != 0)
        throw FileReplaceError(FileReplaceError::Stage::Create, unreadable_, path_);

    std::vector<std::string> lines = lines_;
    bool finalNewline = finalNewline_;
    std::size_t begin = 0, end = 0, index = 0, equals = 0;
    if (findSection(lines, section, begin, end)) {
        if (findKey(lines, begin, end, key, index, equals)) {
            // The key keeps its own spelling and the blanks around "="; only the value
            // changes. A CR left in the line's text (a file with mixed ends) stays at its end.
            std::string& line = lines[index];
            std::size_t valueStart = equals + 1;
            while (valueStart < line.size() && (line[valueStart] == ' ' || line[valueStart] == '\t'))
                ++valueStart;
            std::string tail = !line.empty() && line.back() == '\r' ? "\r" : "";
            line = line.substr(0, valueStart) + value + tail;
        } else {
            // After the section's last non-blank line, so the blank lines that separate it
            // from the next section stay between them.
            std::size_t last = begin;
            for (std::size_t i = begin + 1; i < end; ++i) {
                if (!trim(lines[i]).empty()) last = i;
            }
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last + 1), key + "=" + value);
            if (last + 2 == lines.size()) finalNewline = true;
        }
    } else {
        // A new section is set off by one blank line, unless the file already ends in one.
        if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
        lines.push_back("[" + section + "]");
        lines.push_back(key + "=" + value);
        finalNewline = true;
    }

    if (holding_) {
        lines_ = std::move(lines);
        finalNewline_ = finalNewline;
        pending_ = true;
        return;
    }
    std::string newText;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        newText += lines[i];
        if (i + 1 < lines.size() || finalNewline) newText += eol_;
    }
    store(newText);
    lines_ = std::move(lines);
    finalNewline_ = finalNewline;
}

void ProfileFile::flush() {
    if (!pending_) return;
    store(text());
    pending_ = false;
}

std::string ProfileFile::text() const {
    std::string result;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        result += lines_[i];
        if (i + 1 < lines_.size() || finalNewline_) result += eol_;
    }
    return result;
}

void ProfileFile::store(const std::string& text) const {
    // The permission bits count even for a user whom they do not bind (root): a file
    // marked read-only for everyone is meant to stay as it is.
    ReplaceFileContents(path_, text, {.requireWritableTarget = true});
}

int ReadProfileInt(const ProfileFile& file, const std::string& section, const std::string& key,
                   int fallback) {
    std::string text;
    if (!file.readString(section, key, text) || text.empty()) return fallback;
    return TryParseProfileInt(text).value_or(fallback);
}

double ReadProfileReal(const ProfileFile& file, const std::string& section, const std::string& key,
                       double fallback) {
    std::string text;
    if (!file.readString(section, key, text) || text.empty()) return fallback;
    return TryStrToFloat(text).value_or(fallback);
}

}  // namespace vq
