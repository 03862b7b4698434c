// Test interface of the file dialogs: queue the answers of the next dialogs and read back what
// the last dialog was asked.
#pragma once

#include "platform/win32/Win32Types.h"

#include <string>
#include <utility>
#include <vector>

namespace Comdlg32Test {

// The next dialog answers with this name (as if the user chose it) or is cancelled. Answers are
// used in order; with none queued a dialog is cancelled.
void QueueAnswer(const std::string& fileName);
void QueueCancel();

struct Request {
    bool save = false;
    DWORD structSize = 0;
    HWND owner = nullptr;
    DWORD flags = 0;
    DWORD filterIndex = 0;
    DWORD maxFile = 0;
    bool hasTitle = false;
    std::string title;
    std::vector<std::pair<std::string, std::string>> filters;  // description, pattern
    std::string initialFile;  // the file-name buffer on entry
};

// The number of dialogs shown, and what the last one was asked.
int DialogCount();
const Request& LastRequest();

// Forgets queued answers and the recorded requests.
void Reset();

}  // namespace Comdlg32Test
