// A one-line editable text field painted by code: a box with a background and a sunken frame,
// the text in a bitmap font, a blinking caret, the selection highlighted, the view scrolled to
// keep the caret in sight. It takes the engine's keyboard focus when clicked (at once or after
// a delay) and edits while it holds it: keys arrive as the engine's key events (-101 of kind 5),
// edit commands as -121 to -125; copy, cut and paste go through the clipboard. Characters pass
// a filter and the text keeps to its maximum length, pasted text included.
#pragma once

#include "LxToolsII/Sources/LxSurfaceElement.h"
#include "engine/Core/PexaFocus.h"
#include "engine/Core/Stopwatch.h"
#include "engine/Graphics/Core/PexaColor.h"

#include <cstdint>
#include <string>

class LxFont;
struct PexaEvent;

enum LxCharFilter : int32_t {
    kLxFilterInteger = 1,  // digits; "-" while the text is empty
    kLxFilterDecimal = 2,  // as integer, and one "."
    kLxFilterName = 3,     // digits, letters, space, "_" and the accented small letters
    kLxFilterText = 4,     // as name, and punctuation
};

class LxStringField : public LxSurfaceElement, public PexaFocus {
public:
    LxStringField();
    // Disarms itself, gives the focus up.
    ~LxStringField() override;

    // Per pass: the delayed focus, the caret's blink every 600 ms, the drag selection.
    void Step(float elapsedMs) override;
    // A press on the field: focus, double-click selection or a drag selection.
    void Picked(PexaPickRecord* record, bool buttonDown) override;
    // The fixed size, else the canvas's, else the box's.
    void GetSize(float& width, float& height) override;
    // Paints box, selection or caret, text and frame.
    void Draw() override;
    using LxSurfaceElement::Draw;

    virtual void SetText(const std::string& text);
    // Scrolls so that the selection's end (or start) is in view.
    virtual void ScrollToCaret(bool useEnd);
    virtual void DeleteSelection();
    virtual void Copy();
    virtual void Cut();
    virtual void Paste();
    virtual void DrawText();
    virtual void DrawSelection();
    virtual void AdjustWidth();
    virtual bool AcceptChar(const PexaEvent& event);
    virtual void BeginDragSelect(int32_t x, int32_t y);
    virtual void DragSelect(float elapsedMs);

    // Edit commands, key events while holding the focus, and -608 (holds the focus?).
    void ListenToMessage(PexaMessageID id, void* data) override;
    // Whether an edit command is enabled (*out, a uint8_t); true for the commands it knows.
    bool QueryMessage(PexaMessageID id, void* out, int32_t extra) override;
    void FocusChanged(bool gained) override;

    const std::string& GetText() const { return fText; }
    int32_t GetSelectionStart() const { return fSelStart; }
    int32_t GetSelectionEnd() const { return fSelEnd; }
    void SetSelection(int32_t start, int32_t end);
    int32_t GetScroll() const { return fScroll; }
    bool IsCaretShown() const { return fCaretShown; }
    bool IsDragSelecting() const { return fDragSelecting; }
    bool IsArmed() const { return sArmed == this; }
    // Width in pixels of the first n characters (0 without a font).
    int32_t WidthUpTo(int32_t n) const;
    // The character position at a local x (within the text, from its first character).
    int32_t PositionAt(int32_t x) const;

    int32_t fRefusalMessage = 0;
    int32_t fSingleClickMessage = 0;
    int16_t fBoxWidth = 0;
    int16_t fBoxHeight = 0;
    int16_t fMargin = 3;
    PexaFloatColor fFrameLight{1.0f, 1.0f, 1.0f, 1.0f};
    PexaFloatColor fFrameDark{0.4f, 0.4f, 0.4f, 1.0f};
    PexaFloatColor fBackground{0.93333334f, 0.93333334f, 0.93333334f, 1.0f};
    PexaFloatColor fSelection{0.6666667f, 0.6666667f, 0.6666667f, 1.0f};
    PexaFloatColor fCaret{0.0f, 0.0f, 0.0f, 1.0f};
    LxFont* fFont = nullptr;
    int32_t fFilter = kLxFilterText;
    bool fIdleTransparent = true;
    bool fAutoWidth = true;
    bool fClickMode = false;
    bool fSelectAllOnFocus = false;
    int16_t fMaxWidth = 640;
    int16_t fExtraWidth = 5;
    void* fClickData = nullptr;  // sent with the click messages; none: the field
    float fFocusDelay = 0.0f;    // ms from a click to the focus; 0: at once
    int32_t fMaxLength = 0;      // 0: unlimited

    static constexpr uint32_t kBlinkMs = 600;
    static constexpr uint32_t kDoubleClickMs = 600;

private:
    void HandleKey(const PexaEvent& event);
    void ClickSelect(bool doubleClick, int32_t x, int32_t y);
    void Clamp();
    void CutToMaxLength();
    void ShowCaret();
    int32_t Length() const { return static_cast<int32_t>(fText.size()); }
    bool WhollySelected() const { return !fText.empty() && fSelStart == 0 && fSelEnd == Length(); }
    void Disarm();

    std::string fText;
    bool fCaretShown = false;
    double fBlinkTime = -1.0;
    uint32_t fLastClickTime = 0;
    bool fHadClick = false;
    int32_t fLastClickX = 0;
    int32_t fLastClickY = 0;
    Stopwatch fFocusDelayClock;
    int32_t fScroll = 0;
    int32_t fSelStart = 0;
    int32_t fSelEnd = 0;
    bool fDragSelecting = false;
    int16_t fDragPointerX = 0;
    int16_t fDragPointerY = 0;
    int32_t fDragLocalX = 0;
    int32_t fDragLocalY = 0;
    float fDragAccumulated = 0.0f;

    static inline LxStringField* sArmed = nullptr;
};
