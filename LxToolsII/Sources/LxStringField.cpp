/*
 * Edits one line of text in a box painted by code, with selection, caret, sideways scrolling,
 * clipboard and a character filter. Picked decides what a click does to focus and caret,
 * ListenToMessage takes keys and edit commands, and Step drives the delayed focus, the blinking
 * and the drag selection. They share the text, the selection and the scroll offset in pixels;
 * edits bring the selection back into range and ask for a redraw, and Draw rebuilds the picture
 * from that state. An empty selection is the caret.
 */
#include "LxToolsII/Sources/LxStringField.h"

#include "LxToolsII/Sources/LxFont.h"
#include "engine/Core/PexaEvent.h"
#include "engine/Core/PexaMessages.h"
#include "engine/Engines/PexaInputEngine.h"
#include "engine/Graphics/Core/PexaRect.h"
#include "engine/Os/MSWindows/Core/PexaWinClipboard.h"
#include "engine/Os/MSWindows/Core/PexaWinMoveableMem.h"
#include "engine/World/PexaPickRecord.h"
#include "engine/World/PexaWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kBlendSourceAlpha = 6;
constexpr int32_t kBlendInverseSourceAlpha = 7;
constexpr float kDragStepMs = 60.0f;

// Right and bottom are exclusive, so 0, 0, width, 1 fills just the top row. An empty rectangle,
// such as a selection of no width, draws nothing.
void Fill(PexaCanvas& canvas, const PexaFloatColor& colour, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    PexaRect r{left, top, right, bottom};
    if (r.IsEmpty()) return;
    canvas.FillRect(colour.ToRGB(), &r, 1, 0, 0xFFFFFFFFu);
}

// None while the element is in no world, or in one that is not a PexaWorld; callers must test for
// it.
PexaInputEngine* PointerOf(PexaElement& element)
{
    auto* world = dynamic_cast<PexaWorld*>(element.GetWorld());
    return world ? world->GetInputEngine() : nullptr;
}

// Works on single-byte codes. Within 0xE0 to 0xFF it leaves out 0xF0, 0xF7 and everything from
// 0xFD up.
bool IsAccented(uint8_t c) { return (c >= 0xE0 && c <= 0xEF) || (c >= 0xF1 && c <= 0xF6) || (c >= 0xF8 && c <= 0xFC); }

}  // namespace

LxStringField::LxStringField()
{
    SetBlendFactors(kBlendSourceAlpha, kBlendInverseSourceAlpha);
    Redraw();
}

LxStringField::~LxStringField()
{
    // sArmed outlives the field and would otherwise go on pointing to it.
    Disarm();
    SetFocus(false);
}

void LxStringField::Disarm()
{
    // Only the field that is waiting may clear sArmed; a call on another one changes nothing.
    if (sArmed == this) {
        sArmed = nullptr;
        fFocusDelayClock.Stop();
    }
}

// Pixel width of the first n characters, measured as one string. A count past the end gives the
// whole text, and without a font the width is 0.
int32_t LxStringField::WidthUpTo(int32_t n) const
{
    if (!fFont || n <= 0) return 0;
    if (n >= Length()) return fFont->TextWidth(fText.c_str());
    return fFont->TextWidth(fText.substr(0, static_cast<size_t>(n)).c_str());
}

// Finds the character under x, measured from the start of the text, and does not round to the
// nearer edge. With characters 10 wide, 9 gives 0 and 10 gives 1. An x left of the text gives 0,
// one past its end gives the length.
int32_t LxStringField::PositionAt(int32_t x) const
{
    for (int32_t i = 0; i < Length(); ++i)
        if (WidthUpTo(i + 1) > x) return i;
    return Length();
}

void LxStringField::SetSelection(int32_t start, int32_t end)
{
    fSelStart = start;
    fSelEnd = end;
    Clamp();
    Redraw();
}

// Keeps 0 <= fSelStart <= fSelEnd <= Length(), on which the erase and insert calls rely. A
// reversed pair is not swapped but collapses onto the start: 5 and 3 become 5 and 5.
void LxStringField::Clamp()
{
    fSelStart = std::clamp(fSelStart, 0, Length());
    fSelEnd = std::clamp(fSelEnd, 0, Length());
    if (fSelEnd < fSelStart) fSelEnd = fSelStart;
}

void LxStringField::CutToMaxLength()
{
    // A maximum of 0 or less means no limit. The text is cut before Clamp, which measures against
    // the new length.
    if (fMaxLength > 0 && Length() > fMaxLength) {
        fText.resize(static_cast<size_t>(fMaxLength));
        Redraw();
        Clamp();
    }
}

// Restarts the blink period too, so the caret stays visible while the user types.
void LxStringField::ShowCaret()
{
    fCaretShown = true;
    fBlinkTime = PexaGetMilliseconds();
}

void LxStringField::SetText(const std::string& text)
{
    fText = text;
    CutToMaxLength();
    Clamp();
    Redraw();
}

void LxStringField::GetSize(float& width, float& height)
{
    if (IsFixedSize() || !IsSurfaceEmpty()) {
        LxSurfaceElement::GetSize(width, height);
        return;
    }
    width = fBoxWidth;
    height = fBoxHeight;
}

void LxStringField::DeleteSelection()
{
    if (fText.empty() || fSelStart >= fSelEnd) return;
    fText.erase(static_cast<size_t>(fSelStart), static_cast<size_t>(fSelEnd - fSelStart));
    fSelEnd = fSelStart;
    Clamp();
    ShowCaret();
    Redraw();
    ScrollToCaret(false);
}

void LxStringField::Copy()
{
    // Returns before the clipboard is opened, so copying with nothing selected leaves its contents
    // alone.
    if (fText.empty() || fSelStart >= fSelEnd) return;
    const int32_t count = fSelEnd - fSelStart;
    PexaWinMoveableMem block(count);
    std::memcpy(block.Lock(), fText.data() + fSelStart, static_cast<size_t>(count));
    block.Unlock();
    PexaClipboardOpen();
    PexaClipboardEmpty();
    PexaClipboardSetText(kPexaClipboardText, block);
    PexaClipboardClose();
}

void LxStringField::Cut()
{
    Copy();
    DeleteSelection();
}

void LxStringField::Paste()
{
    PexaClipboardOpen();
    if (PexaClipboardHasText(kPexaClipboardText)) {
        PexaWinMoveableMem block(0);
        PexaClipboardGetText(kPexaClipboardText, block);
        std::string pasted;
        if (block.GetSize() > 0) {
            pasted.assign(static_cast<const char*>(block.Lock()), static_cast<size_t>(block.GetSize()));
            block.Unlock();
        }
        // Deleting first frees room: at a maximum of 10, a text of 8 with 3 selected takes 5 new
        // characters.
        DeleteSelection();
        // The pasted characters go through the filter as if typed, and only as many as the
        // maximum length leaves room for.
        PexaEvent typed;
        typed.kind = kPexaEventKeyDown;
        for (char c : pasted) {
            if (fMaxLength > 0 && Length() >= fMaxLength) break;
            typed.character = static_cast<uint8_t>(c);
            // The filter looks at the text as it grows, so "1.2.3" pasted into an empty decimal
            // field becomes "1.23". Zero bytes in the block are refused as well.
            if (!AcceptChar(typed)) continue;
            fText.insert(static_cast<size_t>(fSelStart), 1, c);
            ++fSelStart;
        }
        fSelEnd = fSelStart;
        CutToMaxLength();
        Clamp();
        ScrollToCaret(false);
        ShowCaret();
        Redraw();
    }
    PexaClipboardClose();
}

// Scrolls just far enough to show the start or the end of the selection. In a box 100 wide with
// margin 4, a caret at 120 sets the scroll to 28 and appears at 120 + 4 - 28 = 96, on the right
// margin. A caret left of the view is brought to the left margin.
void LxStringField::ScrollToCaret(bool useEnd)
{
    const int32_t x = WidthUpTo(useEnd ? fSelEnd : fSelStart);
    if (x - fScroll < 0) {
        fScroll = x;
        Redraw();
    }
    if (x - fScroll > fBoxWidth - 2 * fMargin) {
        fScroll = x + 2 * fMargin - fBoxWidth;
        Redraw();
    }
    if (fScroll < 0) fScroll = 0;
}

void LxStringField::AdjustWidth()
{
    if (!fFont) return;
    const int32_t wanted = fFont->TextWidth(fText.c_str()) + 2 * fMargin + fExtraWidth;
    // Clamped before the cast, so a long text cannot overflow the 16-bit width.
    fBoxWidth = static_cast<int16_t>(std::clamp<int32_t>(wanted, 0, fMaxWidth));
}

void LxStringField::FocusChanged(bool gained)
{
    if (gained) {
        fCaretShown = true;
        // -1 tells Step to start the blink period at its next call.
        fBlinkTime = -1.0;
        if (fSelectAllOnFocus) {
            fSelStart = 0;
            fSelEnd = Length();
        }
    } else {
        if (fAutoWidth) fScroll = 0;
        fCaretShown = false;
    }
    Redraw();
}

void LxStringField::Draw()
{
    if (!fFont) {
        LxSurfaceElement::Redraw();
        return;
    }
    // Must come before the size test and SetSize, as it changes fBoxWidth.
    if (fAutoWidth) AdjustWidth();
    if (fBoxWidth <= 0 || fBoxHeight <= 0) return;
    fSurface.SetSize(fBoxWidth, fBoxHeight, nullptr);
    // An idle field drops background and frame only when it has text; an empty one keeps them and
    // so remains visible.
    const bool bare = fIdleTransparent && !HasFocus() && !fText.empty();
    if (bare) Fill(fSurface, PexaFloatColor{}, 0, 0, fBoxWidth, fBoxHeight);
    else Fill(fSurface, fBackground, 0, 0, fBoxWidth, fBoxHeight);
    DrawText();
    if (!bare) {
        // The frame goes on last, over text and selection that scrolling has moved under the
        // edges.
        Fill(fSurface, fFrameDark, 0, 0, fBoxWidth, 1);
        Fill(fSurface, fFrameDark, 0, 0, 1, fBoxHeight);
        Fill(fSurface, fFrameLight, 0, fBoxHeight - 1, fBoxWidth, fBoxHeight);
        Fill(fSurface, fFrameLight, fBoxWidth - 1, 0, fBoxWidth, fBoxHeight);
    }
}

void LxStringField::DrawText()
{
    // The selection is an opaque fill, so it goes under the text. A text position x lies at x +
    // fMargin - fScroll in the box; the mouse code uses the reverse, x + fScroll - fMargin.
    if (HasFocus()) DrawSelection();
    if (fFont && !fText.empty())
        fFont->Draw(fText.c_str(), &fSurface, fMargin - fScroll, fMargin, kBlendSourceAlpha, kBlendInverseSourceAlpha);
}

void LxStringField::DrawSelection()
{
    if (!HasFocus()) return;
    if (fSelStart < fSelEnd) {
        // A wholly selected text colours the entire box, margins included.
        if (WhollySelected()) {
            Fill(fSurface, fSelection, 0, 0, fBoxWidth, fBoxHeight);
        } else {
            Fill(fSurface, fSelection, WidthUpTo(fSelStart) + fMargin - fScroll, 0, WidthUpTo(fSelEnd) + fMargin - fScroll,
                 fBoxHeight);
        }
    } else if (fCaretShown) {
        const int32_t x = WidthUpTo(fSelStart) + fMargin - fScroll;
        Fill(fSurface, fCaret, x, 0, x + 1, fBoxHeight);
    }
}

bool LxStringField::AcceptChar(const PexaEvent& event)
{
    const auto c = static_cast<uint8_t>(event.character & 0xFF);
    // Zero has to go here: strchr below would match it with the end of its string and accept it.
    if (c == 0) return false;
    const bool digit = c >= '0' && c <= '9';
    switch (fFilter) {
    case kLxFilterInteger:
        // A minus is accepted only as the first character of an empty text.
        return digit || (c == '-' && fText.empty());
    case kLxFilterDecimal:
        return digit || (c == '-' && fText.empty()) || (c == '.' && fText.find('.') == std::string::npos);
    case kLxFilterName:
    case kLxFilterText: {
        const bool name = digit || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ' || c == '_' || IsAccented(c);
        if (name || fFilter == kLxFilterName) return name;
        return std::strchr(".-();,#%$*+[]{}!?/\\'><~@\"", c) != nullptr;
    }
    default:
        return true;
    }
}

void LxStringField::Step(float elapsedMs)
{
    // The delay set going in Picked ends here. Doing this first lets the new holder pass the focus
    // test below in the same step.
    if (sArmed == this && fFocusDelayClock.Elapsed() >= fFocusDelay) {
        Disarm();
        SetFocus(true);
    }
    if (!HasFocus()) return;
    if (!IsVisible()) {
        SetFocus(false);
        return;
    }
    const double now = PexaGetMilliseconds();
    if (fBlinkTime == -1.0) fBlinkTime = now;
    if (now - fBlinkTime >= kBlinkMs) {
        fBlinkTime = now;
        fCaretShown = !fCaretShown;
        Redraw();
    }
    DragSelect(elapsedMs);
}

void LxStringField::ClickSelect(bool doubleClick, int32_t x, int32_t y)
{
    const bool samePlace = std::abs(x - fLastClickX) <= 1 && std::abs(y - fLastClickY) <= 1;
    // A double click within one pixel of the last click selects everything. If everything is
    // selected already, it places the caret instead, as a single click does.
    if (doubleClick && samePlace && (!WhollySelected() || fText.empty())) {
        fSelStart = 0;
        fSelEnd = Length();
        Redraw();
    } else {
        BeginDragSelect(x, y);
    }
}

void LxStringField::Picked(PexaPickRecord* record, bool buttonDown)
{
    if (!buttonDown || !record) return;
    // The hit point in the picture's pixels; a picture thrown away for repainting has the box's size.
    const float width = IsSurfaceEmpty() ? fBoxWidth : fSurface.GetWidth();
    const float height = IsSurfaceEmpty() ? fBoxHeight : fSurface.GetHeight();
    // The hit's u and v run from 0 to 1 across the picture: u 0.5 in a width of 120 gives x 60.
    const int32_t x = static_cast<int32_t>(std::trunc(width * std::clamp(record->result.u, 0.0f, 1.0f)));
    const int32_t y = static_cast<int32_t>(std::trunc(height * std::clamp(record->result.v, 0.0f, 1.0f)));
    const uint32_t now = PexaGetMilliseconds();
    // fHadClick keeps the first click from being compared with a time that no click has set.
    const bool doubleClick = fHadClick && now - fLastClickTime <= kDoubleClickMs;
    void* data = fClickData ? fClickData : static_cast<LxSprite*>(this);
    const bool refused = (PexaFocus::GetFlags() & kPexaFocusRefused) != 0;
    // Click mode comes first: a single click only reports itself and a double click asks for
    // focus. In the other modes a refusal outranks the focus delay.
    if (fClickMode) {
        if (!doubleClick) {
            if (fSingleClickMessage != 0) BroadcastMessage(fSingleClickMessage, data);
        } else if (!refused) {
            SetFocus(true);
        } else if (fRefusalMessage != 0) {
            BroadcastMessage(fRefusalMessage, data);
        }
    } else if (refused) {
        if (fRefusalMessage != 0) BroadcastMessage(fRefusalMessage, data);
    } else if (fFocusDelay != 0.0f) {
        if (HasFocus()) {
            ClickSelect(doubleClick, x, y);
        } else {
            // The old holder loses focus at once, while this field gets it from Step after the
            // delay. Further clicks during the wait do not restart the clock.
            if (PexaFocus* holder = PexaFocus::GetHolder()) holder->SetFocus(false);
            if (sArmed != this) {
                if (sArmed) sArmed->Disarm();
                sArmed = this;
                fFocusDelayClock.Restart(0);
            }
        }
    } else {
        SetFocus(true);
        ClickSelect(doubleClick, x, y);
    }
    fHadClick = true;
    fLastClickTime = now;
    fLastClickX = x;
    fLastClickY = y;
}

void LxStringField::BeginDragSelect(int32_t x, int32_t y)
{
    PexaInputEngine* pointer = PointerOf(*this);
    if (!pointer) return;
    fDragSelecting = true;
    // Pointer and box positions are stored as a pair; DragSelect adds the pointer's movement to
    // the box position.
    pointer->GetMousePosition(fDragPointerX, fDragPointerY);
    fDragLocalX = x;
    fDragLocalY = y;
    fDragAccumulated = 0.0f;
    fSelStart = fSelEnd = PositionAt(x + fScroll - fMargin);
    Redraw();
}

void LxStringField::DragSelect(float elapsedMs)
{
    if (!fDragSelecting) return;
    PexaInputEngine* pointer = PointerOf(*this);
    if (!pointer || !pointer->IsMouseButtonDown()) {
        fDragSelecting = false;
        return;
    }
    const int32_t scrollBefore = fScroll;
    int16_t px = 0, py = 0;
    pointer->GetMousePosition(px, py);
    const int32_t x = fDragLocalX + (px - fDragPointerX);
    if (x < 0 || x > fBoxWidth) {
        // A pointer held outside the box scrolls the text by at most one character per
        // kDragStepMs: with steps of 20 ms, on every third one. The position is then looked up
        // with the new scroll.
        fDragAccumulated += elapsedMs;
        if (fDragAccumulated >= kDragStepMs) {
            if (x < 0) {
                fSelStart = std::max(0, fSelStart - 1);
                ScrollToCaret(false);
            } else {
                fSelEnd = std::min(Length(), fSelEnd + 1);
                ScrollToCaret(true);
            }
            fDragAccumulated = 0.0f;
        }
    }
    const int32_t p = PositionAt(x + fScroll - fMargin);
    // Right of the starting point the drag moves the end of the selection, otherwise the start,
    // and the other side stays.
    if (px > fDragPointerX) fSelEnd = p;
    else fSelStart = p;
    // Moves the starting point along with the scrolled text. After a scroll of 10, starts of 200
    // and 50 become 190 and 40; a pointer at 210 still gives x 60, but left and right are now
    // judged from 190.
    const int32_t shift = fScroll - scrollBefore;
    fDragPointerX = static_cast<int16_t>(fDragPointerX - shift);
    fDragLocalX -= shift;
    Clamp();
    Redraw();
}

void LxStringField::HandleKey(const PexaEvent& event)
{
    // Shift with left or up moves only the start, with right or down only the end, so shifted keys
    // widen the selection.
    const bool shift = (event.modifiers & kPexaModShift) != 0;
    bool edit = false;
    switch (event.key) {
    case 2:  // Backspace
        if (!fText.empty()) {
            if (fSelStart < fSelEnd) {
                DeleteSelection();
            } else if (fSelStart >= 1) {
                fText.erase(static_cast<size_t>(fSelStart - 1), 1);
                // Caret and selection end step back together: in "abc" with the caret at 2, "b"
                // goes and both become 1.
                fSelEnd = --fSelStart;
            }
        }
        edit = true;
        break;
    case 4:  // Delete
        if (!fText.empty()) {
            if (fSelStart < fSelEnd) DeleteSelection();
            else if (fSelStart < Length()) fText.erase(static_cast<size_t>(fSelStart), 1);
        }
        edit = true;
        break;
    case 3:  // Return
    case 5:
        SetFocus(false);
        return;
    case 6:  // left
        if (shift) {
            fSelStart = std::max(0, fSelStart - 1);
        } else {
            // A selection collapses to its near side without a further step: with 2 to 5 selected,
            // left goes to 2 and right to 5.
            if (fSelStart >= fSelEnd) fSelStart = std::max(0, fSelStart - 1);
            fSelEnd = fSelStart;
        }
        ScrollToCaret(false);
        break;
    case 7:  // right
        if (shift) {
            fSelEnd = std::min(Length(), fSelEnd + 1);
            ScrollToCaret(true);
        } else {
            fSelStart = fSelStart < fSelEnd ? fSelEnd : std::min(Length(), fSelStart + 1);
            fSelEnd = fSelStart;
            ScrollToCaret(false);
        }
        break;
    case 8:  // up
        fSelStart = 0;
        if (!shift) fSelEnd = 0;
        ScrollToCaret(false);
        break;
    case 9:  // down
        if (shift) {
            fSelEnd = Length();
            ScrollToCaret(true);
        } else {
            fSelStart = fSelEnd = Length();
            ScrollToCaret(false);
        }
        break;
    case 0:
        if (event.character == 0 || (event.modifiers & (kPexaModControl | kPexaModWindows)) != 0) return;
        // The filter is asked before the selection is deleted, so a refused character does not
        // cost the selected text.
        if (AcceptChar(event)) {
            if (fSelStart < fSelEnd) DeleteSelection();
            fText.insert(static_cast<size_t>(fSelStart), 1, static_cast<char>(event.character & 0xFF));
            fSelEnd = ++fSelStart;
            ScrollToCaret(false);
        }
        edit = true;
        break;
    default:
        return;
    }
    ShowCaret();
    if (edit) Clamp();
    Redraw();
}

void LxStringField::ListenToMessage(PexaMessageID id, void* data)
{
    // A hidden field gives up the focus and ignores the message, commands included.
    if (!IsVisible()) {
        if (HasFocus()) SetFocus(false);
        return;
    }
    switch (id) {
    case PexaMsgCmdPaste: Paste(); break;
    case PexaMsgCmdClear: DeleteSelection(); break;
    case PexaMsgCmdCopy: Copy(); break;
    case PexaMsgCmdCut: Cut(); break;
    case PexaMsgCmdSelectAll:
        fSelStart = 0;
        fSelEnd = Length();
        Redraw();
        break;
    case PexaMsgAcceptFocus:
        // The answer goes back through data as a single byte.
        if (data) *static_cast<uint8_t*>(data) = HasFocus() ? 1 : 0;
        break;
    case PexaMsgWindowEvent: {
        const auto* event = static_cast<const PexaEvent*>(data);
        if (event && HasFocus() && event->kind == kPexaEventKeyDown) HandleKey(*event);
        break;
    }
    default:
        break;
    }
    // HandleKey inserts without looking at the maximum, which is enforced here. At a maximum of 5,
    // an "x" typed after "ab" in "abcde" gives "abxcde", cut to "abxcd".
    CutToMaxLength();
}

// Tells whether an edit command can be used now. The return value says only whether the message is
// one of these commands; the answer itself is the byte at out.
bool LxStringField::QueryMessage(PexaMessageID id, void* out, int32_t /*extra*/)
{
    bool enabled = false;
    switch (id) {
    case PexaMsgCmdSelectAll: enabled = !fText.empty() && !WhollySelected(); break;
    case PexaMsgCmdClear:
    case PexaMsgCmdCopy:
    case PexaMsgCmdCut: enabled = fSelStart < fSelEnd; break;
    case PexaMsgCmdPaste: enabled = PexaClipboardHasText(kPexaClipboardText); break;
    default: return false;
    }
    if (out) *static_cast<uint8_t*>(out) = enabled ? 1 : 0;
    return true;
}
