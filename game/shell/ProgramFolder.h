// The first step of both programs' entry: the executable's full path is read, cut after its
// last backslash or colon, and made the current folder. A path that cannot be read, or one
// without a folder, leaves the current folder as it is.
#pragma once

void Trn2MakeProgramFolderCurrent();
