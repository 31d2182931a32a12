/*
 * Fills the "%s" and "%d" holes of the message patterns, one hole per call of replaceFirst, always
 * the leftmost left, and adds the error box's full stop; every function works on its own copy of
 * the pattern.
 */
#include "Messages.h"

namespace vq::msg {

namespace {
std::string replaceFirst(std::string pattern, const char* tag, const std::string& value) {
    auto at = pattern.find(tag);
    // The tag is taken as two bytes long; a pattern without it comes back unchanged.
    if (at != std::string::npos) pattern.replace(at, 2, value);
    return pattern;
}
}  // namespace

std::string Format(const char* pattern, const std::string& text) {
    return replaceFirst(pattern, "%s", text);
}

std::string Format(const char* pattern, const std::string& a, const std::string& b) {
    std::string text = pattern;
    const std::size_t first = text.find("%s");
    if (first == std::string::npos) return text;
    const std::size_t second = text.find("%s", first + 2);
    // The second hole is filled first, so the index of the first stays valid; with one hole, b is
    // dropped.
    if (second != std::string::npos) text.replace(second, 2, b);
    text.replace(first, 2, a);
    return text;
}

std::string Format(const char* pattern, long long number) {
    return replaceFirst(pattern, "%d", std::to_string(number));
}

std::string Format(const char* pattern, long long a, long long b) {
    // Once a is in, the leftmost "%d" left is the second one.
    return replaceFirst(replaceFirst(pattern, "%d", std::to_string(a)), "%d", std::to_string(b));
}

std::string Format(const char* pattern, long long a, long long b, long long c, long long d) {
    return replaceFirst(replaceFirst(Format(pattern, a, b), "%d", std::to_string(c)), "%d",
                        std::to_string(d));
}

std::string WithFullStop(const std::string& message) {
    if (message.empty()) return message;
    unsigned char last = static_cast<unsigned char>(message.back());
    // Multi-byte (Japanese) characters end in a byte above '.', so they get the stop too.
    if (last > static_cast<unsigned char>('.')) return message + ".";
    return message;
}

}  // namespace vq::msg
