// The search bar as a control: its parts, layout, drawing and input routing. What the parts do
// is in search_panel_logic.cpp.
#include "search/panel/search_panel.h"

#include <algorithm>

#include "ui/controls/button.h"
#include "ui/framework/control.h"
#include "ui/controls/edit.h"
#include "ui/framework/focus_manager.h"
#include "ui/framework/input_key.h"

namespace wqz_nimbrel {

namespace {

// These are unscaled lengths. Every use passes them through Control::ScaleToFont with the style's
// font size.
constexpr int kPad = 8;
constexpr int kRowHeight = 24;
constexpr int kCaptionPad = 4;

std::unique_ptr<Button> makeButton(Control* control, const std::wstring& caption, bool toggle, bool on) {
    auto button = std::make_unique<Button>(control);
    button->SetText(caption);
    button->SetToggle(toggle);
    button->SetToggleState(on);
    return button;
}

// The unscaled minimum width of each button, found by comparing pointers with the panel's own
// buttons. The close button, like any other button, gets 24.
int minimumWidth(const SearchPanel& panel, const Button* button) {
    if (button == panel.typeButton.get() || button == panel.normFormButton.get()) return 50;
    if (button == panel.caseButton.get() || button == panel.highlightButton.get()) return 36;
    if (button == panel.encodingButton.get()) return 78;
    if (button == panel.prevButton.get() || button == panel.nextButton.get()) return 60;
    if (button == panel.findAllButton.get()) return 70;
    return 24;
}

}  // namespace

// The encoding list is read once. Its first entry becomes the starting encoding. If the list is
// empty, the button shows "UTF-8" and encodingId keeps its "UTF-8" default.
SearchPanel::SearchPanel(Control* parent)
    : Panel(parent), encodings(UnicodeSearch::GetSupportedEncodings()) {
    queryEdit = std::make_unique<Edit>(parent, kMaxQueryLength);
    // The toggle starts on, which means hex. This matches searchType's default and the hex
    // placeholder set below.
    typeButton = makeButton(parent, SearchTypeUI::HexLabel, true, true);
    // Off means case-insensitive, because OnCaseClicked sets caseInsensitive to the inverse of the
    // toggle. This matches the field's default of true.
    caseButton = makeButton(parent, L"Aa", true, false);
    encodingButton = makeButton(parent, encodings.empty() ? L"UTF-8" : encodings[0].displayName, false, false);
    normFormButton = makeButton(parent, NormFormLabel(NormForm::All), false, false);
    // Starts on, matching highlightEnabled's default.
    highlightButton = makeButton(parent, L"HL", true, true);
    prevButton = makeButton(parent, L"< Prev", false, false);
    nextButton = makeButton(parent, L"Next >", false, false);
    findAllButton = makeButton(parent, L"Find All", false, false);
    closeButton = makeButton(parent, L"X", false, false);
    if (!encodings.empty()) encodingId = encodings[0].id;
    queryEdit->SetPlaceholder(SearchTypeUI::HexPlaceholder);

    typeButton->onClick = [this] { OnTypeClicked(); };
    caseButton->onClick = [this] { OnCaseClicked(); };
    encodingButton->onClick = [this] { OnEncodingClicked(); };
    normFormButton->onClick = [this] { OnNormFormClicked(); };
    highlightButton->onClick = [this] { OnHighlightClicked(); };
    prevButton->onClick = [this] { DoSearch(false); };
    nextButton->onClick = [this] { DoSearch(true); };
    findAllButton->onClick = [this] { FindAll(); };
    closeButton->onClick = [this] { Close(); };
    queryEdit->onSubmit = [this] {
        // Shift+Enter steps backwards, as the "< Prev" button does.
        DoSearch(!(control && control->getIsShiftPressed()));
    };
    // Every edit of the query restarts the as-you-type search.
    queryEdit->onTextChanged = [this] { OnQueryChanged(); };
    // Up and Down reach this filter, which can use them to browse past queries.
    queryEdit->keyFilter = [this](InputKey key) { return QueryKeyFilter(key); };
}

SearchPanel::~SearchPanel() {
    liveWorker.StopSearch();
    findAllWorker.StopSearch();
    if (control) {
        if (FocusManager* focus = control->GetRoot()->GetFocusManager()) focus->UnregisterFocusable(queryEdit.get());
    }
}

// One row with a pad above and below it. Draw places the row at panelY + pad to match.
uint32_t SearchPanel::GetHeight() const {
    return static_cast<uint32_t>(Control::ScaleToFont(kRowHeight, style.fontSize) +
                                 2 * Control::ScaleToFont(kPad, style.fontSize));
}

int SearchPanel::ButtonWidth(const Button& button) const {
    if (&button == prevButton.get() || &button == nextButton.get()) {
        // The two step buttons share the wider of their widths.
        int caption = 0;
        // Without a control the caption width counts as 0, so the result is the scaled minimum.
        if (control) {
            caption = std::max(control->GetTextWidth(prevButton->GetText(), style.fontName, style.fontSize, false),
                               control->GetTextWidth(nextButton->GetText(), style.fontName, style.fontSize, false));
        }
        // For example, with a scaled minimum of 60, a caption pad of 4 and a 40-wide caption, the
        // width is max(60, 40 + 8) = 60.
        return std::max(Control::ScaleToFont(60, style.fontSize),
                        caption + 2 * Control::ScaleToFont(kCaptionPad, style.fontSize));
    }
    int caption = control ? control->GetTextWidth(button.GetText(), style.fontName, style.fontSize, false) : 0;
    // The width is the larger of the scaled minimum and the caption plus a pad on each side.
    return std::max(Control::ScaleToFont(static_cast<float>(minimumWidth(*this, &button)), style.fontSize),
                    caption + 2 * Control::ScaleToFont(kCaptionPad, style.fontSize));
}

// These are the buttons that Draw shows. In hex mode the three text options are left out, so
// buttons that are not drawn never take a click or a hover.
std::vector<Button*> SearchPanel::RoutedButtons() const {
    const bool text = searchType == SearchType::Text;
    std::vector<Button*> buttons;
    for (Button* b : {typeButton.get(), caseButton.get(), encodingButton.get(), normFormButton.get(),
                      highlightButton.get(), prevButton.get(), nextButton.get(), findAllButton.get(),
                      closeButton.get()}) {
        const bool textOption = b == caseButton.get() || b == encodingButton.get() || b == normFormButton.get();
        if (text || !textOption) buttons.push_back(b);
    }
    return buttons;
}

// Lays out one row from left to right: the type button, then the text options in text mode, then
// the query field in whatever width is left, then five buttons on the right.
void SearchPanel::Draw() {
    if (!isOpen || !control) return;
    DrawBackground();
    const int pad = Control::ScaleToFont(kPad, style.fontSize);
    const int y = panelY + pad;
    const unsigned h = static_cast<unsigned>(Control::ScaleToFont(kRowHeight, style.fontSize));
    const int W = static_cast<int>(control->GetWidth());
    auto drawButton = [&](Button& button, int x, int width) {
        button.Draw(x, y, static_cast<unsigned>(width), h, style.buttonColor, style.textColor, style.activeColor,
                    style.fontName, style.fontSize, style.cornerRadius);
    };

    int x = pad;
    drawButton(*typeButton, x, ButtonWidth(*typeButton));
    x += ButtonWidth(*typeButton) + pad;
    if (searchType == SearchType::Text) {
        for (Button* button : {caseButton.get(), encodingButton.get(), normFormButton.get()}) {
            drawButton(*button, x, ButtonWidth(*button));
            x += ButtonWidth(*button) + pad;
        }
    }
    // ButtonWidth already returns the shared width for either step button, so both take step.
    const int step = ButtonWidth(*prevButton);
    // The five right-hand buttons plus six pads: one after the field and one after each button.
    // With room to spare, the close button's trailing pad ends exactly at W.
    const int right = ButtonWidth(*highlightButton) + 2 * step + ButtonWidth(*findAllButton) +
                      ButtonWidth(*closeButton) + 6 * pad;
    // When the window is narrower than the buttons, the field width is clamped to 0 and the
    // right-hand buttons run past W.
    const int fieldWidth = std::max(0, W - (x + right));
    queryEdit->Draw(x, y, static_cast<unsigned>(fieldWidth), h, style.buttonColor, style.textColor,
                    style.placeholderColor, style.textColor, style.selectionColor, style.inputFontName,
                    style.inputFontSize, style.cornerRadius);
    x += fieldWidth + pad;
    for (Button* button : {highlightButton.get(), prevButton.get(), nextButton.get(), findAllButton.get(),
                           closeButton.get()}) {
        int width = ButtonWidth(*button);
        drawButton(*button, x, width);
        x += width + pad;
    }
}

// Focuses the query field, tells the application the current highlight state, and reruns the
// as-you-type search, so that reopening with an old query shows its matches again.
void SearchPanel::Open() {
    Panel::Open();
    SetStatus(L"");
    if (control) {
        if (FocusManager* focus = control->GetRoot()->GetFocusManager()) focus->SetFocus(queryEdit.get());
    }
    if (onHighlightToggled) onHighlightToggled(highlightEnabled);
    StartLiveSearch();
}

// Stops both engines and clears the shown matches and highlights. highlightEnabled itself is kept,
// so the next Open announces it again.
void SearchPanel::Close() {
    Panel::Close();
    liveWorker.StopSearch();
    findAllWorker.StopSearch();
    ResetHistoryNavigation();
    SetStatus(L"");
    if (onLiveResults) onLiveResults({});
    if (onHighlightToggled) onHighlightToggled(false);
}

// Only the editing keys and Escape are taken. Every other key returns false and goes on to the
// application.
bool SearchPanel::OnKeyDown(InputKey key) {
    if (!isOpen) return false;
    switch (key) {
        case InputKey::Left:
        case InputKey::Right:
        case InputKey::Home:
        case InputKey::End:
        case InputKey::Backspace:
        case InputKey::Delete:
            return queryEdit->OnKeyDown(key);
        case InputKey::Escape:
            Close();
            return true;
        default:
            return false;
    }
}

bool SearchPanel::OnKeyUp(InputKey) { return false; }

bool SearchPanel::OnInputChar(wchar_t character) { return isOpen && queryEdit->OnInputChar(character); }

bool SearchPanel::OnMouseDown(int x, int y, int button) {
    // Clicks above panelY lie outside the strip and are not the panel's.
    if (!isOpen || y < panelY) return false;
    for (Button* b : RoutedButtons()) {
        if (b->OnMouseDown(x, y, button)) return true;
    }
    return queryEdit->OnMouseDown(x, y, button);
}

bool SearchPanel::OnMouseUp(int x, int y, int button) {
    if (!isOpen) return false;
    // A selection drag in the field gets its release wherever the pointer is, so the drag always
    // ends.
    if (queryEdit->IsDragging()) return queryEdit->OnMouseUp(x, y, button);
    if (y < panelY) return false;
    for (Button* b : RoutedButtons()) {
        if (b->OnMouseUp(x, y, button)) return true;
    }
    return queryEdit->OnMouseUp(x, y, button);
}

bool SearchPanel::OnMouseMove(int x, int y) {
    if (!isOpen) return false;
    // Likewise, drag moves reach the field even outside the strip.
    if (queryEdit->IsDragging()) return queryEdit->OnMouseMove(x, y);
    if (y < panelY) return false;
    bool changed = false;
    // The |= operator does not short-circuit, so every button sees the move and can clear its
    // hover.
    for (Button* b : RoutedButtons()) changed |= b->OnMouseMove(x, y);
    changed |= queryEdit->OnMouseMove(x, y);
    return changed;
}

// All nine buttons, hidden ones included, get the point (-1, -1), which lies outside every button
// and clears any hover.
bool SearchPanel::OnMouseLeave() {
    bool changed = false;
    for (Button* b : {typeButton.get(), caseButton.get(), encodingButton.get(), normFormButton.get(),
                      highlightButton.get(), prevButton.get(), nextButton.get(), findAllButton.get(),
                      closeButton.get()}) {
        changed |= b->OnMouseMove(-1, -1);
    }
    return changed;
}

// Every vertical scroll counts as handled while the panel is open; the delta is not used.
bool SearchPanel::OnMouseScroll(float, bool) { return isOpen; }

// Horizontal scrolling goes to the field only while it has focus.
bool SearchPanel::OnMouseHScroll(float delta) { return queryEdit->HasFocus() && queryEdit->OnScroll(delta); }

}  // namespace wqz_nimbrel
