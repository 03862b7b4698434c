/*
 * Settles the princess's code, then starts her ambience and builds the voice keys from it. Both
 * constructors end in Start, which needs fCode and therefore cannot run from the base classes, as
 * they are built before that member.
 */
#include "game/starstory/CStarGuide.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "game/database/CTrn2Database.h"
#include "game/starstory/CStarWindow.h"

CStarGuide::CStarGuide(LxDBInterface* builder) : CStarGuideVo(builder), CStarGuideSFX(builder)
{
    {
        // The inner block destroys the database object before Start plays anything. If no princess
        // is found, fCode stays empty, so no ambience starts and the voice keys contain no code.
        CTrn2Database db(CStarWindow::kGameDatabase, kLxSearchPath);
        PrincessRecord princess;
        if (db.GetCurrentPrincess(princess))
            fCode = princess.Prefix;
    }
    Start();
}

CStarGuide::CStarGuide(LxDBInterface* builder, const std::string& code)
    : CStarGuideVo(builder), CStarGuideSFX(builder), fCode(code)
{
    Start();
}

CStarGuide::~CStarGuide() = default;

const char* CStarGuide::AmbienceKey(const std::string& code)
{
    if (code == "NY")
        return "STAR_NYSTAR_AMB";
    if (code == "VR")
        return "EWVR_VRVILLSQUARE_AMB";
    if (code == "KS")
        return "STAR_KSSTAR_AMB";
    return nullptr;
}

void CStarGuide::Start()
{
    if (const char* ambience = AmbienceKey(fCode))
        if (LxSoundEngine* sound = LxSoundEngine::GetCurrent()) {
            LxCApplication* app = LxCApplication::GetInstance();
            sound->PlaySound(kLxSoundAmbience, ambience, app ? app->GetResourceDatabases() : nullptr, -1, false, true);
        }
    BuildVoiceKeys(fCode);
}
