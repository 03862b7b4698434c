// The dress-package installer: installs every dress that assets.txt in the dresses folder lists
// into the game's shared pictures (Data\General\lxdata.pxt) and registers it the way the sewing
// room registers a downloaded dress (T_DolRef and T_Downloads of the game database), then says
// so in one message box. It is a module only by type: its constructor does the whole
// installation.
//
// Nothing is consumed before it is kept. A dress is installed only when all 25 of its pictures
// read whole within the sewing room's size limits; they are staged first, then the dress's
// download record is written (it names the pictures as the dress's), then the pictures take
// their names in one commit, then the dress row and the finished record are written and the
// picture files deleted. A run stopped anywhere leaves either nothing of the dress or pictures
// that its record names, which the next run replaces to complete it. A dress whose pictures are
// missing, too large or unreadable, or whose names it may not take (the sewing room's rules), is
// skipped and named in the end message; a dress that is in the game already is named as such.
// The list then keeps only what was not installed, and what its reading did not reach (after an
// empty line, or a list that does not begin with a dress), and the message says so; a database
// error stops the installation, is reported, and leaves the list and every picture where they
// are. While the game runs (it holds the run lock for its whole run) the installer says that
// the game is open and changes nothing; it holds its files only while it writes and lets go of
// them before the message waits for its answer.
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

    const std::vector<std::string>& AlreadyThere() const { return fAlready; }

private:
    void Install(CTrn2Database& game);
    std::string Text(CTrn2Database& game, const char* key);
    std::string TextOr(CTrn2Database& game, const char* key, const char* fallback);
    void Say(const std::string& text);

    int32_t fKeyLength = 6;
    char fSeparator = '=';
    std::vector<std::string> fKeyNames;
    std::string fDressesFolder;
    std::unique_ptr<CAssetListFile> fList;  // the text, records and image names of the list
    std::unique_ptr<LxPXTDatabase> fResources;

    int32_t fInstalled = 0;
    std::vector<std::string> fSkipped;
    std::vector<std::string> fAlready;
    std::string fMessage;
};

enum class Trn2InstallOutcome { kAdded, kAlreadyThere, kSkipped };

// Installs one dress of the list from its picture files in the dresses folder (names: its 25
// picture names) into the pictures and the game database: the order above. kSkipped with the
// reason leaves nothing of it; kAlreadyThere changes no picture.
Trn2InstallOutcome Trn2InstallDress(const std::string& dressesFolder, DownloadRecord& record,
                                    const std::vector<std::string>& names, CTrn2Database& game, PexaDataBase* pictures,
                                    DressClaims& claims, std::string& why);

// The installer's main routine: starts the database kit, makes the application folder the
// search path, installs, stops the kit.
void InstallerMain();
