/*
 * Hashes a file with OpenSSL's EVP SHA-256 interface and returns the digest as lower-case hex.
 * Sha256OfFile opens the path and hands the descriptor to Sha256OfDescriptor, which reads it to
 * its end.
 */
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "update/shared/sha256_file.h"

namespace nimbrel {

std::string Sha256OfFile(const std::string& path) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. O_CLOEXEC
    // keeps the descriptor out of any program spawned meanwhile.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return "";
    std::string hex = Sha256OfDescriptor(fd);
    close(fd);
    return hex;
}

std::string Sha256OfDescriptor(int fd) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
    std::vector<unsigned char> piece(64 * 1024);
    while (ok) {
        ssize_t n = read(fd, piece.data(), piece.size());
        // An interrupted read is retried. A read error ends the loop with ok false, and 0 (end of
        // file) ends it with ok unchanged.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        ok = EVP_DigestUpdate(ctx.get(), piece.data(), static_cast<size_t>(n)) == 1;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ok || EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return "";
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    // Each digest byte gives two digits, high nibble first; for example, 0xa5 gives "a5".
    // SHA-256's 32 bytes give 64 digits.
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 15]);
    }
    return hex;
}

}  // namespace nimbrel
