// Schemas and files crafted to loop, recurse, explode or read past the stored bytes: the
// evaluation ends cleanly with the regions found so far and says which limit stopped it.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/tag_engine.h"
#include "core/text_convert.h"
#include "tests/core/schema_fixture.h"

using namespace wqz_nimbrel;
using nimbrel_test::TempDir;
using schema_test::documentOf;
using schema_test::loadSchema;
using schema_test::LogCapture;

namespace {

// Splices the two raw JSON texts into a version-1 schema without escaping them, so callers must
// pass valid JSON. The default definitions are an empty object.
std::string schemaOf(const std::string& tags, const std::string& definitions = "{}") {
    return R"({"version": 1, "definitions": )" + definitions + R"(, "tags": )" + tags + "}";
}

// Holds what one evaluation leaves behind: the region count, the stop reason and the log lines.
// The stop reason is empty when no limit ended the evaluation, as the legitimate cases check.
struct Outcome {
    uint32_t regions = 0;
    std::string stopReason;
    std::vector<std::string> log;
};

// Each call builds a new temporary folder and engine, so no schema or result carries over between
// calls. The limits are set before the schema loads. A default-constructed TagEvalLimits keeps the
// defaults that later checks compare against.
Outcome evaluate(const std::string& schema, File* document, const TagEvalLimits& limits = {}) {
    TempDir dir;
    TagEngine engine;
    engine.SetEvalLimits(limits);
    EXPECT_TRUE(loadSchema(engine, dir, schema));
    // The capture begins only after loading, so the single line that expectStoppedBy demands is
    // one written while evaluating.
    LogCapture capture;
    auto started = std::chrono::steady_clock::now();
    engine.evaluate(document);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));  // hang guard only
    return {engine.GetNumTags(), engine.GetLastStopReason(), capture.lines};
}

// Passes only when the limit's word appears both in the stop reason and in the one log line, and
// that line begins with the engine's prefix. rfind at position 0 can match only at the start, so
// it works as a prefix test. The size ASSERT returns before log[0] can be read from an empty log.
void expectStoppedBy(const Outcome& outcome, const std::string& limit) {
    EXPECT_NE(outcome.stopReason.find(limit), std::string::npos) << outcome.stopReason;
    ASSERT_EQ(outcome.log.size(), 1u);  // one line per evaluation
    EXPECT_EQ(outcome.log[0].rfind("[TagEngine] ", 0), 0u) << outcome.log[0];
    EXPECT_NE(outcome.log[0].find(limit), std::string::npos) << outcome.log[0];
}

}  // namespace

TEST(TagEngineLimits, SelfReferencingDefinitionsStopAtTheNestingLimit) {
    auto doc = documentOf(std::vector<uint8_t>(64, 0));
    // Covers three shapes of endless self-reference: a ref to its own definition, a 1000-element
    // array whose template is itself, and two definitions that call each other through a ref and a
    // two-element array.
    const char* definitions[] = {
        R"({"loop": [{"name": "r", "type": "ref", "template": "loop"}]})",
        R"({"loop": [{"name": "a", "type": "array", "count": 1000, "template": "loop"}]})",
        R"({"a": [{"type": "ref", "template": "b"}], "b": [{"type": "array", "count": 2, "template": "a"}]})",
    };
    for (const char* defs : definitions) {
        SCOPED_TRACE(defs);
        // The root refers to both "loop" and "a", so one tag list serves all three sets, and in
        // each set one of the two names is undefined. A count above zero shows that regions made
        // before the limit are kept.
        Outcome outcome = evaluate(schemaOf(R"([{"type": "ref", "template": "loop"}, {"type": "ref", "template": "a"}])", defs),
                                   doc.get());
        expectStoppedBy(outcome, "nesting");
        EXPECT_GT(outcome.regions, 0u);
    }
}

TEST(TagEngineLimits, DeepChainsOfDefinitions) {
    // Defines d0 to d(depth-1), each a one-byte field followed by a ref to the next. The last ref
    // names d(depth), which is never defined, so the chain ends there.
    auto chain = [](int depth) {
        nlohmann::json defs = nlohmann::json::object();
        for (int i = 0; i < depth; ++i) {
            defs["d" + std::to_string(i)] = nlohmann::json::array(
                {{{"name", "f"}, {"length", 1}}, {{"type", "ref"}, {"template", "d" + std::to_string(i + 1)}}});
        }
        return schemaOf(R"([{"type": "ref", "template": "d0"}])", defs.dump());
    };
    auto doc = documentOf(std::vector<uint8_t>(1024, 0));
    // Two hundred levels use 200 of the 1024 bytes and stay within the default nesting limit, so
    // there is no stop reason and no log line.
    Outcome legit = evaluate(chain(200), doc.get());
    EXPECT_TRUE(legit.stopReason.empty());
    EXPECT_TRUE(legit.log.empty());
    // One region for the root ref, plus the field and the ref of each of the 200 definitions: 1 +
    // 200 × 2 = 401.
    EXPECT_EQ(legit.regions, 1u + 200u * 2u);
    expectStoppedBy(evaluate(chain(5000), doc.get()), "nesting");
}

TEST(TagEngineLimits, HugeCountFromTheFileStopsAtTheRegionLimit) {
    // The file asks for 0xFFFFFFFE elements whose template adds a region but never moves the
    // cursor.
    auto doc = documentOf({0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
    const std::string defs = R"({"still": [{"name": "s", "start_offset": 4}]})";
    // The first field reads FE FF FF FF as alias n, and the array takes n as its count. The
    // template's one field sits at the fixed offset 4, so every element adds exactly one region.
    Outcome outcome = evaluate(
        schemaOf(R"([{"length": 4, "alias": "n"}, {"type": "array", "count": "n", "template": "still", "start_offset": 0}])", defs),
        doc.get());
    expectStoppedBy(outcome, "region");
    // The count includes the length-4 field and the array's own region, so the limit caps every
    // region of the evaluation, not only the array's elements.
    EXPECT_EQ(outcome.regions, TagEvalLimits{}.maxRegions);
    // The same with an integer count and a lower limit.
    TagEvalLimits limits;
    limits.maxRegions = 1000;
    // With maxRegions at 1000 the total is exactly 1000: the array's own region plus 999 elements.
    outcome = evaluate(schemaOf(R"([{"type": "array", "count": 4294967294, "template": "still"}])", defs), doc.get(), limits);
    expectStoppedBy(outcome, "region");
    EXPECT_EQ(outcome.regions, 1000u);
}

TEST(TagEngineLimits, LoopsWithoutRegionsStopAtTheWorkLimit) {
    // Every element moves the cursor one byte on without adding a region.
    auto doc = documentOf(std::vector<uint8_t>(1 << 20, 0));
    // The root eval sets k to 0, and each element raises k before its field reads it. So the first
    // element's field starts at offset 1, the next at 2, and so on.
    const std::string defs = R"({"step": [{"type": "eval", "alias": "k", "value": "k+1"},
                                          {"start_offset": "k", "length": "4000000000"}]})";
    const std::string tags = R"([{"type": "eval", "alias": "k", "value": "0"},
                                 {"type": "array", "count": 4294967294, "template": "step"}])";
    TagEvalLimits limits;
    // A work limit of 100000 is far below the 4294967294 elements requested, so only the counted
    // steps can stop this loop.
    limits.maxWork = 100000;
    Outcome outcome = evaluate(schemaOf(tags, defs), doc.get(), limits);
    expectStoppedBy(outcome, "work");
    EXPECT_EQ(outcome.regions, 1u);  // the array's own region

    // Backward searches that cannot match and lookup walks count too.
    std::vector<uint8_t> same(1 << 20, 0xAA);
    // Every byte is 0xAA and the pattern ends in a 00 byte, so each backward search scans without
    // a match. Running 100000 of them exceeds the same work limit of 100000.
    auto flat = documentOf(same);
    outcome = evaluate(schemaOf(R"([{"type": "array", "count": 100000, "template": "search"}])",
                                R"({"search": [{"start_offset": 0, "search": "backward", "value": "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA00"}]})"),
                       flat.get(), limits);
    expectStoppedBy(outcome, "work");
}

TEST(TagEngineLimits, TextLimit) {
    auto doc = documentOf(std::vector<uint8_t>(4096, 'a'));
    TagEvalLimits limits;
    // The string uses 600 of the 1000 text bytes. The stringz restarts at offset 0 and finds no
    // NUL in 4096 'a' bytes, so it would overrun the budget, and only the first region remains.
    limits.maxTextBytes = 1000;
    Outcome outcome = evaluate(schemaOf(R"([{"type": "string", "length": 600}, {"type": "stringz", "start_offset": 0}])"), doc.get(),
                               limits);
    expectStoppedBy(outcome, "text");
    EXPECT_EQ(outcome.regions, 1u);
}

TEST(TagEngineLimits, LegitimateLargeSchemasStayWhole) {
    nlohmann::json tags = nlohmann::json::array();
    // Adds 40000 one-byte root fields, then a 5000-element array at offset 0. Its 8-byte records
    // cover 40000 of the 100000 bytes and fill a lookup named recs over field v.
    for (int i = 0; i < 40000; ++i) tags.push_back({{"name", "t" + std::to_string(i)}, {"length", 1}});
    tags.push_back({{"name", "arr"}, {"type", "array"}, {"count", 5000}, {"template", "rec"}, {"start_offset", 0},
                    {"lookup", {{"name", "recs"}, {"fields", {"v"}}}}});
    auto doc = documentOf(std::vector<uint8_t>(100000, 7));
    Outcome outcome = evaluate(schemaOf(tags.dump(), R"({"rec": [{"name": "v", "length": 4, "alias": "v"}, {"name": "w", "length": 4}]})"),
                               doc.get());
    EXPECT_TRUE(outcome.stopReason.empty()) << outcome.stopReason;
    EXPECT_TRUE(outcome.log.empty());
    // The 40000 fields, the array's own region and two fields per record give 40000 + 1 + 5000 × 2
    // = 50001 regions, all within the default limits.
    EXPECT_EQ(outcome.regions, 40000u + 1u + 5000u * 2u);
}

// Offsets from the end of the stored bytes to the document's end read as 0, so nothing reads
// past the buffer, also for a document with appended bytes or without any stored bytes.
TEST(TagEngineLimits, NeverReadsPastTheStoredBytes) {
    TempDir dir;
    // Declares eight tags: a 4-byte alias, a 6-byte string, NUL-terminated strings at offsets 0
    // and 3, three backward searches, and an 8-byte field at offset 5 that runs past a 6-byte
    // document.
    const std::string schema = schemaOf(R"([
        {"name": "word", "start_offset": 0, "length": 4, "alias": "word"},
        {"name": "str", "start_offset": 0, "type": "string", "length": 6, "alias": "str"},
        {"name": "z0", "start_offset": 0, "type": "stringz"},
        {"name": "z3", "start_offset": 3, "type": "stringz"},
        {"name": "s1", "start_offset": 0, "search": "backward", "value": "4200"},
        {"name": "s2", "start_offset": 0, "search": "backward", "value": "0000"},
        {"name": "s3", "start_offset": 0, "search": "backward", "value": "41420000000000"},
        {"name": "tail", "start_offset": 5, "length": 8, "alias": "tail"}])");
    struct Expected {
        const wchar_t* name;
        uint64_t start, end;
        const wchar_t* text;
    };
    // Uses a new engine per document and compares every region in order by name, start, end and
    // text, then the word alias. tail stays listed as a region but must set no alias.
    auto check = [&](File* doc, const std::vector<Expected>& expected, uint64_t word) {
        TagEngine engine;
        ASSERT_TRUE(loadSchema(engine, dir, schema));
        engine.evaluate(doc);
        const auto& tags = engine.GetTags()->tags;
        ASSERT_EQ(tags.size(), expected.size());
        for (size_t i = 0; i < tags.size(); ++i) {
            EXPECT_EQ(tags[i].entity->name, expected[i].name);
            EXPECT_EQ(tags[i].start, expected[i].start) << ws2s(expected[i].name);
            EXPECT_EQ(tags[i].end, expected[i].end) << ws2s(expected[i].name);
            EXPECT_EQ(tags[i].text, expected[i].text) << ws2s(expected[i].name);
        }
        EXPECT_EQ(engine.GetAliases().at(L"word"), word);
        EXPECT_EQ(engine.GetAliases().count(L"tail"), 0u);
    };

    // "AB" on disk and four appended bytes, read into memory and mapped.
    ASSERT_TRUE(nimbrel_test::writeFile(dir.file("ab.bin"), std::string("AB")));
    // The two thresholds passed to fileOpen give the in-memory case and the mapped case. Both must
    // yield identical regions.
    for (uint64_t threshold : {uint64_t{0}, uint64_t{1} << 20}) {
        File file;
        ASSERT_EQ(file.fileOpen(s2ws(dir.file("ab.bin")), threshold), FileOpenReadWrite);
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(file.appendByte('C'));
        ASSERT_EQ(file.getSize(), 6u);
        ASSERT_EQ(file.getBufferSize(), 2u);
        // The engine sees the bytes 41 42 00 00 00 00. word reads 0x4241 little-endian, and z0
        // ends after the NUL at offset 2. s1 finds 42 00 at offset 1, and s2 finds its last 00 00
        // at offset 4. The 7-byte s3 pattern cannot fit in 6 bytes.
        check(&file,
              {{L"word", 0, 4, L""},
               {L"str", 0, 6, L"AB"},
               {L"z0", 0, 3, L"AB"},
               {L"z3", 3, 4, L""},
               {L"s1", 1, 1, L""},
               {L"s2", 4, 4, L""},
               {L"s3", 0, 0, L""},
               {L"tail", 5, 13, L""}},
              0x4241);
    }

    // An empty file with appended bytes has no stored bytes at all.
    ASSERT_TRUE(nimbrel_test::writeFile(dir.file("empty.bin"), std::string()));
    File empty;
    ASSERT_EQ(empty.fileOpen(s2ws(dir.file("empty.bin")), 1 << 20), FileOpenReadWrite);
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(empty.appendByte('C'));
    ASSERT_EQ(empty.getBuffer(), nullptr);
    // With no stored bytes, all six bytes read as 0. word is 0, z0 is just the NUL at offset 0,
    // and s1 has no 42 to match.
    check(&empty,
          {{L"word", 0, 4, L""},
           {L"str", 0, 6, L""},
           {L"z0", 0, 1, L""},
           {L"z3", 3, 4, L""},
           {L"s1", 0, 0, L""},
           {L"s2", 4, 4, L""},
           {L"s3", 0, 0, L""},
           {L"tail", 5, 13, L""}},
          0);

    // Heap buffers of exactly the document's size (ASan sees any read past them).
    auto exact = documentOf({'A', 'B', 'C', 'D', 'E', 'F'});
    TagEngine engine;
    ASSERT_TRUE(loadSchema(engine, dir, schema));
    engine.evaluate(exact.get());
    // Finding no NUL, z0 runs to 7, one byte past the six-byte buffer.
    EXPECT_EQ(engine.GetTags()->tags.size(), 8u);  // no NUL for the stringz tags, no matches
    EXPECT_EQ(engine.GetTags()->tags[2].end, 7u);

    // No document, or an empty one: no regions, and eval tags still run.
    for (File* doc : {static_cast<File*>(nullptr), documentOf({}).release()}) {
        TagEngine none;
        ASSERT_TRUE(loadSchema(none, dir, schemaOf(R"([{"type": "eval", "alias": "e", "value": "5"}, {"length": 4, "alias": "x"}, {"type": "stringz"}])")));
        none.evaluate(doc);
        EXPECT_EQ(none.GetNumTags(), 0u);
        // The eval alias is set even though the field and stringz tags produce no region.
        EXPECT_EQ(none.GetAliases().at(L"e"), 5u);
        delete doc;
    }
}
