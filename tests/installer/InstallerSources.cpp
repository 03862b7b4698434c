// The installer's sources have no library of their own yet: they are built into this program.
#include "installer/AssetListFile.cpp"
