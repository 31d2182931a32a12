/*
 * Computes SHA-256 digests through OpenSSL's EVP interface and returns them as lowercase
 * hexadecimal, either of bytes in memory or of a file read in fixed chunks. A private Digest class
 * owns one context: its constructor sets it up for SHA-256, update feeds data, and hex finishes
 * the digest and formats it. Each public function builds one Digest, feeds it, and calls hex once
 * at the end. A failed OpenSSL call surfaces as std::bad_alloc; a failed open or read surfaces as
 * std::runtime_error.
 */
#include "common/Sha256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "common/Descriptor.h"
#include "common/Messages.h"

namespace vq {

namespace {

// 256 << 10 is 262144 bytes, so a file is hashed in 256 KiB reads and never held whole.
constexpr std::size_t kReadChunk = 256u << 10;

struct FreeDigest {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

class Digest {
  public:
    Digest() : ctx_(EVP_MD_CTX_new()) {
        if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1)
            throw std::bad_alloc();
    }
    void update(const void* data, std::size_t size) {
        if (EVP_DigestUpdate(ctx_.get(), data, size) != 1) throw std::bad_alloc();
    }
    // Finalises the context, so it is called last. Each byte becomes two digits, high nibble
    // first: 0xa5 gives "a5", and SHA-256's 32 bytes give 64 characters.
    std::string hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (EVP_DigestFinal_ex(ctx_.get(), digest, &size) != 1) throw std::bad_alloc();
        static const char kDigits[] = "0123456789abcdef";
        std::string text;
        text.reserve(2 * size);
        for (unsigned int i = 0; i < size; ++i) {
            text += kDigits[digest[i] >> 4];
            text += kDigits[digest[i] & 15];
        }
        return text;
    }

  private:
    // If the constructor throws after allocation, this member is already built and frees the
    // context.
    std::unique_ptr<EVP_MD_CTX, FreeDigest> ctx_;
};

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
    Digest digest;
    digest.update(bytes.data(), bytes.size());
    return digest.hex();
}

std::string Sha256HexOfFile(const std::string& path) {
    // O_NONBLOCK: a named pipe would otherwise hold the open until a writer came. It is
    // refused below with the rest of what is no regular file, and changes nothing for a
    // regular file's reads.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st;
    // fstat checks the descriptor that was actually opened, not the path a second time.
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw std::runtime_error(msg::Format(msg::kCannotOpenFile, path));
    Digest digest;
    std::vector<char> buffer(kReadChunk);
    for (;;) {
        // A return of 0 is end of file. EINTR is retried, and any other error throws.
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(msg::Format(msg::kCannotReadFile, path));
        }
        digest.update(buffer.data(), static_cast<std::size_t>(n));
    }
    return digest.hex();
}

}  // namespace vq
