// The text element of the screen databases (element kind 4): a string field that also keeps
// its row's width, height, text, font name and editable flag, as the screen builder sets them.
#pragma once

#include "LxToolsII/Sources/LxStringField.h"

#include <cstdint>
#include <string>

class LxTexte : public LxStringField {
public:
    LxTexte();
    ~LxTexte() override;

    int32_t fWidth = 0;
    int32_t fHeight = 0;
    std::string fInitialText;
    std::string fFontName;
    bool fEditable = false;
};
