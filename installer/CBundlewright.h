// The dress-package installer: installs every dress that assets.txt in the dresses folder lists
// into the game's shared pictures (Data\General\lxdata.pxt) and registers it the way the sewing
// room registers a downloaded dress (T_DolRef and T_Downloads of the game database), then says
// so in one message box. It is a module only by type: its constructor does the whole
// installation.
//
// Nothing is consumed before it is kept. A dress is installed only when all 25 of its pictures
// read whole within the sewing room's size limits; they are staged first and take their names
// only then, before its rows are written and its picture files deleted, so a dress that fails
// leaves the picture file as it was. A dress whose pictures are missing, too large or
// unreadable, or whose names it may not take (the sewing room's rules), is skipped and named in
// the end message. The list is deleted once every dress it names has been dealt with; a
// database error stops the installation, is reported, and leaves the list and every picture
// where they are. While the game holds the picture file, the installer says that the game is
// open and changes nothing.
#pragma once

#include "LxToolsII/Sources/LxModule.h"
#include "installer/AssetListFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CTrn2Database;
class LxPXTDatabase;
class PexaDataBase;
struct DownloadRecord;
struct DressClaims;

class CBundlewright : public LxModule {
public:
    // The message box's style: an OK button with an exclamation mark, task-modal and topmost.
    static constexpr uint32_t kAlertStyle = 0x42030;

    CBundlewright();
    ~CBundlewright() override;

    // What the run did, as its message said.
    int32_t InstalledCount() const { return fInstalled; }
    const std::vector<std::string>& Skipped() const { return fSkipped; }
    const std::string& Message() const { return fMessage; }

private:
    void Install(CTrn2Database& game);
    // Stores the dress's pictures and writes its rows; false with the reason when it is skipped.
    bool InstallDress(DownloadRecord& record, const std::vector<std::string>& names, CTrn2Database& game,
                      PexaDataBase* pictures, DressClaims& claims, std::string& why);
    std::string Text(CTrn2Database& game, const char* key);
    void Say(const std::string& text);

    int32_t fKeyLength = 6;
    char fSeparator = '=';
    std::vector<std::string> fKeyNames;
    std::string fDressesFolder;
    std::unique_ptr<CAssetListFile> fList;  // the text, records and image names of the list
    std::unique_ptr<LxPXTDatabase> fResources;

    int32_t fInstalled = 0;
    std::vector<std::string> fSkipped;
    std::string fMessage;
};

// The installer's main routine: starts the database kit, makes the application folder the
// search path, installs, stops the kit.
void InstallerMain();
