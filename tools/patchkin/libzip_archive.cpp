/*
 * Lists a ZIP archive's entries through libzip and streams an entry's bytes to a callback. Open
 * reads each entry's stored name and, for archives made on Unix, its file type and permission bits
 * into a ZipEntry. Read is then called with those entries while the archive stays open, and the
 * destructor discards the handle.
 */
#include <sys/stat.h>
#include <zip.h>

#include "tools/patchkin/zip_archive.h"

namespace patchkin {

struct ZipArchive::Handle {
    zip_t* zip = nullptr;
};

ZipArchive::ZipArchive() : handle(std::make_unique<Handle>()) {}

ZipArchive::~ZipArchive() {
    if (handle->zip) zip_discard(handle->zip);
}

bool ZipArchive::Open(const std::string& path) {
    int error = 0;
    // ZIP_CHECKCONS has libzip check the archive's consistency when opening it. The archive is
    // read-only, so zip_discard has nothing to write back.
    handle->zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!handle->zip) return false;
    zip_int64_t count = zip_get_num_entries(handle->zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(handle->zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0 ||
            !(st.valid & ZIP_STAT_NAME))
            return false;
        ZipEntry entry;
        entry.index = static_cast<uint64_t>(i);
        entry.name = st.name;
        entry.directory = !entry.name.empty() && entry.name.back() == '/';
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(handle->zip, entry.index, 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX) {
            // On Unix the upper 16 bits of the external attributes hold st_mode. For example,
            // 0100755 gives type S_IFREG and mode 0755. A type of 0 counts as an ordinary entry,
            // and all-zero permission bits leave hasMode false.
            uint32_t unixMode = attributes >> 16;
            uint32_t type = unixMode & S_IFMT;
            if (type == S_IFDIR) entry.directory = true;
            entry.special = type != 0 && type != S_IFREG && type != S_IFDIR;
            entry.hasMode = (unixMode & 07777) != 0;
            entry.mode = unixMode & 07777;
        }
        entries.push_back(entry);
    }
    return true;
}

bool ZipArchive::Read(const ZipEntry& entry, const std::function<bool(const char*, size_t)>& sink) {
    zip_file_t* file = zip_fopen_index(handle->zip, entry.index, 0);
    if (!file) return false;
    char piece[65536];
    bool ok = true;
    for (;;) {
        zip_int64_t n = zip_fread(file, piece, sizeof piece);
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (!sink(piece, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    if (zip_fclose(file) != 0) ok = false;
    return ok;
}

}  // namespace patchkin
