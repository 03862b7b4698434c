// The game program's entry: the system's main hands over to WinMain with the process's own
// instance; the game takes no command-line options.
#include "game/shell/GameMain.h"

int WinMain(HINSTANCE instance, HINSTANCE /*previous*/, char* /*commandLine*/, int /*show*/)
{
    return Trn2ProgramEntry(instance);
}

int main()
{
    return WinMain(nullptr, nullptr, nullptr, 0);
}
