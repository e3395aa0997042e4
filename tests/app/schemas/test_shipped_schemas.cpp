// The schemas that ship with the editor load and colour a small sample of their format.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/tag_engine.h"
#include "core/text_convert.h"

using namespace wqz_nimbrel;

namespace {

// Little helpers that build a sample file field by field.
struct Bytes {
    std::vector<uint8_t> data;
    bool big = false;
    // Writes the low size bytes of value, most significant first when big is set; e.g. put(0x1234,
    // 2) gives 12 34 big-endian and 34 12 little-endian.
    Bytes& put(uint64_t value, int size) {
        for (int i = 0; i < size; ++i) {
            int shift = big ? (size - 1 - i) * 8 : i * 8;
            data.push_back(static_cast<uint8_t>(value >> shift));
        }
        return *this;
    }
    Bytes& text(const std::string& s) {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    size_t size() const { return data.size(); }
};

struct Region {
    uint64_t start;
    uint64_t end;
    bool operator==(const Region&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Region& r) { return os << "[" << r.start << "," << r.end << ")"; }

// Evaluates a shipped schema over the bytes; regions by name (the last of a name wins unless
// first is asked for), every non-empty region must have a colour.
class ShippedSchema {
public:
    ShippedSchema(const std::string& name, const std::vector<uint8_t>& bytes) {
        // A failed load or a non-empty stop reason fails the test, rather than only giving fewer
        // tags.
        EXPECT_TRUE(engine.LoadSchemaFromFile(std::string(NIMBREL_SCHEMAS) + "/" + name)) << name;
        document.reset(File::createFromBuffer(bytes));
        engine.evaluate(document.get());
        EXPECT_EQ(engine.GetLastStopReason(), "");
        for (const EvaluatedTag& tag : engine.GetTags()->tags) {
            std::string tagName = ws2s(tag.entity->name);
            all.push_back({tagName, {tag.start, tag.end}});
            // Zero-length regions are exempt from the colour and value checks.
            if (tag.end > tag.start) {
                EXPECT_NE(tag.entity->color, 0u) << tagName;
                if (!ShowsAValue(tag)) valueless.push_back(tagName);
            }
            // texts and numbers keep the last tag of each name, since later tags overwrite earlier
            // ones.
            texts[tagName] = tag.text;
            // Only "oct" regions of at most 8 bytes are read, in the byte order the engine chose
            // for that entity; this matches what ShowsAValue accepts.
            if (tag.entity->format == TagFormat::Oct && tag.end > tag.start && tag.end - tag.start <= 8)
                numbers[tagName] = TagEngine::ReadUint(document->getBuffer() + tag.start, tag.end - tag.start,
                                                       engine.GetEffectiveEndian(tag.entity));
        }
    }
    // The n-th region of that name.
    Region at(const std::string& name, int n = 0) const {
        for (const auto& [tagName, region] : all) {
            // n counts down over the matches, so n = 2 returns the third region of that name.
            if (tagName == name && n-- == 0) return region;
        }
        // ~0 at both ends means there is no such region.
        return {~0ull, ~0ull};
    }
    int count(const std::string& name) const {
        int n = 0;
        for (const auto& entry : all) n += entry.first == name;
        return n;
    }
    uint64_t alias(const std::wstring& name) {
        auto it = engine.GetAliases().find(name);
        // ~0 when the engine recorded no alias of that name.
        return it == engine.GetAliases().end() ? ~0ull : it->second;
    }

    // What the hex view's label can show for a region: a fixed text, a string's text, its bytes
    // in hexadecimal, or a value of up to 8 bytes in decimal (the "oct" keyword).
    static bool ShowsAValue(const EvaluatedTag& tag) {
        const TagEntity& e = *tag.entity;
        if (!e.display.empty()) return true;
        // A string shows a value only when its decoded text is non-empty.
        if (e.type == TagType::String || e.type == TagType::StringZ) return !tag.text.empty();
        return e.format == TagFormat::Hex || (e.format == TagFormat::Oct && tag.end - tag.start <= 8);
    }

    TagEngine engine;
    std::unique_ptr<File> document;
    std::vector<std::string> valueless;            // non-empty regions whose label shows no value
    std::map<std::string, uint64_t> numbers;      // the decimal values shown, the last of a name
    std::vector<std::pair<std::string, Region>> all;
    std::map<std::string, std::wstring> texts;
};

std::vector<uint8_t> elfSample(bool is64, bool big) {
    Bytes b;
    b.big = big;
    // e_ident: magic, class (1 = 32-bit, 2 = 64-bit), data (1 = little, 2 = big), version 1, two
    // zero bytes, then 7 pad bytes that end at offset 16.
    b.put(0x7F, 1).text("ELF").put(is64 ? 2 : 1, 1).put(big ? 2 : 1, 1).put(1, 1).put(0, 1).put(0, 1).put(0, 7);
    const int word = is64 ? 8 : 4;
    const uint64_t ehsize = is64 ? 64 : 52;
    const uint64_t phentsize = is64 ? 56 : 32;
    const uint64_t shentsize = is64 ? 64 : 40;
    b.put(2, 2).put(is64 ? 62 : 40, 2).put(1, 4);  // executable, x86-64 or ARM, version 1
    // Entry point, then phoff just after the header and shoff after the single program header; for
    // 64-bit that is phoff 64 and shoff 120.
    b.put(0x401000, word).put(ehsize, word).put(ehsize + phentsize, word).put(0, 4);
    // ehsize, phentsize, phnum 1, shentsize, shnum 2, shstrndx 1; the header then ends at exactly
    // ehsize bytes, 52 or 64.
    b.put(ehsize, 2).put(phentsize, 2).put(1, 2).put(shentsize, 2).put(2, 2).put(1, 2);
    EXPECT_EQ(b.size(), ehsize);
    // The file ends exactly after the second section header, e.g. 64 + 56 + 2 × 64 = 248 bytes for
    // 64-bit.
    b.data.resize(ehsize + phentsize + 2 * shentsize, 0xAB);
    return b.data;
}

}  // namespace

TEST(ShippedSchemas, ElfHeaderInEveryClassAndByteOrder) {
    for (bool is64 : {false, true}) {
        for (bool big : {false, true}) {
            SCOPED_TRACE(std::string(is64 ? "64" : "32") + (big ? " big" : " little"));
            ShippedSchema s("elf.json", elfSample(is64, big));
            EXPECT_EQ(s.at("EI_MAG"), (Region{0, 4}));
            EXPECT_EQ(s.texts["EI_MAG"], L"\x7f" L"ELF");
            EXPECT_EQ(s.at("EI_PAD"), (Region{9, 16}));
            EXPECT_EQ(s.at("e_type"), (Region{16, 18}));
            // e_entry is one word: 24..28 for 32-bit, 24..32 for 64-bit.
            EXPECT_EQ(s.at("e_entry"), (Region{24, is64 ? 32u : 28u}));
            EXPECT_EQ(s.at("e_shstrndx"), (Region{is64 ? 62u : 50u, is64 ? 64u : 52u}));
            EXPECT_EQ(s.alias(L"phoff"), is64 ? 64u : 52u);
            EXPECT_EQ(s.alias(L"shnum"), 2u);
            // One program header right after the header, then two section headers.
            EXPECT_EQ(s.count("p_type"), 1);
            EXPECT_EQ(s.at("p_type").start, is64 ? 64u : 52u);
            EXPECT_EQ(s.count("sh_name"), 2);
            // The second section header's last field ending at the file size shows that the tables
            // are placed at phoff and shoff.
            EXPECT_EQ(s.at("sh_entsize", 1).end, s.document->getSize());
            // Every field shows a value: the numbers in decimal, addresses and flags in hex.
            EXPECT_EQ(s.valueless, std::vector<std::string>{});
            EXPECT_EQ(s.numbers["e_type"], 2u);
            EXPECT_EQ(s.numbers["e_machine"], is64 ? 62u : 40u);
            EXPECT_EQ(s.numbers["EI_CLASS"], is64 ? 2u : 1u);
            EXPECT_EQ(s.numbers["e_phnum"], 1u);
        }
    }
    // Not an ELF file: the identification fields only.
    ShippedSchema other("elf.json", std::vector<uint8_t>(64, 0));
    EXPECT_EQ(other.count("e_type"), 0);
}

TEST(ShippedSchemas, PngChunksToTheEnd) {
    Bytes b;
    b.big = true;
    b.put(0x89504E470D0A1A0Aull, 8);
    b.put(13, 4).text("IHDR").put(640, 4).put(480, 4).put(8, 1).put(6, 1).put(0, 1).put(0, 1).put(0, 1).put(0x1234, 4);
    b.put(3, 4).text("tEXt").text("a=b").put(0x5678, 4);
    b.put(0, 4).text("IEND").put(0xAE426082, 4);
    ShippedSchema s("png.json", b.data);
    EXPECT_EQ(s.at("PNG signature"), (Region{0, 8}));
    EXPECT_EQ(s.at("width"), (Region{16, 20}));
    EXPECT_EQ(s.at("interlace method"), (Region{28, 29}));
    // 8 signature bytes + 4 length + 4 type + 13 data put IHDR's CRC at 29..33. tEXt's length and
    // type follow, so its data is at 41..44. IEND's type is at 52..56.
    EXPECT_EQ(s.at("CRC", 0), (Region{29, 33}));
    EXPECT_EQ(s.at("chunk data", 0), (Region{41, 44}));  // tEXt's data; IHDR shows its fields instead
    EXPECT_EQ(s.at("chunk type", 2), (Region{52, 56}));
    EXPECT_EQ(s.texts["chunk type"], L"IEND");
    EXPECT_EQ(s.at("CRC", 2), (Region{56, 60}));
    EXPECT_EQ(s.document->getSize(), 60u);
    EXPECT_EQ(s.count("chunk length"), 3);
    EXPECT_EQ(s.count("width"), 1);
    EXPECT_EQ(s.valueless, std::vector<std::string>{});
    EXPECT_EQ(s.numbers["width"], 640u);
    EXPECT_EQ(s.numbers["height"], 480u);
    EXPECT_EQ(s.numbers["bit depth"], 8u);
    EXPECT_EQ(s.numbers["chunk length"], 0u);  // IEND's
}

TEST(ShippedSchemas, ZipEntriesThroughTheCentralDirectory) {
    const std::string names[] = {"hello.txt", "dir/b.bin"};
    const std::string contents[] = {"hello", "\x01\x02\x03"};
    Bytes b;
    uint64_t localOffsets[2];
    for (int i = 0; i < 2; ++i) {
        localOffsets[i] = b.size();
        // Local header of 30 bytes before the name: signature, version 10, flags, method 0, time,
        // date, CRC, both sizes equal to the content length, name length, and extra length 0.
        b.put(0x04034B50, 4).put(10, 2).put(0, 2).put(0, 2).put(0, 2).put(0, 2).put(0xCAFE, 4);
        b.put(contents[i].size(), 4).put(contents[i].size(), 4).put(names[i].size(), 2).put(0, 2);
        b.text(names[i]).text(contents[i]);
    }
    const uint64_t centralOffset = b.size();
    for (int i = 0; i < 2; ++i) {
        // Central header of 46 bytes before the name; its last number is the offset of the
        // matching local header.
        b.put(0x02014B50, 4).put(20, 2).put(10, 2).put(0, 2).put(0, 2).put(0, 2).put(0, 2).put(0xCAFE, 4);
        b.put(contents[i].size(), 4).put(contents[i].size(), 4).put(names[i].size(), 2).put(0, 2).put(0, 2);
        b.put(0, 2).put(0, 2).put(0, 4).put(localOffsets[i], 4).text(names[i]);
    }
    const uint64_t centralSize = b.size() - centralOffset;
    const uint64_t eocd = b.size();
    // End record: signature, disk numbers, entry counts 2 and 2, directory size and offset, and a
    // 2-byte comment "hi" at eocd + 22.
    b.put(0x06054B50, 4).put(0, 2).put(0, 2).put(2, 2).put(2, 2).put(centralSize, 4).put(centralOffset, 4);
    b.put(2, 2).text("hi");

    ShippedSchema s("zip.json", b.data);
    EXPECT_EQ(s.at("end of central dir signature"), (Region{eocd, eocd + 4}));
    EXPECT_EQ(s.at("ZIP file comment"), (Region{eocd + 22, eocd + 24}));
    EXPECT_EQ(s.count("central file header signature"), 2);
    EXPECT_EQ(s.at("local file header signature", 1), (Region{localOffsets[1], localOffsets[1] + 4}));
    // The second name starts 30 bytes into its local header, and its data runs from after the name
    // to the central directory.
    const uint64_t secondName = localOffsets[1] + 30;
    EXPECT_EQ(s.at("file name", 3), (Region{secondName, secondName + names[1].size()}));
    EXPECT_EQ(s.at("file data", 1), (Region{secondName + names[1].size(), centralOffset}));
    // The first entry's data is "hello" at 39..44, ending where the second local header starts.
    EXPECT_EQ(s.at("file data", 0), (Region{30 + names[0].size(), localOffsets[1]}));
    EXPECT_EQ(s.valueless, std::vector<std::string>{});
    EXPECT_EQ(s.numbers["total central directory entries"], 2u);
    EXPECT_EQ(s.numbers["compressed size"], 3u);  // the last entry's

    // Without an end record nothing past its signature's guess is shown.
    ShippedSchema none("zip.json", std::vector<uint8_t>(100, 0));
    EXPECT_EQ(none.count("central file header signature"), 0);
    EXPECT_EQ(none.count("total central directory entries"), 0);
}
