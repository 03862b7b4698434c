/*
 * Answers file dialogs from a queue instead of showing them. Both entry points go through
 * ShowDialog, which checks the structure, records the request and then takes the oldest queued
 * answer. Tests queue answers before the call and read the recorded request afterwards; all of
 * them share one static state.
 */
#include "platform/win32/Comdlg32.h"
#include "platform/win32/Comdlg32_test.h"
#include "platform/win32/Kernel32.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>

namespace {

struct DialogTestState {
    // An entry without a text stands for a cancelled dialog.
    std::deque<std::optional<std::string>> answers;
    Comdlg32Test::Request last;
    int count = 0;
};

DialogTestState& State()
{
    static DialogTestState state;
    return state;
}

BOOL ShowDialog(LPOPENFILENAMEA ofn, bool save)
{
    if (!ofn || (ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400A && ofn->lStructSize != sizeof(OPENFILENAMEA)) ||
        !ofn->lpstrFile || ofn->nMaxFile == 0) {
        SetLastError(EINVAL);
        return FALSE;
    }
    DialogTestState& s = State();
    Comdlg32Test::Request r;
    r.save = save;
    r.structSize = ofn->lStructSize;
    r.owner = ofn->hwndOwner;
    r.flags = ofn->Flags;
    r.filterIndex = ofn->nFilterIndex;
    r.maxFile = ofn->nMaxFile;
    r.hasTitle = ofn->lpstrTitle != nullptr;
    if (ofn->lpstrTitle)
        r.title = ofn->lpstrTitle;
    // Each round reads a description and its pattern: "Text\0*.txt\0\0" gives one pair. An empty
    // pattern ends the loop because its zero may already be the closing one, and reading on would
    // leave the list.
    for (const char* p = ofn->lpstrFilter; p && *p;) {
        std::string description = p;
        p += description.size() + 1;
        std::string pattern = p;
        p += pattern.size() + 1;
        r.filters.emplace_back(description, pattern);
        if (pattern.empty())
            break;
    }
    r.initialFile.assign(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
    // Recorded before the answer is looked up, so cancelled dialogs count too.
    s.last = r;
    ++s.count;

    if (s.answers.empty())
        return FALSE;  // headless: cancelled
    std::optional<std::string> answer = s.answers.front();
    s.answers.pop_front();
    // The terminating zero must fit as well: nMaxFile 260 takes at most 259 characters. A longer
    // answer is used up and reads as a cancel, with lpstrFile unchanged.
    if (!answer || answer->size() + 1 > ofn->nMaxFile)
        return FALSE;
    std::memcpy(ofn->lpstrFile, answer->c_str(), answer->size() + 1);
    return TRUE;
}

}  // namespace

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn)
{
    return ShowDialog(ofn, false);
}

BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn)
{
    return ShowDialog(ofn, true);
}

namespace Comdlg32Test {

void QueueAnswer(const std::string& fileName)
{
    State().answers.emplace_back(fileName);
}

void QueueCancel()
{
    State().answers.emplace_back(std::nullopt);
}

int DialogCount()
{
    return State().count;
}

const Request& LastRequest()
{
    return State().last;
}

void Reset()
{
    State() = DialogTestState{};
}

}  // namespace Comdlg32Test
