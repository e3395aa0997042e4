// The bar along the bottom of the main window. Its width is divided into sections, each with a
// text of its own that the application sets every frame; a temporary text can be laid over a
// section for a while. Switching between a section's own text and a temporary one fades the old
// text out (150 ms) and the new one in (150 ms); the new text becomes current when the fade-out
// ends. Deadlines of temporary texts expire in Update, which the application calls every frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/framework/animation_manager.h"

namespace wqz_nimbrel {

class Control;

struct StatusBarStyle {
    uint32_t bgColor = 0xFF007ACC;
    uint32_t textColor = 0xFFFFFFFF;
    uint32_t borderColor = 0xFF007ACC;  // top line and separators
    std::wstring fontName = L"Menlo";
    uint8_t fontSize = 13;
};

enum class StatusBarSectionWidth : int {
    Fill = 0,   // an equal share of the width left over
    Fixed = 1,  // ScaleToFont(width, fontSize) wide
};

struct StatusBarSection {
    std::wstring text;
    StatusBarSectionWidth kind = StatusBarSectionWidth::Fill;
    uint32_t width = 0;  // designed for 12 points; used when Fixed
};

class StatusBar {
public:
    static constexpr float kFadeMs = 150.0f;

    struct TemporaryStatus {
        bool active = false;  // shown instead of the section's own text
        std::wstring text;
        bool hasTimeout = false;
        AnimationManager::TimePoint deadline{};
    };

    struct SectionFade {
        int32_t phase = 0;  // 0 none, 1 fading out, 2 fading in
        float alpha = 1.0f;
        int32_t animId = 0;
        std::wstring text;  // the text being faded out
        bool pendingShow = false;  // make the temporary text active when the fade-out ends
        bool pendingHide = false;  // make it inactive then
    };

    explicit StatusBar(Control* control);
    // Cancels every running fade.
    ~StatusBar();
    StatusBar(const StatusBar&) = delete;
    StatusBar& operator=(const StatusBar&) = delete;

    int AddSection(StatusBarSectionWidth kind, unsigned width);
    void SetText(unsigned i, const std::wstring& text);
    // timeoutMs 0 = until cleared. Ignored for a section that does not exist.
    void SetTemporaryStatus(unsigned i, const std::wstring& text, unsigned timeoutMs);
    void ClearTemporaryStatus(unsigned i);
    void Update();
    uint32_t GetHeight() const;
    void Draw();

    // The text the section shows at rest: the temporary one when active, else its own.
    std::wstring GetCurrentText(unsigned i) const;
    // The section widths for a bar `totalWidth` wide (separators not included).
    std::vector<int> ComputeSectionWidths(int totalWidth) const;
    static uint32_t applyAlpha(uint32_t colour, float alpha);

    StatusBarStyle style;
    Control* control;
    AnimationManager* animationManager = nullptr;  // null: texts switch at once
    std::vector<StatusBarSection> sections;
    std::vector<TemporaryStatus> temporary;
    std::vector<SectionFade> fades;

private:
    // `shown` is what the section displayed before the change that starts the fade.
    void startFadeOut(unsigned i, const std::wstring& shown);
    void startFadeIn(unsigned i);
    void applyPending(unsigned i);
    // What the section displays right now, a running fade-out included.
    std::wstring shownText(unsigned i) const;
    void ensureTempSize();
    void ensureFadeSize();
    void requestRepaint();
};

}  // namespace wqz_nimbrel
