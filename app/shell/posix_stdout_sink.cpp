#include <unistd.h>

#include <cerrno>
#include <vector>

#include "app/shell/stdout_sink.h"
#include "core/file.h"
#include "update/http/sigpipe_guard.h"

namespace wqz_nimbrel {

bool WriteDocumentToStandardOutput(const File& file) {
    // A reader that has gone (`nimbrel - | true`) must make the write fail, not end the editor
    // with the document's bytes.
    nimbrel::SigpipeGuard sigpipe;
    std::vector<uint8_t> buffer(1 << 16);
    const uint64_t size = file.getSize();
    for (uint64_t offset = 0; offset < size;) {
        const size_t got = file.readBytes(offset, buffer.data(), buffer.size());
        if (got == 0) return false;
        for (size_t done = 0; done < got;) {
            const ssize_t n = ::write(STDOUT_FILENO, buffer.data() + done, got - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        offset += got;
    }
    return true;
}

}  // namespace wqz_nimbrel
