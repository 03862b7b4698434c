/*
 * Keeps a picture format's extension list, storing entries as given, with case and duplicates
 * preserved.
 */
#include "LxToolsII/Sources/LxFileType.h"

LxFileType::LxFileType() = default;

LxFileType::~LxFileType()
{
    fExtensions.clear();
}

bool LxFileType::AnswerTrue()
{
    return true;
}

bool LxFileType::AnswerFalse()
{
    return false;
}

void LxFileType::AddExtension(const std::string& extension)
{
    fExtensions.push_back(extension);
}
