/*
 * Reads and writes whole small files through PlatformFile and replaceFileContents, reporting
 * success as a bool and dropping the FileError detail.
 */
#include "core/text_file_io.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/platform_file.h"

namespace wqz_nimbrel {

bool readWholeFile(const std::string& path, std::string& out) {
    std::unique_ptr<PlatformFile> file;
    FileError error;
    const FileOpenResult status = PlatformFile::open(path, file, error);
    if (status != FileOpenReadWrite && status != FileOpenReadOnly) return false;
    // The buffer is sized from the file's reported size and filled by one read at offset 0. An
    // empty file skips the read, and out changes only on success.
    std::string data(static_cast<size_t>(file->info().size), '\0');
    if (!data.empty() && !file->readAt(0, reinterpret_cast<uint8_t*>(data.data()), data.size())) return false;
    out = std::move(data);
    return true;
}

bool writeFileAtomically(const std::string& path, const std::string& content) {
    // Supplies the content to the replacement piece by piece: each call copies count bytes
    // starting at offset.
    auto source = [&content](uint64_t offset, uint8_t* out, size_t count) {
        std::memcpy(out, content.data() + offset, count);
        return true;
    };
    FileError error;
    return replaceFileContents(path, content.size(), source, nullptr, 1 << 20, error);
}

}  // namespace wqz_nimbrel
