// libFuzzer target: a schema loaded from arbitrary text and evaluated over a small document.
// Input: one flags byte, one length byte n, n document bytes, then the schema's JSON text.
// Flags: bit 0 stores only half of the document on disk and appends the rest (so the walk
// crosses the end of the stored bytes); bit 1 also writes the schema back.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/log.h"
#include "core/tag_engine.h"
#include "core/text_convert.h"

using namespace wqz_nimbrel;

namespace {

std::string g_folder;

void writeBytes(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/nimbrel_fuzzXXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    g_folder = folder;
    // SaveTagSchema writes into the working folder.
    if (chdir(folder) != 0) std::abort();
    std::atexit([] {
        for (const char* name : {"/schema.json", "/doc.bin", "/file.json"}) unlink((g_folder + name).c_str());
        rmdir(g_folder.c_str());
    });
    nimbrel::SetLogCallback([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t flags = data[0];
    size_t docLength = std::min<size_t>(data[1], size - 2);
    const uint8_t* doc = data + 2;
    const uint8_t* schema = doc + docLength;
    const size_t schemaLength = size - 2 - docLength;

    const std::string schemaPath = g_folder + "/schema.json";
    writeBytes(schemaPath, schema, schemaLength);

    TagEngine engine;
    // Lower bounds keep each run short; the bounds themselves are what is exercised.
    TagEvalLimits limits;
    limits.maxRegions = 20000;
    limits.maxWork = 2000000;
    limits.maxTextBytes = 1 << 20;
    engine.SetEvalLimits(limits);
    engine.SetScriptCallback([](const std::string&, File*, EvaluatedTagList* list, AliasMap* aliases, StrAliasMap*) {
        (*aliases)[L"script"] = list->count;
        return true;
    });
    if (!engine.LoadSchemaFromFile(schemaPath)) return 0;

    std::unique_ptr<File> document;
    if (flags & 1) {
        const size_t stored = docLength / 2;
        const std::string docPath = g_folder + "/doc.bin";
        writeBytes(docPath, doc, stored);
        document = std::make_unique<File>();
        if (document->fileOpen(s2ws(docPath), (flags & 4) ? 0 : 1 << 20) != FileOpenReadWrite) return 0;
        for (size_t i = stored; i < docLength; ++i) document->appendByte(doc[i]);
    } else {
        document.reset(File::createFromBuffer(std::vector<uint8_t>(doc, doc + docLength)));
    }
    engine.evaluate(document.get());
    // Every region must point at a live entity; reading its fields catches a dangling one.
    uint64_t sum = 0;
    for (const EvaluatedTag& tag : engine.GetTags()->tags) {
        sum += tag.entity ? tag.entity->name.size() + tag.entity->length : 0;
        sum += tag.text.size();
    }
    if (flags & 2) engine.SaveTagSchema();
    engine.invalidate();
    engine.evaluate(nullptr);
    return sum == 0xFFFFFFFFFFFFFFFFull ? 1 : 0;
}
