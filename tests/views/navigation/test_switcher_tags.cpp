// Tag mode against a real hex view, wired as the application wires it: a schema loaded with
// LoadSchemaFromFile on a sparse document larger than 4 GiB, a tag name typed, Enter selecting the
// tag's own bytes; and the rows after a document switch belong to the new document.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/views/hex_view_fixture.h"
#include "ui/controls/tab_bar.h"
#include "views/navigation/file_switcher.h"
#include "views/navigation/hex_view_tags.h"

using namespace hexview_test;

namespace {

constexpr uint64_t kFar = (5ull << 30) + 0x10;  // past 4 GiB

struct TagFixture : ViewFixture {
    TabBar tabBar{&root, nullptr};
    FileSwitcher switcher{&root, &tabBar};

    TagFixture() {
        // The application's selection rule: a tag's bytes, or its one byte when it has no size.
        auto select = [this](uint64_t offset, uint64_t size) {
            view.SetSelection(offset, size != 0 ? offset + size - 1 : offset);
        };
        switcher.onSelectTag = select;
        switcher.onPreviewTag = select;
        switcher.tagProvider = [this] { return CollectTagItems(view); };
    }

    std::string Schema(const std::string& name, const std::string& tags) {
        const std::string path = dir.file(name);
        EXPECT_TRUE(nimbrel_test::writeFile(path, R"({"version": 1, "tags": )" + tags + "}"));
        return path;
    }
    void Type(const std::wstring& text) {
        for (wchar_t c : text) switcher.OnInputChar(c);
    }
};

}  // namespace

TEST(SwitcherTags, TagPastFourGiBSelectsItsOwnBytes) {
    TagFixture f;
    const std::string path = f.dir.file("sparse.bin");
    ASSERT_TRUE(nimbrel_test::writeFile(path, std::vector<uint8_t>{}));
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(6ull << 30)), 0);
    File* doc = f.openPath(path, true);
    ASSERT_NE(doc, nullptr);
    f.tabBar.SetActiveTab(f.tabBar.AddTab(doc, L"sparse.bin"));
    // A start offset past 32 bits is written as text (an expression), which evaluates in 64 bits.
    ASSERT_TRUE(f.view.LoadSchemaFromFile(f.Schema("far.json", R"([
        {"name": "header", "length": 16},
        {"name": "far_record", "start_offset": ")" + std::to_string(kFar) + R"(", "length": 32},
        {"name": "marker", "start_offset": 64, "length": 0}])")));

    f.switcher.OpenWithPrefix(L"@");
    ASSERT_EQ(f.switcher.tagItems.size(), 3u);
    EXPECT_EQ(f.switcher.tagItems[1].offset, kFar);
    EXPECT_EQ(f.switcher.tagItems[1].size, 32u);
    f.Type(L"far");
    EXPECT_EQ(f.view.GetSelectionStart(), kFar);  // previewed
    f.switcher.OnKeyDown(InputKey::Enter);
    EXPECT_FALSE(f.switcher.IsOpen());
    EXPECT_EQ(f.view.GetSelectionStart(), kFar);
    EXPECT_EQ(f.view.GetSelectionSize(), 32u);

    // A tag of size 0 selects the one byte at its offset.
    f.switcher.OpenWithPrefix(L"@marker");
    f.switcher.OnKeyDown(InputKey::Enter);
    EXPECT_EQ(f.view.GetSelectionStart(), 64u);
    EXPECT_EQ(f.view.GetSelectionSize(), 1u);
}

TEST(SwitcherTags, RowsBelongToTheDocumentShownNow) {
    TagFixture f;
    File* first = f.open(Iota(64), false, "first.bin");
    ASSERT_TRUE(f.view.LoadSchemaFromFile(f.Schema("first.json", R"([{"name": "first_tag", "length": 4}])")));
    ASSERT_TRUE(f.paint());
    ASSERT_EQ(f.view.GetNumEvaluatedTags(), 1u);
    TabState firstState = f.state();

    // A tab switch as the application makes it: the other document and its schema, no paint yet.
    File* second = f.open(Iota(64), false, "second.bin");
    TabState secondState;
    secondState.schemaPath = f.Schema("second.json", R"([{"name": "second_a", "length": 2}, {"name": "second_b", "length": 2}])");
    f.view.RestoreState(secondState);
    f.tabBar.SetActiveTab(f.tabBar.AddTab(first, L"first.bin"));
    f.tabBar.SetActiveTab(f.tabBar.AddTab(second, L"second.bin"));
    f.switcher.OpenWithPrefix(L"@");
    ASSERT_EQ(f.switcher.tagItems.size(), 2u);
    EXPECT_EQ(f.switcher.tagItems[0].name, L"second_a");
    f.switcher.Close();

    // The painted regions follow the evaluation the provider ran.
    f.view.SetFile(first);
    f.view.RestoreState(firstState);
    EXPECT_EQ(CollectTagItems(f.view).at(0).name, L"first_tag");
    ASSERT_TRUE(f.paint());
    EXPECT_EQ(f.view.GetNumEvaluatedTags(), 1u);
}
