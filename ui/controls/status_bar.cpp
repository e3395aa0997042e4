/*
 * Holds three vectors indexed by section: the section's own text, an optional temporary overlay,
 * and a fade record. SetTemporaryStatus, ClearTemporaryStatus and an expired deadline in Update
 * all go through startFadeOut. It captures what is on screen, fades it out, and only then applies
 * the pending show or hide in startFadeIn before fading the current text in. The temporary and
 * fade vectors grow lazily to match sections. Without an animation manager the change applies at
 * once. Draw lays the sections out and dims text by the fade alpha.
 */
#include "ui/controls/status_bar.h"

#include "ui/controls/animated_value.h"
#include "ui/framework/control.h"

namespace wqz_nimbrel {

StatusBar::StatusBar(Control* control) : control(control) {}

StatusBar::~StatusBar() {
    if (!animationManager) return;
    for (SectionFade& fade : fades) CancelKeepAlive(animationManager, fade.animId);
}

int StatusBar::AddSection(StatusBarSectionWidth kind, unsigned width) {
    sections.push_back(StatusBarSection{L"", kind, width});
    // The returned index is the handle that SetText and the temporary-status calls take.
    return static_cast<int>(sections.size()) - 1;
}

void StatusBar::SetText(unsigned i, const std::wstring& text) {
    if (i < sections.size()) sections[i].text = text;
}

void StatusBar::ensureTempSize() {
    // These side vectors only grow, so sections added after earlier calls are covered the next
    // time one of these runs.
    if (temporary.size() < sections.size()) temporary.resize(sections.size());
}

void StatusBar::ensureFadeSize() {
    if (fades.size() < sections.size()) fades.resize(sections.size());
}

std::wstring StatusBar::GetCurrentText(unsigned i) const {
    if (i >= sections.size()) return L"";
    // Checked separately from sections because temporary can be shorter until ensureTempSize runs.
    if (i < temporary.size() && temporary[i].active) return temporary[i].text;
    return sections[i].text;
}

std::wstring StatusBar::shownText(unsigned i) const {
    // Only during the fade-out is the old text kept on screen; in the fade-in phase the new
    // current text is shown.
    if (i < fades.size() && fades[i].phase == 1) return fades[i].text;
    return GetCurrentText(i);
}

void StatusBar::SetTemporaryStatus(unsigned i, const std::wstring& text, unsigned timeoutMs) {
    if (i >= sections.size()) return;
    ensureTempSize();
    ensureFadeSize();
    // Taken before the record changes, so the old text (not the new one) fades out.
    std::wstring shown = shownText(i);
    TemporaryStatus& temp = temporary[i];
    temp.text = text;
    temp.hasTimeout = timeoutMs != 0;
    if (temp.hasTimeout)
        temp.deadline = ControlClockNow(animationManager) + std::chrono::milliseconds(timeoutMs);
    SectionFade& fade = fades[i];
    if (fade.phase == 1 && fade.pendingShow) return;  // the running fade-out shows the new text
    fade.pendingShow = true;
    fade.pendingHide = false;
    // The new text becomes active only when this fade-out finishes (applyPending), so
    // GetCurrentText keeps returning the old one until then.
    startFadeOut(i, shown);
}

void StatusBar::ClearTemporaryStatus(unsigned i) {
    if (i >= temporary.size() || i >= sections.size()) return;
    ensureFadeSize();
    SectionFade& fade = fades[i];
    // With no active overlay and no fade running there is nothing to hide, and returning avoids
    // fading the section's own text out and back in.
    if (!temporary[i].active && fade.phase == 0) return;
    std::wstring shown = shownText(i);
    fade.pendingShow = false;
    fade.pendingHide = true;
    startFadeOut(i, shown);
}

void StatusBar::Update() {
    ensureTempSize();
    ensureFadeSize();
    auto now = ControlClockNow(animationManager);
    for (unsigned i = 0; i < sections.size(); ++i) {
        TemporaryStatus& temp = temporary[i];
        // Each expired text is cleared once: hasTimeout is reset before its fade starts, so later
        // frames skip it.
        if (!temp.active || !temp.hasTimeout || now < temp.deadline) continue;
        temp.hasTimeout = false;
        fades[i].pendingShow = false;
        fades[i].pendingHide = true;
        startFadeOut(i, shownText(i));
    }
}

void StatusBar::applyPending(unsigned i) {
    SectionFade& fade = fades[i];
    if (fade.pendingShow) temporary[i].active = true;
    if (fade.pendingHide) temporary[i].active = false;
    fade.pendingShow = false;
    fade.pendingHide = false;
}

void StatusBar::startFadeOut(unsigned i, const std::wstring& shown) {
    SectionFade& fade = fades[i];
    // Any running fade on this section is cancelled before a new one takes its animation id.
    CancelKeepAlive(animationManager, fade.animId);
    fade.text = shown;
    fade.phase = 1;
    // Without a manager the pending change is applied at once and the section shows its new text
    // at full opacity.
    if (!animationManager) {
        applyPending(i);
        fade.phase = 0;
        fade.alpha = 1.0f;
        requestRepaint();
        return;
    }
    fade.animId = animationManager->Animate(
        kFadeMs,
        [this, i](float eased) {
            // The eased value runs from 0 to 1 over kFadeMs, so alpha falls from 1 to 0, with a
            // repaint on each step.
            fades[i].alpha = 1.0f - eased;
            requestRepaint();
        },
        [this, i] {
            // The fade-in starts when the fade-out ends, and that is where the pending show or
            // hide takes effect.
            fades[i].animId = 0;
            startFadeIn(i);
        },
        &AnimationManager::EaseInQuad);
}

void StatusBar::startFadeIn(unsigned i) {
    // Applied before phase 2 because Draw substitutes fade.text only in phase 1, so from here on
    // it shows the new current text.
    applyPending(i);
    SectionFade& fade = fades[i];
    fade.phase = 2;
    if (!animationManager) {
        fade.phase = 0;
        fade.alpha = 1.0f;
        requestRepaint();
        return;
    }
    fade.animId = animationManager->Animate(
        kFadeMs,
        [this, i](float eased) {
            fades[i].alpha = eased;
            requestRepaint();
        },
        [this, i] {
            // Back to phase 0 at full alpha, so Draw uses the plain text colour again.
            fades[i].phase = 0;
            fades[i].alpha = 1.0f;
            fades[i].animId = 0;
        },
        &AnimationManager::EaseOutQuad);
}

void StatusBar::requestRepaint() {
    if (control) control->ForceRepaint();
}

// Scales only the top byte and keeps the lower 24 bits; for example, a top byte of 255 at alpha
// 0.5 becomes 127.
uint32_t StatusBar::applyAlpha(uint32_t colour, float alpha) {
    uint32_t a = colour >> 24;
    uint32_t scaled = static_cast<uint32_t>(static_cast<float>(a) * alpha);
    // Guards against alpha above 1.
    if (scaled > 255) scaled = 255;
    return (colour & 0x00FFFFFFu) | (scaled << 24);
}

uint32_t StatusBar::GetHeight() const { return static_cast<uint32_t>(Control::ScaleToFont(22, style.fontSize)); }

std::vector<int> StatusBar::ComputeSectionWidths(int totalWidth) const {
    std::vector<int> widths(sections.size(), 0);
    int64_t fixed = 0;
    int fills = 0;
    for (const StatusBarSection& s : sections) {
        if (s.kind == StatusBarSectionWidth::Fixed) {
            fixed += Control::ScaleToFont(static_cast<float>(s.width), style.fontSize);
        } else {
            ++fills;
        }
    }
    // One-pixel separator between each pair of neighbours, taken from the width before it is
    // shared.
    int64_t separators = sections.empty() ? 0 : static_cast<int64_t>(sections.size()) - 1;
    // With only fixed sections there is no share to compute.
    int64_t share = (fills == 0 || fixed + separators >= totalWidth) ? 0 : (totalWidth - fixed - separators) / fills;
    // For example, with width 500 and three sections where one is Fixed at 100, the two separators
    // leave 398, so each Fill section gets 199. When fixed sections plus separators fill the bar,
    // Fill sections get 0.
    for (size_t i = 0; i < sections.size(); ++i) {
        const StatusBarSection& s = sections[i];
        widths[i] = s.kind == StatusBarSectionWidth::Fixed
                        ? Control::ScaleToFont(static_cast<float>(s.width), style.fontSize)
                        : static_cast<int>(share);
    }
    return widths;
}

void StatusBar::Draw() {
    if (!control || sections.empty()) return;
    const int width = static_cast<int>(control->GetWidth());
    const int height = static_cast<int>(GetHeight());
    // Background first, then a one-pixel top line in the border colour.
    control->DrawRect(style.bgColor, 0, 0, width, height);
    control->DrawRect(style.borderColor, 0, 0, width, 1);

    std::vector<int> widths = ComputeSectionWidths(width);
    const int textX = Control::ScaleToFont(8, style.fontSize);
    const int textY = Control::ScaleToFont(4, style.fontSize) + 1;
    int x = 0;
    for (unsigned i = 0; i < sections.size(); ++i) {
        std::wstring text = GetCurrentText(i);
        uint32_t colour = style.textColor;
        // A section mid-fade shows the faded-out text in phase 1 and a dimmed colour while alpha
        // is below 1.
        if (i < fades.size() && fades[i].phase != 0) {
            if (fades[i].phase == 1) text = fades[i].text;
            if (fades[i].alpha < 1.0f) colour = applyAlpha(colour, fades[i].alpha);
        }
        // Empty texts are skipped, but their section still takes its width.
        if (!text.empty()) control->Text(text, colour, x + textX, textY, style.fontName, style.fontSize, false);
        // x advances by the section width, then one pixel for the separator, matching what
        // ComputeSectionWidths subtracted.
        x += widths[i];
        if (i + 1 < sections.size()) {
            control->DrawRect(style.borderColor, x, 1, 1, height - 1);
            x += 1;
        }
    }
}

}  // namespace wqz_nimbrel
