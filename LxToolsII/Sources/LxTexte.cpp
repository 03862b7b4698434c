/*
 * Tags the inherited string field with the text element kind.
 */
#include "LxToolsII/Sources/LxTexte.h"

LxTexte::LxTexte()
{
    fKind = kLxElementText;
}

LxTexte::~LxTexte() = default;
