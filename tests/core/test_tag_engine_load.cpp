/*
 * Drives TagEngine's loading and saving of JSON tag schemas through the loadSchema fixture and a
 * temporary folder. The tests check how each key of a tag becomes a TagEntity member and which
 * root keys a given version reads. They also check that a failed load leaves nothing loaded, even
 * a schema that loaded before. Further tests cover resolving the script path against the schema
 * file's folder and rejecting deeply nested JSON. The last test covers how SaveTagSchema writes
 * file.json in the working folder and how ReloadTagSchema reads it back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "core/tag_engine.h"
#include "core/path_util.h"
#include "core/text_convert.h"
#include "tests/core/schema_fixture.h"

using namespace wqz_nimbrel;
using nimbrel_test::TempDir;
using schema_test::loadSchema;

namespace {

// Wraps the text of one tag object, given without braces, into a version-1 schema in which it is
// the only root tag.
std::string oneTag(const std::string& tagBody) {
    return R"({"version": 1, "tags": [{)" + tagBody + "}]}";
}

// Returns a copy of the first root entity. at() throws when none was loaded, so callers check the
// count first.
TagEntity firstTag(const TagEngine& engine) { return engine.GetEntities().at(0); }

// Runs the body with the working directory set to the folder.
void inFolder(const std::string& folder, const std::function<void()>& body) {
    std::string previous = getCurrentWorkingDirectory();
    // ASSERT_EQ returns only from this function. A failed assertion inside body returns from the
    // lambda alone, so the old folder is still restored afterwards.
    ASSERT_EQ(chdir(folder.c_str()), 0);
    body();
    ASSERT_EQ(chdir(previous.c_str()), 0);
}

nlohmann::json readJson(const std::string& path) {
    auto bytes = nimbrel_test::readFile(path);
    // Parsing with exceptions off turns unreadable text into a discarded value, so the comparison
    // fails instead of the test aborting.
    return nlohmann::json::parse(std::string(bytes.begin(), bytes.end()), nullptr, false);
}

}  // namespace

// Every key of a tag, as one table of fixtures: the text of the tag object and what the first
// root tag holds afterwards.
TEST(TagEngineLoad, TagKeys) {
    // Each case loads a one-tag schema and checks the first root entity. The first case shows the
    // defaults: a Field at the cursor with count 0.
    struct Case {
        const char* tag;
        std::function<void(const TagEntity&)> check;
    } cases[] = {
        {R"("name": "hdr", "alias": "h", "display": "x")",
         [](const TagEntity& e) {
             EXPECT_EQ(e.name, L"hdr");
             EXPECT_EQ(e.alias, L"h");
             EXPECT_EQ(e.display, L"x");
             EXPECT_EQ(e.type, TagType::Field);
             EXPECT_EQ(e.startOffset, kTagAtCursor);
             EXPECT_EQ(e.count, 0u);
         }},
        {R"("name": 5, "type": "blob")", [](const TagEntity& e) {
             // A non-string name loads as empty, and an unknown type string loads as Field.
             EXPECT_EQ(e.name, L"");
             EXPECT_EQ(e.type, TagType::Field);
         }},
        {R"("type": "string")", [](const TagEntity& e) { EXPECT_EQ(e.type, TagType::String); }},
        {R"("type": "stringz")", [](const TagEntity& e) { EXPECT_EQ(e.type, TagType::StringZ); }},
        {R"("type": 4)", [](const TagEntity& e) { EXPECT_EQ(e.type, TagType::Field); }},
        {R"("type": "array", "count": 12, "template": "rec", "max_offset": "end",
            "lookup": {"name": "sect", "fields": ["off", 3, "size"]})",
         [](const TagEntity& e) {
             // Lookup fields keep only strings, so the 3 between "off" and "size" is dropped.
             EXPECT_EQ(e.type, TagType::Array);
             EXPECT_EQ(e.count, 12u);
             EXPECT_TRUE(e.countExpr.empty());
             EXPECT_EQ(e.templateName, L"rec");
             EXPECT_EQ(e.maxOffsetExpr, L"end");
             EXPECT_EQ(e.lookupName, L"sect");
             EXPECT_EQ(e.lookupFields, (std::vector<std::wstring>{L"off", L"size"}));
         }},
        {R"("type": "array", "count": "n")", [](const TagEntity& e) {
             // A string count is kept as an expression, and count holds the kTagCountFromExpr
             // marker.
             EXPECT_EQ(e.count, kTagCountFromExpr);
             EXPECT_EQ(e.countExpr, L"n");
         }},
        {R"("type": "array", "count": -1)", [](const TagEntity& e) {
             // -1 is stored as the unsigned 32-bit 0xFFFFFFFF, while 2.5 and a missing count both
             // give 0.
             EXPECT_EQ(e.count, 0xFFFFFFFFu);
             EXPECT_TRUE(e.countExpr.empty());
         }},
        {R"("type": "array", "count": 2.5)", [](const TagEntity& e) { EXPECT_EQ(e.count, 0u); }},
        {R"("type": "array")", [](const TagEntity& e) { EXPECT_EQ(e.count, 0u); }},
        // Array keys on other types are ignored.
        {R"("count": 7, "template": "rec", "max_offset": "m")", [](const TagEntity& e) {
             // count, template and max_offset apply only to arrays. The ref case below keeps its
             // template but drops its count.
             EXPECT_EQ(e.count, 0u);
             EXPECT_TRUE(e.templateName.empty());
             EXPECT_TRUE(e.maxOffsetExpr.empty());
         }},
        {R"("type": "ref", "template": "rec", "count": 3)", [](const TagEntity& e) {
             EXPECT_EQ(e.type, TagType::Ref);
             EXPECT_EQ(e.templateName, L"rec");
             EXPECT_EQ(e.count, 0u);
         }},
        {R"("type": "eval", "alias": "x", "value": "a+b*2")", [](const TagEntity& e) {
             EXPECT_EQ(e.type, TagType::Eval);
             EXPECT_EQ(e.evalExpr, L"a+b*2");
             // For eval tags the text goes to evalExpr, not value. Elsewhere value is hex at two
             // digits per byte, so "ABC" keeps only 0xAB and "7" gives no bytes.
             EXPECT_TRUE(e.value.empty());
         }},
        {R"("value": "FFD8FF")", [](const TagEntity& e) { EXPECT_EQ(e.value, (std::vector<uint8_t>{0xFF, 0xD8, 0xFF})); }},
        {R"("value": "ABC")", [](const TagEntity& e) { EXPECT_EQ(e.value, (std::vector<uint8_t>{0xAB})); }},
        {R"("value": "7")", [](const TagEntity& e) { EXPECT_TRUE(e.value.empty()); }},
        {R"("start_offset": 16)", [](const TagEntity& e) { EXPECT_EQ(e.startOffset, 16u); }},
        {R"("start_offset": -1)", [](const TagEntity& e) { EXPECT_EQ(e.startOffset, 0xFFFFFFFFu); }},
        {R"("start_offset": 1.5)", [](const TagEntity& e) {
             // A fractional start_offset gives 0xFFFFFFFF, the same as -1, and sets no expression;
             // 4294967296 wraps to 0.
             EXPECT_EQ(e.startOffset, 0xFFFFFFFFu);
             EXPECT_TRUE(e.startOffsetExprLeft.empty());
         }},
        {R"("start_offset": 4294967296)", [](const TagEntity& e) { EXPECT_EQ(e.startOffset, 0u); }},
        {R"("start_offset": "hdr+4")", [](const TagEntity& e) {
             // A string offset splits at its operator into left and right texts, while startOffset
             // stays at kTagAtCursor.
             EXPECT_EQ(e.startOffsetExprLeft, L"hdr");
             EXPECT_EQ(e.startOffsetOp, TagOperator::Add);
             EXPECT_EQ(e.startOffsetExprRight, L"4");
             EXPECT_EQ(e.startOffset, kTagAtCursor);
         }},
        {R"("start_offset": "hdr + 4")", [](const TagEntity& e) {
             // Spaces around the operator are kept in both halves, unlike conditions, which are
             // trimmed.
             EXPECT_EQ(e.startOffsetExprLeft, L"hdr ");
             EXPECT_EQ(e.startOffsetExprRight, L" 4");
         }},
        {R"("start_offset": "base")", [](const TagEntity& e) {
             EXPECT_EQ(e.startOffsetExprLeft, L"base");
             EXPECT_EQ(e.startOffsetOp, TagOperator::None);
             EXPECT_TRUE(e.startOffsetExprRight.empty());
         }},
        {R"("length": 8)", [](const TagEntity& e) { EXPECT_EQ(e.length, 8u); }},
        {R"("length": "n*2/3")", [](const TagEntity& e) {
             // Only the first operator splits, so "n*2/3" gives Mul with "2/3" whole on the right,
             // and length stays 0.
             EXPECT_EQ(e.length, 0u);
             EXPECT_EQ(e.lengthExprLeft, L"n");
             EXPECT_EQ(e.lengthOp, TagOperator::Mul);
             EXPECT_EQ(e.lengthExprRight, L"2/3");
         }},
        {R"("length": "size-hdr")", [](const TagEntity& e) { EXPECT_EQ(e.lengthOp, TagOperator::Sub); }},
        {R"("length": "size/4")", [](const TagEntity& e) { EXPECT_EQ(e.lengthOp, TagOperator::Div); }},
        {R"("format": "hex", "endian": "big")", [](const TagEntity& e) {
             EXPECT_EQ(e.format, TagFormat::Hex);
             EXPECT_EQ(e.endian, TagEndian::Big);
         }},
        {R"("format": "oct", "endian": "little")", [](const TagEntity& e) {
             EXPECT_EQ(e.format, TagFormat::Oct);
             EXPECT_EQ(e.endian, TagEndian::Little);
         }},
        {R"("format": "HEX", "endian": "BIG")", [](const TagEntity& e) {
             // Format, endian and search words are case-sensitive. In the color rows below, six
             // hex digits gain alpha FF. Eight digits are read as AARRGGBB and held as 0xAABBGGRR,
             // so "80FF0000" becomes 0x800000FF. A numeric color gives 0.
             EXPECT_EQ(e.format, TagFormat::None);
             EXPECT_EQ(e.endian, TagEndian::Default);
         }},
        {R"("color": "FF0000")", [](const TagEntity& e) { EXPECT_EQ(e.color, 0xFF0000FFu); }},
        {R"("color": "80FF0000")", [](const TagEntity& e) { EXPECT_EQ(e.color, 0x800000FFu); }},
        {R"("color": 255)", [](const TagEntity& e) { EXPECT_EQ(e.color, 0u); }},
        {R"("search": "backward", "value": "504B")", [](const TagEntity& e) { EXPECT_TRUE(e.searchBackward); }},
        {R"("search": "Backward")", [](const TagEntity& e) { EXPECT_FALSE(e.searchBackward); }},
        {R"("condition": "flags & 4")", [](const TagEntity& e) {
             // A condition splits into a trimmed left name, an operator and a number; "&" maps to
             // And.
             EXPECT_EQ(e.conditionLeft, L"flags");
             EXPECT_EQ(e.conditionOp, ConditionOp::And);
             EXPECT_EQ(e.conditionValue, 4u);
         }},
        {R"("condition": "magic == 'RIFF'")", [](const TagEntity& e) {
             // A quoted right side fills conditionString instead of conditionValue.
             EXPECT_EQ(e.conditionLeft, L"magic");
             EXPECT_EQ(e.conditionOp, ConditionOp::Equal);
             EXPECT_EQ(e.conditionString, L"RIFF");
         }},
        {R"("condition": "x == ''")", [](const TagEntity& e) {
             EXPECT_EQ(e.conditionOp, ConditionOp::Equal);
             EXPECT_TRUE(e.conditionString.empty());
             EXPECT_EQ(e.conditionValue, 0u);
         }},
        {R"("condition": "\ta != 3 ")", [](const TagEntity& e) {
             // Tabs and spaces around each part are trimmed.
             EXPECT_EQ(e.conditionLeft, L"a");
             EXPECT_EQ(e.conditionOp, ConditionOp::NotEqual);
             EXPECT_EQ(e.conditionValue, 3u);
         }},
        {R"("condition": "a !& 1")", [](const TagEntity& e) { EXPECT_EQ(e.conditionOp, ConditionOp::NotAnd); }},
        {R"("condition": "a<=7")", [](const TagEntity& e) { EXPECT_EQ(e.conditionOp, ConditionOp::LessEqual); }},
        {R"("condition": "a >= 7")", [](const TagEntity& e) { EXPECT_EQ(e.conditionOp, ConditionOp::GreaterEqual); }},
        {R"("condition": "a > 7")", [](const TagEntity& e) { EXPECT_EQ(e.conditionOp, ConditionOp::Greater); }},
        {R"("condition": "a < 7")", [](const TagEntity& e) { EXPECT_EQ(e.conditionOp, ConditionOp::Less); }},
        // "==" is tried before "<", wherever it stands.
        {R"("condition": "a<b == 2")", [](const TagEntity& e) {
             // This keeps the "<" inside the left name.
             EXPECT_EQ(e.conditionLeft, L"a<b");
             EXPECT_EQ(e.conditionOp, ConditionOp::Equal);
         }},
        {R"("condition": "n == -1")", [](const TagEntity& e) { EXPECT_EQ(e.conditionValue, 0xFFFFFFFFu); }},
        {R"("condition": "n == 4294967295")", [](const TagEntity& e) { EXPECT_EQ(e.conditionValue, 0xFFFFFFFFu); }},
        {R"("condition": "n == 12abc")", [](const TagEntity& e) { EXPECT_EQ(e.conditionValue, 12u); }},
        {R"("condition": "always")", [](const TagEntity& e) {
             // Text without an operator sets no condition. The rows above show "-1" wrapping to
             // 0xFFFFFFFF and "12abc" keeping only the leading 12.
             EXPECT_EQ(e.conditionOp, ConditionOp::None);
             EXPECT_TRUE(e.conditionLeft.empty());
         }},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        TagEngine engine;
        // A new engine per case keeps schema state from leaking between cases.
        ASSERT_TRUE(loadSchema(engine, dir, oneTag(c.tag)));
        ASSERT_EQ(engine.GetNumEntites(), 1u);
        c.check(firstTag(engine));
    }
}

// Content that cannot be turned into tags fails like a syntax error: false, unloaded, no path.
TEST(TagEngineLoad, Failures) {
    // Failing inputs include bad hex digits, a right side such as b5 or 4294967296, an open quote,
    // and an empty right side. So do tags that are not objects, definitions that are not lists of
    // objects, a top level that is not an object, truncated or empty JSON, and invalid UTF-8.
    const char* cases[] = {
        R"({"version": 1, "tags": [{"value": "ZZ"}]})",
        R"({"version": 1, "tags": [{"value": "0x"}]})",
        R"({"version": 1, "tags": [{"condition": "a>=b5"}]})",
        R"({"version": 1, "tags": [{"condition": "n == 4294967296"}]})",
        R"({"version": 1, "tags": [{"condition": "n == '"}]})",
        R"({"version": 1, "tags": [{"condition": "n == "}]})",
        R"({"version": 1, "tags": [5]})",
        R"({"version": 1, "tags": ["name"]})",
        R"({"version": 1, "tags": 5})",
        R"({"version": 1, "tags": true})",
        R"({"version": 1, "definitions": {"d": [[]]}})",
        R"({"version": 1, "definitions": {"d": "x"}})",
        R"([{"version": 1}])",
        R"("text")",
        R"({"version": 1, "tags": [)",
        "",
        "{\"version\": 1, \"tags\": [{\"name\": \"\xff\"}]}",  // not UTF-8
    };
    TempDir dir;
    for (const char* json : cases) {
        SCOPED_TRACE(json);
        TagEngine engine;
        // A good schema under its own file name is loaded first, so each case also shows that a
        // failed load discards it.
        ASSERT_TRUE(loadSchema(engine, dir, R"({"version": 1, "tags": [{"name": "before"}]})", "good.json"));
        EXPECT_FALSE(loadSchema(engine, dir, json));
        EXPECT_EQ(engine.GetSchemaFilePath(), "");
        EXPECT_EQ(engine.GetNumEntites(), 0u);  // the schema loaded before is gone too
        EXPECT_TRUE(engine.GetSchemaJson().is_null());
        EXPECT_FALSE(engine.SaveTagSchema());
    }
    TagEngine engine;
    EXPECT_FALSE(engine.LoadSchemaFromFile(dir.file("missing.json")));
    EXPECT_FALSE(engine.LoadSchemaFromFile(dir.path()));  // a folder
    EXPECT_EQ(engine.GetSchemaFilePath(), "");
}

TEST(TagEngineLoad, RootKeys) {
    TempDir dir;
    {
        // Only version 1 (or 1.0) reads the other keys; anything else loads with no tags.
        for (const char* version : {"1", "1.0"}) {
            TagEngine engine;
            ASSERT_TRUE(loadSchema(engine, dir, std::string(R"({"version": )") + version + R"(, "tags": [{}]})"));
            EXPECT_EQ(engine.GetNumEntites(), 1u) << version;
        }
        // These versions, including the string "1", load successfully but ignore tags, script and
        // endian, and isStale reports true.
        for (const char* version : {"2", "\"1\"", "1.5", "true", "null"}) {
            TagEngine engine;
            ASSERT_TRUE(loadSchema(engine, dir, std::string(R"({"version": )") + version +
                                                    R"(, "tags": [{}], "script": "s.py", "endian": "big"})"));
            EXPECT_EQ(engine.GetNumEntites(), 0u) << version;
            EXPECT_EQ(engine.GetSchemaScript(), "") << version;
            EXPECT_EQ(engine.GetEffectiveEndian(nullptr), TagEndian::Little) << version;
            EXPECT_TRUE(engine.isStale());
        }
    }
    {
        TagEngine engine;
        // The root endian sets the default for tags without their own, and a tag's own Little
        // overrides it.
        ASSERT_TRUE(loadSchema(engine, dir, R"({"version": 1, "endian": "big"})"));
        EXPECT_EQ(engine.GetEffectiveEndian(nullptr), TagEndian::Big);
        TagEntity little;
        little.endian = TagEndian::Little;
        EXPECT_EQ(engine.GetEffectiveEndian(&little), TagEndian::Little);
        // "BIG" is not recognised and falls back to Little, as freeAll does.
        ASSERT_TRUE(loadSchema(engine, dir, R"({"version": 1, "endian": "BIG"})"));
        EXPECT_EQ(engine.GetEffectiveEndian(nullptr), TagEndian::Little);
        engine.freeAll();
        EXPECT_EQ(engine.GetEffectiveEndian(nullptr), TagEndian::Little);
    }
    {
        // Tag lists as objects take their values in key order; null is an empty list; a null
        // element is a tag without keys. Definitions that are not an object are ignored.
        TagEngine engine;
        // A definitions value of 3 is ignored here, whereas "tags": 5 fails the load.
        ASSERT_TRUE(loadSchema(engine, dir, R"({"version": 1, "definitions": 3,
            "tags": {"b": {"name": "second"}, "a": {"name": "first"}, "c": null}})"));
        auto tags = engine.GetEntities();
        ASSERT_EQ(tags.size(), 3u);
        EXPECT_EQ(tags[0].name, L"first");
        EXPECT_EQ(tags[1].name, L"second");
        EXPECT_EQ(tags[2].name, L"");
        EXPECT_EQ(tags[2].startOffset, kTagAtCursor);
        // The keys of the tags object do not become definitions.
        EXPECT_EQ(engine.FindDefinition(L"b"), nullptr);

        // A definition may be a list, null (count 0), or an object whose values become its
        // entities.
        ASSERT_TRUE(loadSchema(engine, dir, R"({"version": 1, "tags": null,
            "definitions": {"rec": [{"name": "a"}, {"name": "b"}], "empty": null, "one": {"x": {"name": "c"}}}})"));
        EXPECT_EQ(engine.GetNumEntites(), 0u);
        ASSERT_NE(engine.FindDefinition(L"rec"), nullptr);
        EXPECT_EQ(engine.FindDefinition(L"rec")->count, 2u);
        EXPECT_EQ(engine.FindDefinition(L"rec")->entities[1].name, L"b");
        EXPECT_EQ(engine.FindDefinition(L"empty")->count, 0u);
        EXPECT_EQ(engine.FindDefinition(L"one")->entities.at(0).name, L"c");
    }
    {
        // A top level of null is an empty schema.
        TagEngine engine;
        EXPECT_TRUE(loadSchema(engine, dir, "null"));
        EXPECT_EQ(engine.GetNumEntites(), 0u);
    }
}

TEST(TagEngineLoad, ScriptPathBesideSchema) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("s").c_str(), 0700), 0);
    struct Case {
        const char* script;  // as written in the JSON text
        std::string expected;
    } cases[] = {
        {"scan.py", dir.file("s/scan.py")},
        {"sub/scan.py", dir.file("s/sub/scan.py")},
        {"/x/scan.py", "/x/scan.py"},
        {"D:\\\\scan.py", dir.file("s/D:\\scan.py")},  // only a leading "/" makes a path absolute here
        {"", ""},
    };
    // The schema file sits at s/fmt.json, so relative script names resolve under s. The C++ text
    // "D:\\\\" is "D:\\" in JSON, which decodes to one backslash.
    for (const auto& c : cases) {
        TagEngine engine;
        ASSERT_TRUE(loadSchema(engine, dir, std::string(R"({"version": 1, "script": ")") + c.script + "\"}",
                               "s/fmt.json"));
        EXPECT_EQ(engine.GetSchemaScript(), c.expected) << c.script;
    }
    // A script value that is not a string is ignored.
    TagEngine engine;
    ASSERT_TRUE(loadSchema(engine, dir, R"({"version": 1, "script": 7})"));
    EXPECT_EQ(engine.GetSchemaScript(), "");
}

TEST(TagEngineLoad, LargeSchemaLoadsWhole) {
    nlohmann::json schema = {{"version", 1}};
    nlohmann::json tags = nlohmann::json::array();
    nlohmann::json defs = nlohmann::json::object();
    // Forty thousand root tags and forty thousand definitions load whole and in order, the last
    // tag being t39999.
    for (int i = 0; i < 40000; ++i) {
        tags.push_back({{"name", "t" + std::to_string(i)}, {"length", 1}});
        defs["d" + std::to_string(i)] = nlohmann::json::array({{{"length", 2}}});
    }
    schema["tags"] = tags;
    schema["definitions"] = defs;
    TempDir dir;
    TagEngine engine;
    ASSERT_TRUE(loadSchema(engine, dir, schema.dump()));
    EXPECT_EQ(engine.GetNumEntites(), 40000u);
    EXPECT_EQ(engine.GetEntities().back().name, L"t39999");
    ASSERT_NE(engine.FindDefinition(L"d39999"), nullptr);
}

TEST(TagEngineLoad, DeeplyNestedJsonIsRefused) {
    // Writing such a document back would recurse once per level.
    std::string deep = R"({"version": 1, "extra": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
    TempDir dir;
    TagEngine engine;
    EXPECT_FALSE(loadSchema(engine, dir, deep));
    // A hundred levels load, and brackets inside a string value do not count as nesting.
    std::string fine = R"({"version": 1, "extra": )" + std::string(100, '[') + std::string(100, ']') +
                       R"(, "tags": [{"name": "[[[[\"{{"}]})";
    EXPECT_TRUE(loadSchema(engine, dir, fine));
}

TEST(TagEngineSave, WritesFileJsonInWorkingFolder) {
    TempDir dir;
    inFolder(dir.path(), [&] {
        TagEngine engine;
        EXPECT_FALSE(engine.SaveTagSchema());  // nothing loaded
        // A failed save creates no file.
        EXPECT_EQ(access("file.json", F_OK), -1);

        // Version 1 with only "tags": the keys that loading looked up come back as null.
        ASSERT_TRUE(loadSchema(engine, dir, R"({"version": 1, "tags": [{"name": "ä", "length": 2}]})"));
        ASSERT_TRUE(engine.SaveTagSchema());
        auto bytes = nimbrel_test::readFile(dir.file("file.json"));
        std::string text(bytes.begin(), bytes.end());
        // Keys come out sorted with a four-space indent and a final newline. The non-ASCII name is
        // written as its raw UTF-8 bytes C3 A4.
        EXPECT_EQ(text,
                  "{\n"
                  "    \"definitions\": null,\n"
                  "    \"endian\": null,\n"
                  "    \"script\": null,\n"
                  "    \"tags\": [\n"
                  "        {\n"
                  "            \"length\": 2,\n"
                  "            \"name\": \"\xC3\xA4\"\n"
                  "        }\n"
                  "    ],\n"
                  "    \"version\": 1\n"
                  "}\n");

        // Any other version adds nothing but "version" itself.
        ASSERT_TRUE(loadSchema(engine, dir, R"({"version": 2, "tags": [{}]})"));
        ASSERT_TRUE(engine.SaveTagSchema());
        EXPECT_EQ(readJson(dir.file("file.json")), nlohmann::json::parse(R"({"version": 2, "tags": [{}]})"));
        // With no version key, the save still writes "version": null.
        ASSERT_TRUE(loadSchema(engine, dir, R"({"tags": []})"));
        ASSERT_TRUE(engine.SaveTagSchema());
        EXPECT_EQ(readJson(dir.file("file.json")), nlohmann::json::parse(R"({"version": null, "tags": []})"));

        // ReloadTagSchema reads it back, without a schema path.
        ASSERT_TRUE(loadSchema(engine, dir, R"({"version": 1, "tags": [{"name": "a"}, {"name": "b"}]})"));
        ASSERT_TRUE(engine.SaveTagSchema());
        // freeAll drops the schema, so saving fails until file.json is read back.
        engine.freeAll();
        EXPECT_FALSE(engine.SaveTagSchema());
        ASSERT_TRUE(engine.ReloadTagSchema());
        EXPECT_EQ(engine.GetNumEntites(), 2u);
        EXPECT_EQ(engine.GetSchemaFilePath(), "");

        // A file.json that cannot be replaced is a failure, and so is reloading garbage.
        ASSERT_EQ(unlink("file.json"), 0);
        // A folder named file.json makes both the save and the reload fail, and the failed reload
        // also empties the entities.
        ASSERT_EQ(mkdir("file.json", 0700), 0);
        EXPECT_FALSE(engine.SaveTagSchema());
        EXPECT_FALSE(engine.ReloadTagSchema());
        EXPECT_EQ(engine.GetNumEntites(), 0u);
        ASSERT_EQ(rmdir("file.json"), 0);
        ASSERT_TRUE(nimbrel_test::writeFile("file.json", std::string("{oops")));
        EXPECT_FALSE(engine.ReloadTagSchema());
        // An unparsable file.json leaves no schema JSON behind.
        EXPECT_TRUE(engine.GetSchemaJson().is_null());
    });
}
