// Puts a finished file in the place of another so that, whatever happens to the machine, the
// place holds either the old file or the whole new one.
#pragma once

#include <string>

// Both are Windows paths. The finished file's data is flushed to the disk (fsync) before it is
// renamed over the target, and the folder's new entry is flushed after the rename. False, with
// nothing replaced and the finished file left where it was, when the flush or the rename fails.
bool LxReplaceFile(const std::string& finished, const std::string& target);
