// Helpers shared by the schema tests: schema files written from inline JSON, documents from
// bytes, and capture of the log lines an evaluation writes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/log.h"
#include "core/tag_engine.h"
#include "tests/support/temp_dir.h"

namespace schema_test {

// Writes the JSON text to a file in the folder and loads it.
inline bool loadSchema(wqz_nimbrel::TagEngine& engine, const nimbrel_test::TempDir& dir, const std::string& json,
                       const std::string& name = "schema.json") {
    std::string path = dir.file(name);
    if (!nimbrel_test::writeFile(path, json)) return false;
    return engine.LoadSchemaFromFile(path);
}

inline std::unique_ptr<wqz_nimbrel::File> documentOf(const std::vector<uint8_t>& bytes) {
    return std::unique_ptr<wqz_nimbrel::File>(wqz_nimbrel::File::createFromBuffer(bytes));
}

inline std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Collects log lines while alive.
class LogCapture {
public:
    LogCapture() {
        nimbrel::SetLogCallback([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogCapture() { nimbrel::SetLogCallback(nullptr); }
    std::vector<std::string> lines;
};

}  // namespace schema_test
