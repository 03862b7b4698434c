// The installer program's entry: the executable's folder becomes the current folder, so the
// game's data beside it is found however the program was started; then the installation runs.
#include "game/shell/ProgramFolder.h"
#include "installer/CBundlewright.h"

int main()
{
    Trn2MakeProgramFolderCurrent();
    return InstallerMain();
}
