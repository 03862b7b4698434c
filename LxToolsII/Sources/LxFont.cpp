#include "LxToolsII/Sources/LxFont.h"

LxFont::LxFont(std::string name) : fName(std::move(name)) {}

LxFont::~LxFont() = default;
