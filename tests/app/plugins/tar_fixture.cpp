/*
 * Writes gzip-compressed ustar archives as one 512-byte header per entry, then each regular file's
 * data padded to whole blocks, then two zero blocks; it also hashes a file to lower-case hex
 * SHA-256. octal() fills the header's numeric fields, and the checksum is computed last, over the
 * otherwise finished header.
 */
#include "tests/app/plugins/tar_fixture.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "tests/support/temp_dir.h"

namespace nimbrel_test {

namespace {

// Zero-padded octal digits filling width - 1 bytes, then the NUL; too large a value is cut to
// the field (the fixtures' values all fit).
void octal(char* field, size_t width, unsigned long value) {
    // The body first runs with i = width - 2, so width 8 and value 0644 give "0000644" and a NUL;
    // digits that do not fit are dropped from the top.
    for (size_t i = width - 1; i-- > 0; value >>= 3) field[i] = char('0' + (value & 7));
    field[width - 1] = '\0';
}

}  // namespace

bool WriteTarGz(const std::string& path, const std::vector<TarFixtureEntry>& entries) {
    gzFile out = gzopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    bool ok = true;
    for (const auto& entry : entries) {
        char header[512] = {};
        std::strncpy(header, entry.name.c_str(), 99);
        octal(header + 100, 8, entry.mode != 0 ? entry.mode : entry.type == '5' ? 0755 : 0644);
        octal(header + 108, 8, 0);
        octal(header + 116, 8, 0);
        octal(header + 124, 12, entry.type == '0' ? entry.content.size() : 0);
        octal(header + 136, 12, 1700000000);
        header[156] = entry.type;
        std::strncpy(header + 157, entry.linkTarget.c_str(), 99);
        std::memcpy(header + 257, "ustar", 6);
        std::memcpy(header + 263, "00", 2);
        // The checksum is summed while its own field holds eight spaces; the six octal digits and
        // the NUL written afterwards leave byte 155 a space.
        std::memset(header + 148, ' ', 8);
        unsigned long sum = 0;
        for (unsigned char c : header) sum += c;
        std::snprintf(header + 148, 8, "%06lo", sum);
        // After a failed write, ok short-circuits all later writes, but gzclose still runs.
        ok = ok && gzwrite(out, header, 512) == 512;
        if (entry.type == '0' && !entry.content.empty()) {
            std::string padded = entry.content;
            padded.resize((padded.size() + 511) / 512 * 512, '\0');
            ok = ok && gzwrite(out, padded.data(), static_cast<unsigned>(padded.size())) == static_cast<int>(padded.size());
        }
    }
    char end[1024] = {};
    ok = ok && gzwrite(out, end, sizeof end) == static_cast<int>(sizeof end);
    return gzclose(out) == Z_OK && ok;
}

std::string Sha256Hex(const std::string& path) {
    const std::vector<uint8_t> bytes = readFile(path);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

}  // namespace nimbrel_test
