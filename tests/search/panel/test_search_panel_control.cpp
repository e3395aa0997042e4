// The search bar as a control: its height, layout in both modes, drawing and mouse and key routing.
#include <algorithm>

#include "panel_fixture.h"
#include "ui/controls/button.h"

using namespace panel_test;

namespace {

int s(float v) { return Control::ScaleToFont(v, 13); }

std::vector<std::wstring> captions(const RecordingRenderer& rec) {
    std::vector<std::wstring> out;
    for (const auto& call : rec.CallsOf(RecordingRenderer::Op::Text)) out.push_back(call.text);
    return out;
}

}  // namespace

TEST(SearchPanelControl, LayoutInBothModes) {
    PanelFixture f;
    EXPECT_EQ(f.panel->GetHeight(), static_cast<uint32_t>(s(24) + 2 * s(8)));
    f.panel->Draw();  // closed: nothing
    EXPECT_TRUE(f.rec->calls.empty());

    f.panel->Open();
    f.panel->Draw();
    const Button& type = *f.panel->typeButton;
    EXPECT_EQ(type.rectX, s(8));
    EXPECT_EQ(type.rectY, s(8));
    EXPECT_EQ(static_cast<int>(type.rectHeight), s(24));
    // Hex mode: the field follows the type button, the text options are not drawn.
    EXPECT_EQ(f.field().rectX, type.rectX + static_cast<int>(type.rectWidth) + s(8));
    EXPECT_EQ(captions(*f.rec), (std::vector<std::wstring>{L"HEX", SearchTypeUI::HexPlaceholder, L"HL", L"< Prev",
                                                           L"Next >", L"Find All", L"X"}));
    const Button& close = *f.panel->closeButton;
    EXPECT_EQ(close.rectX + static_cast<int>(close.rectWidth), 800 - s(8));  // one pad from the right edge
    EXPECT_EQ(f.panel->prevButton->rectWidth, f.panel->nextButton->rectWidth);
    EXPECT_GE(static_cast<int>(f.panel->findAllButton->rectWidth), s(70));

    f.rec->Clear();
    f.panel->SetSearchType(SearchType::Text);
    f.panel->Draw();
    EXPECT_EQ(captions(*f.rec), (std::vector<std::wstring>{L"TEXT", L"Aa", L"UTF-8", L"All", SearchTypeUI::TextPlaceholder,
                                                           L"HL", L"< Prev", L"Next >", L"Find All", L"X"}));
    const Button& norm = *f.panel->normFormButton;
    EXPECT_EQ(f.field().rectX, norm.rectX + static_cast<int>(norm.rectWidth) + s(8));
    const int caseX = f.panel->caseButton->rectX + 2, caseY = f.panel->caseButton->rectY + 2;

    // Back in hex mode the case button's old place belongs to the field.
    f.panel->SetSearchType(SearchType::Hex);
    f.panel->Draw();
    EXPECT_TRUE(f.panel->OnMouseDown(caseX, caseY, 0));
    EXPECT_FALSE(f.panel->caseButton->pressed);
    EXPECT_TRUE(f.field().IsDragging());
    f.panel->OnMouseUp(caseX, caseY, 0);

    // A narrow window shrinks only the field.
    f.panelArea.SetSize(200, 40);
    f.panel->Draw();
    EXPECT_EQ(f.field().rectWidth, 0u);
    EXPECT_EQ(f.panel->typeButton->rectWidth, type.rectWidth);
    EXPECT_GE(static_cast<int>(f.panel->findAllButton->rectWidth), s(70));
}

TEST(SearchPanelControl, MouseAndKeys) {
    Document doc(bytesOf("one two one"));
    PanelFixture f;
    f.panel->SetFile(doc.file());
    EXPECT_FALSE(f.panel->OnMouseScroll(1.0f, false));  // closed: the view underneath scrolls
    f.panel->Open();
    f.panel->Draw();
    EXPECT_TRUE(f.panel->OnMouseScroll(1.0f, false));

    // A press above the top edge is not taken.
    const Button& next = *f.panel->nextButton;
    EXPECT_FALSE(f.panel->OnMouseDown(next.rectX + 2, -1, 0));

    // Hover follows the pointer and leaves with it.
    EXPECT_TRUE(f.panel->OnMouseMove(next.rectX + 2, next.rectY + 2));
    EXPECT_TRUE(next.hovered);
    EXPECT_TRUE(f.panel->OnMouseLeave());
    EXPECT_FALSE(next.hovered);

    // A drag that starts in the field keeps the moves and the release, wherever the pointer goes.
    f.type(L"6F 6E 65");
    const int fx = f.field().rectX + 3, fy = f.field().rectY + 3;
    ASSERT_TRUE(f.panel->OnMouseDown(fx, fy, 0));
    EXPECT_TRUE(f.field().IsDragging());
    f.panel->OnMouseMove(next.rectX + 2, next.rectY + 2);
    EXPECT_FALSE(next.hovered);
    EXPECT_TRUE(f.panel->OnMouseUp(next.rectX + 2, -50, 0));
    EXPECT_FALSE(f.field().IsDragging());
    EXPECT_TRUE(f.field().HasSelection());

    // Keys the panel hands to the field when it is the target; Escape closes.
    f.field().SetText(L"6F 6E 65");
    f.field().MoveCursorToEnd();
    EXPECT_TRUE(f.panel->OnKeyDown(InputKey::Backspace));
    EXPECT_EQ(f.field().GetText(), L"6F 6E 6");
    EXPECT_FALSE(f.panel->OnKeyDown(InputKey::PageDown));
    EXPECT_TRUE(f.panel->OnKeyDown(InputKey::Escape));
    EXPECT_FALSE(f.panel->IsOpen());
    EXPECT_FALSE(f.panel->OnKeyDown(InputKey::Backspace));
    EXPECT_FALSE(f.panel->OnMouseDown(next.rectX + 2, next.rectY + 2, 0));
}

TEST(SearchPanelControl, ButtonsRunTheirActions) {
    Document doc(bytesOf("one two one"));
    PanelFixture f;
    f.panel->SetFile(doc.file());
    f.panel->Open();
    f.type(L"6F 6E 65");
    ASSERT_TRUE(f.collectLive());
    f.panel->Draw();
    auto click = [&](const Button& b) {
        const int x = b.rectX + 2, y = b.rectY + 2;
        EXPECT_TRUE(f.panel->OnMouseDown(x, y, 0));
        EXPECT_TRUE(f.panel->OnMouseUp(x, y, 0));
    };
    EXPECT_EQ(f.caret, 0u);
    click(*f.panel->nextButton);
    EXPECT_EQ(f.caret, 8u);
    click(*f.panel->prevButton);
    EXPECT_EQ(f.caret, 0u);
    click(*f.panel->findAllButton);
    ASSERT_TRUE(f.collectFindAll());
    EXPECT_EQ(f.status(), L"2 results found");
    EXPECT_EQ(f.submitted.size(), 3u);
    click(*f.panel->closeButton);
    EXPECT_FALSE(f.panel->IsOpen());
}
