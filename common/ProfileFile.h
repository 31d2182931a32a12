// The settings file: an INI text edited key by key in place. Section and key names
// match without regard to case; every other line is kept byte for byte.
#pragma once

#include <string>
#include <vector>

namespace vq {

class ProfileFile {
public:
    explicit ProfileFile(std::string path);

    // Reads the file; a missing or unreadable file reads as empty. An unreadable file
    // that exists is never replaced, since its lines would be lost.
    void load();

    // The value of key in section; false when the section or key is missing.
    bool readString(const std::string& section, const std::string& key, std::string& value) const;

    // Replaces the key in place, or adds it at the end of its section, or adds the
    // section at the end of the file; then writes the whole file to a temporary file in
    // the same folder and renames it over the old one, so a crash leaves the old file or
    // the new one. A read-only file or folder is never replaced, nor a file that exists
    // but could not be read: throws FileReplaceError ("%s に書き込めません: %s" with the
    // reason), or std::runtime_error for a name or value holding a line break.
    // Loads the file first if load() has not run. Nothing changes in memory when the
    // write fails.
    void writeString(const std::string& section, const std::string& key, const std::string& value);

    // From holdWrites() on, writeString changes the text in memory only, and flush()
    // writes it as a whole: a run of keys is saved all together or not at all.
    void holdWrites() { holding_ = true; }
    void flush();

    const std::string& path() const { return path_; }
    // The text as it would be written now.
    std::string text() const;

private:
    std::string path_;
    std::vector<std::string> lines_;  // without line ends
    std::string eol_ = "\n";
    bool finalNewline_ = true;
    bool loaded_ = false;
    int unreadable_ = 0;  // errno of a file that is there but could not be read
    bool holding_ = false;
    bool pending_ = false;

    void store(const std::string& text) const;
};

// Values as the settings restore reads them: a missing key, an empty value or a text
// that is not a number gives the fallback. Integers may be "0x"/"$" hexadecimal.
int ReadProfileInt(const ProfileFile& file, const std::string& section, const std::string& key,
                   int fallback);
double ReadProfileReal(const ProfileFile& file, const std::string& section, const std::string& key,
                       double fallback);

}  // namespace vq
