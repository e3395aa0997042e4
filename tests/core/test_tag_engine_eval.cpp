/*
 * Tests TagEngine evaluation end to end: each test builds a JSON schema, loads it into an engine,
 * evaluates it over a small in-memory document, and compares the resulting regions and numeric and
 * string aliases with hand-traced values. The Evaluator helper makes a fresh engine and document
 * on every run, so alias queries must come before the next run. Regions are compared in list
 * order, which shows both cursor movement and the order in which schema, ref and plug-in regions
 * are emitted. The last tests cover plug-in and script regions, the stale flag that decides
 * whether evaluate does any work, and reading only stored bytes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/tag_engine.h"
#include "core/text_convert.h"
#include "tests/core/schema_fixture.h"

using namespace wqz_nimbrel;
using nimbrel_test::TempDir;
using schema_test::bytesOf;
using schema_test::documentOf;
using schema_test::loadSchema;

namespace {

// Flattened copy of one evaluated tag: the entity name, the half-open byte range [start, end) and
// the text read for string tags. The defaulted == lets whole region vectors be compared with
// EXPECT_EQ.
struct Region {
    std::wstring name;
    uint64_t start;
    uint64_t end;
    std::wstring text;
    bool operator==(const Region&) const = default;
};

// Prints a region as name[start,end), adding the quoted text only when it is non-empty, so gtest
// failure output lists regions readably.
std::ostream& operator<<(std::ostream& os, const Region& r) {
    return os << ws2s(r.name) << "[" << r.start << "," << r.end << ")" << (r.text.empty() ? "" : " '" + ws2s(r.text) + "'");
}

// Copies the engine's current tag list into Regions in list order. It also checks that the list's
// count field matches the number of tags, which the script callback must keep in step by hand.
std::vector<Region> regions(const TagEngine& engine) {
    std::vector<Region> out;
    const EvaluatedTagList* list = engine.GetTags();
    EXPECT_EQ(list->count, list->tags.size());
    for (const auto& tag : list->tags) {
        // Tags without an entity become regions with an empty name, as happens for alias-only tags
        // that have no "name".
        out.push_back({tag.entity ? tag.entity->name : L"", tag.start, tag.end, tag.text});
    }
    return out;
}

// Loads the schema, evaluates it over the bytes and returns the regions.
class Evaluator {
public:
    // A new engine is made on each call, so no alias, lookup or region carries over from an
    // earlier run. The document stays in a member so it outlives this call together with the
    // engine that evaluated it.
    std::vector<Region> run(const std::string& schema, const std::vector<uint8_t>& bytes) {
        engine = std::make_unique<TagEngine>();
        EXPECT_TRUE(loadSchema(*engine, dir, schema)) << schema;
        document = documentOf(bytes);
        engine->evaluate(document.get());
        return regions(*engine);
    }
    // Returns all ones for a missing alias, a value that matches none of the expected values the
    // tests compare through this helper.
    uint64_t alias(const std::wstring& name) {
        auto it = engine->GetAliases().find(name);
        return it == engine->GetAliases().end() ? ~0ull : it->second;
    }
    // Use this instead of alias() when a test must show that an alias was not set at all.
    bool hasAlias(const std::wstring& name) { return engine->GetAliases().count(name) != 0; }

    // Temporary directory handed to loadSchema with every schema; the script test also resolves
    // script paths against it.
    TempDir dir;
    std::unique_ptr<TagEngine> engine;
    std::unique_ptr<File> document;
};

// Wraps a tags array and an optional definitions object into a version-1 schema; for example
// tags("[]") gives {"version": 1, "definitions": {}, "tags": []}.
std::string tags(const std::string& list, const std::string& definitions = "{}") {
    return R"({"version": 1, "definitions": )" + definitions + R"(, "tags": )" + list + "}";
}

}  // namespace

// A string alias drives the conditions of the following tags. Exactly one of "version" and "other"
// is kept, and a tag whose condition fails does not move the cursor, so whichever is kept starts
// at 4.
TEST(TagEngineEval, StringAliasConditions) {
    const std::string schema = tags(R"([
        {"name": "magic", "type": "string", "length": 4, "alias": "m"},
        {"name": "version", "length": 2, "alias": "v", "condition": "m == 'RIFF'"},
        {"name": "other", "length": 1, "condition": "m != 'RIFF'"}])");
    Evaluator e;
    // The bytes 01 02 after "RIFF" are read little-endian by default, which gives v = 0x0201.
    EXPECT_EQ(e.run(schema, bytesOf("RIFF\x01\x02xyz")),
              (std::vector<Region>{{L"magic", 0, 4, L"RIFF"}, {L"version", 4, 6, L""}}));
    EXPECT_EQ(e.alias(L"v"), 0x0201u);
    // String aliases are kept in a separate map from numeric ones.
    EXPECT_EQ(e.engine->GetStrAliases().at(L"m"), L"RIFF");
    // With "RIFX" the version tag is dropped and "other" takes offset 4 with length 1.
    EXPECT_EQ(e.run(schema, bytesOf("RIFX\x01\x02xyz")),
              (std::vector<Region>{{L"magic", 0, 4, L"RIFX"}, {L"other", 4, 5, L""}}));
    // A string ends at its first NUL; a string with a start at offset 0 is like any other.
    EXPECT_EQ(e.run(tags(R"([{"name": "s", "type": "string", "length": 5, "alias": "s"}])"), bytesOf(std::string("AB\0CD!", 6))),
              (std::vector<Region>{{L"s", 0, 5, L"AB"}}));
}

// Numeric aliases are little-endian by default and can be set big-endian per tag or for the whole
// schema. Only reads of up to 8 bytes set an alias.
TEST(TagEngineEval, NumericAliasesAndByteOrder) {
    Evaluator e;
    const std::vector<uint8_t> bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
    // Every tag after the first uses start_offset 0, so all of them reread the same leading bytes
    // in different widths and byte orders.
    e.run(tags(R"([{"length": 4, "alias": "le"}, {"start_offset": 0, "length": 4, "alias": "be", "endian": "big"},
                   {"start_offset": 0, "length": 8, "alias": "q"}, {"start_offset": 0, "length": 9, "alias": "nine"},
                   {"start_offset": 8, "length": 4, "alias": "past"}])"),
          bytes);
    EXPECT_EQ(e.alias(L"le"), 0x04030201u);
    EXPECT_EQ(e.alias(L"be"), 0x01020304u);
    EXPECT_EQ(e.alias(L"q"), 0x0807060504030201u);
    // A 9-byte read is wider than 64 bits, so no alias is set even though the region lies inside
    // the document.
    EXPECT_FALSE(e.hasAlias(L"nine"));
    EXPECT_FALSE(e.hasAlias(L"past"));  // the region runs past the end: kept, but nothing is read
    // The "past" tag has no name, so its region [8, 12) shows with an empty name even though the
    // document has only 10 bytes.
    EXPECT_EQ(regions(*e.engine).back(), (Region{L"", 8, 12, L""}));

    // A schema-level "endian" is the default for every tag, and a tag's own "endian" overrides it:
    // a reads 01 02 as 0x0102, while b reads 03 04 little-endian as 0x0403.
    e.run(R"({"version": 1, "endian": "big", "tags": [{"length": 2, "alias": "a"}, {"length": 2, "alias": "b", "endian": "little"}]})",
          bytes);
    EXPECT_EQ(e.alias(L"a"), 0x0102u);
    EXPECT_EQ(e.alias(L"b"), 0x0403u);

    // Direct ReadUint cases. Default acts like Little, a count of 0 gives 0, and a count of 9 uses
    // only the first eight bytes, giving 0x0102030405060708.
    struct Case {
        std::vector<uint8_t> bytes;
        size_t count;
        TagEndian endian;
        uint64_t expected;
    } cases[] = {
        {{0x12, 0x34}, 2, TagEndian::Little, 0x3412},
        {{0x12, 0x34}, 2, TagEndian::Big, 0x1234},
        {{0x12, 0x34}, 2, TagEndian::Default, 0x3412},
        {{0x12}, 0, TagEndian::Big, 0},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 9, TagEndian::Big, 0x0102030405060708},
    };
    for (const auto& c : cases) EXPECT_EQ(TagEngine::ReadUint(c.bytes.data(), c.count, c.endian), c.expected);
}

// A stringz region runs through its terminating NUL while its text leaves the NUL out. The next
// tag starts after the NUL: for 41 42 00 43 that gives z = [0, 3) and next = [3, 4).
TEST(TagEngineEval, StringZ) {
    Evaluator e;
    const std::string schema = tags(R"([{"name": "z", "type": "stringz", "alias": "s"}, {"name": "next", "length": 1}])");
    EXPECT_EQ(e.run(schema, {0x41, 0x42, 0x00, 0x43}),
              (std::vector<Region>{{L"z", 0, 3, L"AB"}, {L"next", 3, 4, L""}}));
    EXPECT_EQ(e.engine->GetStrAliases().at(L"s"), L"AB");
    // An empty text: the region is the NUL alone and no alias is set.
    EXPECT_EQ(e.run(schema, {0x00, 0x43}), (std::vector<Region>{{L"z", 0, 1, L""}, {L"next", 1, 2, L""}}));
    // An empty stringz text sets no string alias, unlike a non-empty one.
    EXPECT_EQ(e.engine->GetStrAliases().count(L"s"), 0u);
    // No NUL up to the end: as if one followed the last byte.
    EXPECT_EQ(e.run(tags(R"([{"start_offset": 3, "name": "z", "type": "stringz"}])"), {0, 0, 0, 0x43}),
              (std::vector<Region>{{L"z", 3, 5, L"C"}}));
    // A fixed length is replaced by the text's extent.
    EXPECT_EQ(e.run(tags(R"([{"name": "z", "type": "stringz", "length": 9}])"), bytesOf(std::string("hi\0xx", 5))),
              (std::vector<Region>{{L"z", 0, 3, L"hi"}}));
}

// Start and length may be expressions over aliases. A tag whose range cannot be placed is dropped,
// yet it can still move the cursor, as the trace in the expected list shows.
TEST(TagEngineEval, StartAndLength) {
    Evaluator e;
    // The document is 64 zero bytes, so offset 64 is its end. Only the first two bytes are given
    // values.
    std::vector<uint8_t> bytes(64, 0);
    bytes[0] = 8;  // ptr
    bytes[1] = 4;  // len
    // Trace with ptr = 8 and len = 4: "at" starts at 8+2 = 10 with length 4*2 = 8, giving [10,
    // 18), and "cursor" follows at 18. For "resume", len/0 yields len (division by zero keeps the
    // left operand, as in the Expressions test), giving [10, 14).
    EXPECT_EQ(e.run(tags(R"([
        {"name": "ptr", "length": 1, "alias": "ptr"},
        {"name": "len", "length": 1, "alias": "len"},
        {"name": "at", "start_offset": "ptr+2", "length": "len*2"},
        {"name": "cursor", "length": 1},
        {"name": "unknown", "start_offset": "nosuch+1", "length": "nosuch"},
        {"name": "toolong", "start_offset": 40, "length": "len-5"},
        {"name": "beyond", "start_offset": 64, "length": 1},
        {"name": "after", "length": "len"},
        {"name": "back", "start_offset": "ptr-9"},
        {"name": "negative", "length": 1},
        {"name": "resume", "start_offset": 10, "length": "len/0"},
        {"name": "then", "length": 1}])"),
                    bytes),
              (std::vector<Region>{{L"ptr", 0, 1, L""},
                                   {L"len", 1, 2, L""},
                                   {L"at", 10, 18, L""},
                                   {L"cursor", 18, 19, L""},
                                   // operands that do not resolve: at the cursor, empty
                                   {L"unknown", 19, 19, L""},
                                   // len-5 wraps to 0xFFFFFFFF in 32 bits and does not fit;
                                   // "beyond" starts at the end and moves the cursor there, so
                                   // "after" is out too; "back" wraps below 0, and so does the
                                   // cursor for "negative"
                                   {L"resume", 10, 14, L""},
                                   {L"then", 14, 15, L""}}));
}

// Each case adds one tag "t" after three unnamed 8-byte aliases: big = 0x100000002, p32 = 2^32 and
// three = 3. The tag's region is then checked, or its absence.
TEST(TagEngineEval, ArithmeticWidths) {
    Evaluator e;
    std::vector<uint8_t> bytes(256, 0);
    // Writes v little-endian, matching the default byte order of the reads.
    auto put64 = [&](size_t at, uint64_t v) {
        for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put64(0, 0x100000002ull);  // big: low 32 bits are 2
    put64(8, 0x100000000ull);  // 2^32
    put64(16, 3);
    // The three head tags have no names and take [0, 24), so they show as three unnamed regions
    // before "t".
    const std::string head = R"({"length": 8, "alias": "big"}, {"length": 8, "alias": "p32"}, {"length": 8, "alias": "three"}, )";
    // Traces for the low 32 bits: big*three = 2*3 = 6 gives [100, 106); three-big = 3-2 = 1;
    // three+p32 = 3+0 = 3. With a whole divisor, three/p32 = 0 and big/2 = 2/2 = 1.
    struct Case {
        const char* tag;
        uint64_t start;
        uint64_t end;
    } cases[] = {
        // Lengths are 32-bit: operands cut to their low 32 bits...
        {R"({"name": "t", "start_offset": 100, "length": "big"})", 100, 102},
        {R"({"name": "t", "start_offset": 100, "length": "big*three"})", 100, 106},
        {R"({"name": "t", "start_offset": 100, "length": "three-big"})", 100, 101},
        {R"({"name": "t", "start_offset": 100, "length": "three+p32"})", 100, 103},
        // ...except a divisor, which is used whole: 2^32 or more gives 0.
        {R"({"name": "t", "start_offset": 100, "length": "three/p32"})", 100, 100},
        {R"({"name": "t", "start_offset": 100, "length": "big/2"})", 100, 101},
        // Starts are 64-bit and wrap modulo 2^64.
        {R"({"name": "t", "start_offset": "three*2", "length": 1})", 6, 7},
        {R"({"name": "t", "start_offset": "big-p32", "length": 1})", 2, 3},
        {R"({"name": "t", "start_offset": "three-4", "length": 1})", 0, 0},  // 2^64-1: past the end
        {R"({"name": "t", "start_offset": "big/0", "length": 1})", 0, 0},     // 0x100000002: past the end
    };
    for (const auto& c : cases) {
        auto result = e.run(tags("[" + head + c.tag + "]"), bytes);
        ASSERT_GE(result.size(), 3u) << c.tag;
        // An end of 0 marks a tag that is expected to be dropped, which leaves only the three head
        // regions.
        if (c.end == 0) {
            EXPECT_EQ(result.size(), 3u) << c.tag;
        } else {
            ASSERT_EQ(result.size(), 4u) << c.tag;
            EXPECT_EQ(result[3], (Region{L"t", c.start, c.end, L""})) << c.tag;
        }
    }
}

// Calls the expression evaluator directly with preset aliases and no schema. Operators are applied
// strictly left to right, and an unresolved operand or a trailing operator makes the whole
// expression fail.
TEST(TagEngineEval, Expressions) {
    TagEngine engine;
    // GetAliases returns a mutable map, so the test sets the operands directly.
    engine.GetAliases() = {{L"a", 1}, {L"b", 3}, {L"x", 10}, {L"m", 0xF0}};
    struct Case {
        const wchar_t* text;
        bool ok;
        uint64_t value;
    } cases[] = {
        {L"a+b*2", true, 8},  // left to right, no precedence
        {L"a-b", true, static_cast<uint64_t>(-2)},
        {L"x/0", true, 10},
        {L"x/b", true, 3},
        {L"m&0x30", true, 0},  // "0x30" reads as 0
        {L"m&48", true, 0x30},
        {L"-5", true, static_cast<uint64_t>(-5)},  // a leading sign is no operator
        {L" 7", true, 7},
        {L"18446744073709551615", true, ~0ull},
        {L"18446744073709551616", false, 0},
        {L"a+", false, 0},
        {L"a+nosuch", false, 0},
        {L"", false, 0},
        {L"12abc", true, 12},
    };
    // When evaluation fails, v is not checked, so the test does not depend on what a failed call
    // leaves in it.
    for (const auto& c : cases) {
        uint64_t v = 0;
        EXPECT_EQ(engine.EvaluateExpression(c.text, v), c.ok) << ws2s(c.text);
        if (c.ok) {
            EXPECT_EQ(v, c.value) << ws2s(c.text);
        }
    }
    // ResolveValue handles a single operand, a number or an alias name, rather than a whole
    // expression; "abc" is not an alias here, and a leading plus sign is accepted.
    uint64_t v = 0;
    EXPECT_FALSE(engine.ResolveValue(L"abc", v));
    EXPECT_TRUE(engine.ResolveValue(L"+42", v));
    EXPECT_EQ(v, 42u);
}

// Eval tags set an alias from an expression and produce no region, which is why the names list has
// just one unnamed entry, for "flags". With flags = 6 and twice = 12, each condition keeps or
// drops its 1-byte tag.
TEST(TagEngineEval, EvalTagsAndConditions) {
    Evaluator e;
    auto result = e.run(tags(R"([
        {"length": 1, "alias": "flags"},
        {"type": "eval", "alias": "twice", "value": "flags*2"},
        {"type": "eval", "alias": "bad", "value": "nosuch+1"},
        {"name": "and", "length": 1, "condition": "flags & 4"},
        {"name": "notand", "length": 1, "condition": "flags !& 4"},
        {"name": "gt", "length": 1, "condition": "twice > 11"},
        {"name": "ge", "length": 1, "condition": "twice >= 12"},
        {"name": "lt", "length": 1, "condition": "twice < 12"},
        {"name": "le", "length": 1, "condition": "twice <= 12"},
        {"name": "eq", "length": 1, "condition": "twice == 12"},
        {"name": "ne", "length": 1, "condition": "twice != 12"},
        {"name": "missing", "length": 1, "condition": "nosuch == 0"},
        {"name": "strgt", "length": 1, "condition": "s > 'a'"}])"),
                        {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    std::vector<std::wstring> names;
    for (const auto& r : result) names.push_back(r.name);
    // Dropped are notand (6 & 4 is nonzero), lt, ne, missing (its alias is not set) and strgt; the
    // kept ones follow each other at consecutive offsets.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"", L"and", L"gt", L"ge", L"le", L"eq"}));
    EXPECT_EQ(e.alias(L"twice"), 12u);
    // An eval whose expression fails leaves its alias unset rather than setting it to 0.
    EXPECT_FALSE(e.hasAlias(L"bad"));
}

// Arrays repeat a definition's tags "count" times. "rec" makes a 2-byte region, "still" makes a
// region at offset 0 that does not move the cursor, and "nothing" makes only an eval alias.
TEST(TagEngineEval, Arrays) {
    const std::string defs = R"({"rec": [{"name": "r", "length": 2}], "still": [{"name": "s", "start_offset": 0}],
                                 "nothing": [{"type": "eval", "alias": "z", "value": "1"}]})";
    std::vector<uint8_t> bytes(32, 0);
    bytes[0] = 3;
    Evaluator e;
    // Counts element regions only, leaving out unnamed alias tags and the array's own "arr"
    // region.
    auto count = [&](const std::string& rootTags) {
        auto result = e.run(tags(rootTags, defs), bytes);
        return std::count_if(result.begin(), result.end(), [](const Region& r) { return r.name != L"" && r.name != L"arr"; });
    };
    // n is byte 0, which is 3, so three rec elements are made.
    EXPECT_EQ(count(R"([{"length": 1, "alias": "n"}, {"name": "arr", "type": "array", "count": "n", "template": "rec"}])"), 3);
    EXPECT_EQ(count(R"([{"length": 1, "alias": "n"}, {"name": "arr", "type": "array", "count": 2, "template": "rec"}])"), 2);
    // Here n is read from byte 1, which is 0, so the array is empty.
    EXPECT_EQ(count(R"([{"start_offset": 1, "length": 1, "alias": "n"}, {"name": "arr", "type": "array", "count": "n", "template": "rec"}])"), 0);
    // An unresolved count, a missing template and a negative count each yield no elements.
    EXPECT_EQ(count(R"([{"name": "arr", "type": "array", "count": "nosuch", "template": "rec"}])"), 0);
    EXPECT_EQ(count(R"([{"name": "arr", "type": "array", "count": 3, "template": "nosuch"}])"), 0);
    EXPECT_EQ(count(R"([{"name": "arr", "type": "array", "count": -1, "template": "rec"}])"), 0);
    // Regions without moving the cursor: the array still runs n times.
    EXPECT_EQ(count(R"([{"length": 1, "alias": "n"}, {"name": "arr", "type": "array", "count": "n", "template": "still"}])"), 3);
    // Neither regions nor movement: the array stops after the first element.
    auto result = e.run(tags(R"([{"name": "arr", "type": "array", "count": 1000, "template": "nothing"}])", defs), bytes);
    // The one region is the array's own; the "nothing" elements add none.
    EXPECT_EQ(result.size(), 1u);
    // The array's own region comes first; a fixed length moves the cursor before the elements.
    EXPECT_EQ(e.run(tags(R"([{"name": "arr", "type": "array", "count": 2, "template": "rec", "length": 4}, {"name": "after", "length": 1}])", defs), bytes),
              (std::vector<Region>{{L"arr", 0, 4, L""}, {L"r", 4, 6, L""}, {L"r", 6, 8, L""}, {L"after", 8, 9, L""}}));
    // It stops at the end of the document and at max_offset.
    EXPECT_EQ(count(R"([{"start_offset": 26, "name": "arr", "type": "array", "count": 100, "template": "rec"}])"), 3);
    // stop is byte 31, which is 0, so max_offset is 5. Elements start at 0, 2 and 4, giving 3; the
    // one at 4 counts although it ends at 6, so the limit bounds element starts.
    EXPECT_EQ(count(R"([{"start_offset": 31, "length": 1, "alias": "stop"}, {"start_offset": 0, "name": "arr", "type": "array", "count": 100, "template": "rec", "max_offset": "stop+5"}])"),
              3);
    // An unresolved max_offset sets no limit, so the 32-byte document holds 32/2 = 16 elements.
    EXPECT_EQ(count(R"([{"name": "arr", "type": "array", "count": 100, "template": "rec", "max_offset": "nosuch"}])"), 16);
    // 0-1 wraps to 2^64-1, which is treated as no limit.
    EXPECT_EQ(count(R"([{"type": "eval", "alias": "huge", "value": "0-1"}, {"name": "arr", "type": "array", "count": 100, "template": "rec", "max_offset": "huge"}])"),
              16);  // 2^63 or more counts as no limit
}

// A ref tag places its own region at start_offset and then evaluates its template right after that
// region. Once it is done, the cursor returns to where it was before the ref, so "next" and "last"
// follow the preceding top-level tags.
TEST(TagEngineEval, RefRestoresCursor) {
    std::vector<uint8_t> bytes(32, 0);
    // ptr = 20, so the ref region is [20, 23) and the header fields follow at 23 and 25.
    bytes[0] = 20;
    Evaluator e;
    EXPECT_EQ(e.run(tags(R"([
        {"name": "ptr", "length": 1, "alias": "ptr"},
        {"name": "ref", "type": "ref", "template": "hdr", "start_offset": "ptr", "length": 3},
        {"name": "next", "length": 1},
        {"name": "late", "type": "ref", "template": "hdr", "start_offset": 31, "length": 5},
        {"name": "last", "length": 1},
        {"name": "noref", "type": "ref", "template": "nosuch", "start_offset": 30},
        {"name": "moved", "length": 1}])",
                         R"({"hdr": [{"name": "h1", "length": 2}, {"name": "h2", "length": 2}]})"),
                    bytes),
              (std::vector<Region>{{L"ptr", 0, 1, L""},
                                   {L"ref", 20, 23, L""},
                                   {L"h1", 23, 25, L""},
                                   {L"h2", 25, 27, L""},
                                   {L"next", 1, 2, L""},
                                   {L"late", 31, 36, L""},  // the cursor is past the end: no elements
                                   {L"last", 2, 3, L""},
                                   {L"noref", 30, 30, L""},
                                   {L"moved", 30, 31, L""}}));  // without a definition the cursor stays moved
}

// An array with "lookup" records one row per element in the table "sect", mapping each listed
// field to that element's alias value. Expressions can then read sect[i].field by row index, or
// sect[v@start:size].field to pick the row whose range contains v.
TEST(TagEngineEval, LookupTables) {
    // Three sections of {off, size, id}: [16, 20) id 7, [20, 28) id 8, [28, 30) id 9.
    std::vector<uint8_t> bytes = {16, 4, 7, 20, 8, 8, 28, 2, 9};
    // Pads with zeros to 40 bytes so every section range lies inside the document.
    bytes.resize(40, 0);
    const std::string defs = R"({"sect": [{"length": 1, "alias": "off"}, {"length": 1, "alias": "size"}, {"length": 1, "alias": "id"}]})";
    // x = 22 falls in section [20, 28), so its row is index 1, with id 8.
    auto schema = [&](const std::string& more) {
        return tags(R"([{"name": "table", "type": "array", "count": 3, "template": "sect",
                         "lookup": {"name": "sect", "fields": ["off", "size", "id", "absent"]}},
                        {"type": "eval", "alias": "x", "value": "22"}, )" +
                        more + "]",
                    defs);
    };
    Evaluator e;
    e.run(schema(R"({"type": "eval", "alias": "third", "value": "sect[2].id"},
                     {"type": "eval", "alias": "i", "value": "1"},
                     {"type": "eval", "alias": "second", "value": "sect[i].off+sect[0].size"},
                     {"type": "eval", "alias": "found", "value": "sect[x@off:size].id"},
                     {"type": "eval", "alias": "spaced", "value": "sect[ x @ off : size ].id"},
                     {"type": "eval", "alias": "open", "value": "sect[29@off].id"},
                     {"type": "eval", "alias": "outside", "value": "sect[31@off:size].id"},
                     {"type": "eval", "alias": "row3", "value": "sect[3].id"},
                     {"type": "eval", "alias": "nofield", "value": "sect[0].absent"},
                     {"type": "eval", "alias": "notable", "value": "other[0].id"},
                     {"name": "at", "start_offset": "sect[x@off:size].off", "length": "sect[1].size"},
                     {"name": "fallback", "start_offset": "sect[99@off:size].off", "length": 1})"),
          bytes);
    const LookupTables& lookups = e.engine->GetLookups();
    ASSERT_EQ(lookups.at(L"sect").size(), 3u);
    // Row 1 holds only the three fields that were set; "absent" has no alias, so it is left out of
    // the row.
    EXPECT_EQ(lookups.at(L"sect")[1], (LookupRow{{L"off", 20}, {L"size", 8}, {L"id", 8}}));
    EXPECT_EQ(e.alias(L"third"), 9u);
    // second = sect[1].off + sect[0].size = 20 + 4 = 24.
    EXPECT_EQ(e.alias(L"second"), 24u);
    EXPECT_EQ(e.alias(L"found"), 8u);
    EXPECT_EQ(e.alias(L"spaced"), 8u);
    // 29 lies in row 2's range, yet the result is row 0 (off 16, id 7), the first row whose start
    // is not above the value.
    EXPECT_EQ(e.alias(L"open"), 7u);  // without a length field only the start bounds the row
    // 31 lies in no row (the last ends at 30), row 3 does not exist, the field and the table are
    // unknown, so each eval fails and sets no alias.
    for (const wchar_t* failed : {L"outside", L"row3", L"nofield", L"notable"}) EXPECT_FALSE(e.hasAlias(failed)) << ws2s(failed);
    auto result = regions(*e.engine);
    ASSERT_GE(result.size(), 2u);
    // "at" starts at the off of the row containing x (20) and has length sect[1].size = 8.
    EXPECT_EQ(result[result.size() - 2], (Region{L"at", 20, 28, L""}));
    // No row contains 99, so the start falls back to the cursor. The cursor is 28, because the
    // eval tags do not move it and "at" ended there.
    EXPECT_EQ(result.back(), (Region{L"fallback", 28, 29, L""}));  // falls back to the cursor
    // An element's aliases stay visible after the array with the last element's values.
    EXPECT_EQ(e.alias(L"id"), 9u);
}

// A backward search looks for the hex pattern from the end and places the tag at the last match.
// The cursor then continues after that region.
TEST(TagEngineEval, BackwardSearch) {
    // The filler 0xAA does not occur in the search pattern, so the only matches are the two copies
    // at 10 and 70.
    std::vector<uint8_t> bytes(100, 0xAA);
    const uint8_t eocd[] = {0x50, 0x4B, 0x05, 0x06};
    // Two copies make the test show that the later one, at 70, wins.
    std::copy(eocd, eocd + 4, bytes.begin() + 10);
    std::copy(eocd, eocd + 4, bytes.begin() + 70);
    Evaluator e;
    EXPECT_EQ(e.run(tags(R"([{"name": "eocd", "search": "backward", "value": "504B0506", "length": 4}, {"name": "next", "length": 1}])"), bytes),
              (std::vector<Region>{{L"eocd", 70, 74, L""}, {L"next", 74, 75, L""}}));
    // No match: start and cursor as without the search.
    EXPECT_EQ(e.run(tags(R"([{"name": "x", "start_offset": 5, "search": "backward", "value": "504B0507", "length": 1}])"), bytes),
              (std::vector<Region>{{L"x", 5, 6, L""}}));
    // A pattern longer than the document is not searched; one at offset 0 and at the very end is found.
    EXPECT_EQ(e.run(tags(R"([{"name": "x", "search": "backward", "value": "AAAA", "length": 1}])"), {0xAA, 0xAA, 0xAA}).at(0).start, 1u);
    // The pattern is the whole 3-byte document, so it is found at 0.
    EXPECT_EQ(e.run(tags(R"([{"name": "x", "search": "backward", "value": "AAAAAA", "length": 1}])"), {0xAA, 0xAA, 0xAA}).at(0).start, 0u);
    // A 4-byte pattern is longer than the 3-byte document, so the start stays at 2.
    EXPECT_EQ(e.run(tags(R"([{"name": "x", "start_offset": 2, "search": "backward", "value": "AAAAAAAA", "length": 1}])"), {0xAA, 0xAA, 0xAA}).at(0).start, 2u);
    // 01 02 occurs at 0 and 3, and the last occurrence, 3, is taken.
    EXPECT_EQ(e.run(tags(R"([{"name": "x", "search": "backward", "value": "0102", "length": 1}])"), {1, 2, 9, 1, 2}).at(0).start, 3u);
    EXPECT_EQ(e.run(tags(R"([{"name": "x", "search": "backward", "value": "0102", "length": 1}])"), {1, 2, 9, 9}).at(0).start, 0u);
}

// Plug-in regions are stored per document and listed after the schema's regions for that same
// document. The stale flag decides whether evaluate recomputes anything.
TEST(TagEngineEval, StaleAndPluginTags) {
    TempDir dir;
    TagEngine engine;
    auto doc = documentOf(std::vector<uint8_t>(16, 1));
    auto other = documentOf(std::vector<uint8_t>(16, 2));

    // With no schema loaded the document's plug-in regions still appear.
    std::vector<std::unique_ptr<TagEntity>> entities;
    entities.push_back(std::make_unique<TagEntity>());
    entities.back()->name = L"plug";
    std::vector<EvaluatedTag> pluginTags = {{entities.back().get(), 2, 5, L"t"}};
    // The engine takes over the entities, as the emptied vector below shows, and storing marks the
    // engine stale.
    engine.StorePluginTags(doc.get(), entities, pluginTags);
    EXPECT_TRUE(entities.empty());
    EXPECT_TRUE(engine.isStale());
    engine.evaluate(doc.get());
    EXPECT_EQ(regions(engine), (std::vector<Region>{{L"plug", 2, 5, L"t"}}));
    EXPECT_FALSE(engine.isStale());

    ASSERT_TRUE(loadSchema(engine, dir, tags(R"([{"name": "a", "length": 1}])")));
    engine.evaluate(doc.get());
    // Schema regions come first, then the document's plug-in regions.
    EXPECT_EQ(regions(engine), (std::vector<Region>{{L"a", 0, 1, L""}, {L"plug", 2, 5, L"t"}}));
    // Not stale: evaluate does nothing, even for another document.
    engine.evaluate(other.get());
    EXPECT_EQ(regions(engine).size(), 2u);
    engine.invalidate();
    // After invalidate, evaluating the other document shows only the schema region, because the
    // plug-in regions belong to doc.
    engine.evaluate(other.get());
    EXPECT_EQ(regions(engine), (std::vector<Region>{{L"a", 0, 1, L""}}));

    engine.invalidate();
    engine.evaluate(doc.get());
    // Dropping the cache takes its regions out at once, so none points at a destroyed entity.
    engine.RemovePluginTagsForFile(doc.get());
    // Removal updates the region list directly, so no new evaluation is needed and the engine
    // stays not stale.
    EXPECT_FALSE(engine.isStale());
    EXPECT_EQ(regions(engine), (std::vector<Region>{{L"a", 0, 1, L""}}));

    entities.push_back(std::make_unique<TagEntity>());
    pluginTags = {{entities.back().get(), 0, 1, L""}};
    engine.StorePluginTags(doc.get(), entities, pluginTags);
    engine.evaluate(doc.get());
    EXPECT_EQ(regions(engine).size(), 2u);
    // Clearing drops the regions at once, unlike removal it marks the engine stale, and the next
    // evaluate gives the same single region.
    engine.ClearPluginTags(doc.get());
    EXPECT_TRUE(engine.isStale());
    EXPECT_EQ(regions(engine).size(), 1u);
    engine.evaluate(doc.get());
    EXPECT_EQ(regions(engine).size(), 1u);

    // Unloading empties the regions and leaves the staleness alone.
    engine.freeAll();
    // freeAll leaves no tags at all, the schema region included.
    EXPECT_EQ(engine.GetNumTags(), 0u);
    EXPECT_FALSE(engine.isStale());
}

// The schema's "script" path, resolved inside the temp directory, is passed to the callback after
// the schema's tags are evaluated. The callback receives the document, the tag list and both alias
// maps; its return value is ignored.
TEST(TagEngineEval, ScriptCallback) {
    TempDir dir;
    TagEngine engine;
    // a is read from bytes 01 01, so the callback sees 0x0101.
    ASSERT_TRUE(loadSchema(engine, dir, R"({"version": 1, "script": "s.py", "tags": [{"name": "a", "length": 2, "alias": "a"}]})"));
    auto doc = documentOf(std::vector<uint8_t>(8, 1));
    int calls = 0;
    engine.SetScriptCallback([&](const std::string& path, File* file, EvaluatedTagList* list, AliasMap* aliases,
                                 StrAliasMap* strAliases) {
        ++calls;
        EXPECT_EQ(path, dir.file("s.py"));
        EXPECT_EQ(file, doc.get());
        EXPECT_EQ(aliases->at(L"a"), 0x0101u);  // runs after the schema's tags
        (*strAliases)[L"from_script"] = L"yes";
        // One region for this evaluation and one the script asks to keep, as the plug-in
        // bridge adds them.
        list->entities.push_back(std::make_unique<TagEntity>());
        list->tags.push_back({list->entities.back().get(), 4, 5, L""});
        list->pluginEntities.push_back(std::make_unique<TagEntity>());
        list->pluginTags.push_back({list->pluginEntities.back().get(), 5, 6, L""});
        // The kept tag is also added to this run's tags, so the total is a plus two: 3.
        list->tags.push_back(list->pluginTags.back());
        // count must follow tags by hand, since regions() checks that the two agree.
        list->count += 2;
        return false;  // ignored
    });
    // Five runs show that regions kept through pluginTags are made again each time instead of
    // piling up.
    for (int i = 0; i < 5; ++i) {
        engine.invalidate();
        engine.evaluate(doc.get());
        EXPECT_EQ(engine.GetNumTags(), 3u);
        // Kept regions are made again by every run; they do not pile up.
        EXPECT_EQ(engine.GetTags()->pluginEntities.size(), 1u);
        EXPECT_EQ(engine.GetTags()->pluginTags.size(), 1u);
        EXPECT_EQ(engine.GetTags()->entities.size(), 1u);
    }
    EXPECT_EQ(calls, 5);
    // String aliases set by the script remain visible after evaluate returns.
    EXPECT_EQ(engine.GetStrAliases().at(L"from_script"), L"yes");
}

// The evaluation reads the stored bytes only: as opened from disk (read into memory or mapped),
// never the unsaved edits.
TEST(TagEngineEval, ReadsStoredBytesOfOpenedFiles) {
    TempDir dir;
    // The stored file holds "RIFF", a 4-byte little-endian 0x10, then "WAVE".
    ASSERT_TRUE(nimbrel_test::writeFile(dir.file("f.bin"), std::string("RIFF\x10\x00\x00\x00WAVE", 12)));
    TagEngine engine;
    ASSERT_TRUE(loadSchema(engine, dir, tags(R"([{"name": "m", "type": "string", "length": 4, "alias": "m"},
        {"name": "size", "length": 4, "alias": "size", "condition": "m == 'RIFF'"},
        {"name": "form", "type": "string", "length": 4}])")));
    // Both thresholds are tried so that each of the two ways a file is opened is covered.
    for (uint64_t threshold : {uint64_t{0}, uint64_t{1} << 20}) {
        File file;
        ASSERT_EQ(file.fileOpen(s2ws(dir.file("f.bin")), threshold), FileOpenReadWrite);
        // This unsaved edit turns the first byte into 'X', yet m still reads "RIFF" and the size
        // tag's condition holds.
        ASSERT_TRUE(file.modifyByte(0, 'X'));
        engine.invalidate();
        engine.evaluate(&file);
        EXPECT_EQ(regions(engine), (std::vector<Region>{{L"m", 0, 4, L"RIFF"}, {L"size", 4, 8, L""}, {L"form", 8, 12, L"WAVE"}}))
            << "threshold " << threshold;
        // The stored size bytes 10 00 00 00 read little-endian as 16.
        EXPECT_EQ(engine.GetAliases().at(L"size"), 16u);
    }
}
