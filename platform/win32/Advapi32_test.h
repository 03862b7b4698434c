// Test interface of the registry stand-in.
#pragma once

#include <string>

namespace Advapi32Test {

// The "Desktop" value in place of the XDG folder; Missing makes the value absent.
void SetDesktopValue(const std::string& text);
void SetDesktopValueMissing();
// Hides the shell-folders key (opening it fails), or shows it again.
void HideShellFolders(bool hidden);
// Back to the XDG folder and a visible key.
void Reset();

}  // namespace Advapi32Test
