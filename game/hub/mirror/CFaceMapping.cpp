/*
 * Opens the screen's files and wires the builder before creating the dialog, whose constructor
 * already builds from them. The destructor drops the dialog first, while its owner is still whole.
 */
#include "game/hub/mirror/CFaceMapping.h"

#include "game/hub/mirror/CFaceMappingDlg.h"
#include "game/hub/mirror/MirrorFiles.h"

CFaceMapping::CFaceMapping(LxPXTDatabase* mirrorResources) : fMirrorResources(mirrorResources)
{
    fResources.Open(MirrorFiles::kFacePictures, kLxSearchPath, true, false, 1, kLxPXTBudget);
    fScreens.Open(MirrorFiles::kFaceScreens, kLxSearchPath);
    fBuilder.SetScreenDatabase(&fScreens);
    fBuilder.SetResourceList(&fResources);
    fDialog = std::make_unique<CFaceMappingDlg>(fBuilder, this);
}

CFaceMapping::~CFaceMapping()
{
    fDialog.reset();
}
