// SHA-256 checksums as 64 lowercase hexadecimal digits, of bytes in memory and of a file.
#pragma once

#include <string>
#include <string_view>

namespace vq {

std::string Sha256Hex(std::string_view bytes);

// Reads the file at path piecewise, never whole. A missing file or one that is no regular
// file (a folder, a pipe, a device): msg::kCannotOpenFile; a failed read:
// msg::kCannotReadFile. Both name the path as the caller gave it.
std::string Sha256HexOfFile(const std::string& path);

}  // namespace vq
