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
// picture files that were read deleted (what was put in the place of one, or written over one, meanwhile is kept). A run stopped anywhere leaves either nothing of the dress or pictures
// that its record names, which the next run replaces to complete it, whatever was installed in
// between. A dress that is in the game already with its own record is updated: the package's
// pictures replace those its record names, and its one row is written again. A dress whose
// pictures are missing, too large or unreadable, or whose names it may not take (the sewing
// room's rules), is skipped and named in the end message (by its section's title); a dress
// whose pictures are all in the game and whose package files are gone (a run that could not
// rewrite the list), or whose finished record is there with only part of its package left (a
// run stopped while it deleted the package), or which no record names and whose package holds
// exactly the pictures the game has, is named as in the game already, and what is left of its
// package goes; a changed package of a dress that no record names is refused. A dress the sewing room downloaded is updated by its package like an
// installed one. The list then keeps only what was not installed, and what its reading did not
// reach (after an empty line, or a list that does not begin with a dress), and the message says
// so (a list put in the place of the one read is kept unread, and what the rewrite keeps waits
// beside it for a later run, as the message says); a list that names nothing, or no list, beside pictures says that no list names them, and
// pictures that the list does not name are counted and stay. The list and the pictures are read
// only when they are plain files this account may read (a named pipe in their place is refused
// at once, and a link is refused as a link, never followed). An error stops
// the installation and is reported, in plain words, after what was added or updated before it,
// with every dress it left out (a dress whose row went in just before it is named as in the
// game, to be finished on the next run); what was not added stays for the next run, and files of dresses
// that are in stay to go on the next run. A new list left by a stopped rewrite is removed. While
// the game runs (it holds the run lock for its whole run) the installer says that
// the game is open and changes nothing; a lock that cannot be taken is reported with its reason,
// and nothing changes either. The installer holds its files only while it writes and lets go of
// them before the message waits for its answer. Its exit status is 0 only when it installed or
// updated every dress it was given, or had nothing to do.
#pragma once

#include "LxToolsII/Sources/LxModule.h"
#include "installer/AssetListFile.h"

#include <cstdint>
#include <functional>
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

    // The program's exit status: all that was given is in (or there was nothing to do), some of
    // it is not (skipped, unread or an error), or the installer was refused (the game is open).
    static constexpr int kDone = 0, kNotAllInstalled = 1, kRefused = 2;

    // What the run did, as its message said.
    int32_t InstalledCount() const { return int32_t(fAdded.size()); }
    const std::vector<std::string>& Added() const { return fAdded; }
    const std::vector<std::string>& Updated() const { return fUpdated; }
    const std::vector<std::string>& Skipped() const { return fSkipped; }
    const std::vector<std::string>& AlreadyThere() const { return fAlready; }
    const std::string& Message() const { return fMessage; }
    int ExitStatus() const { return fStatus; }

private:
    // Where a dress of the list stands in this run.
    // kUnfinished: its row is in, its record not finished (a stop came in between).
    enum class DressState { kWaiting, kIn, kInFilesLeft, kSkipped, kUnfinished };

    void Install(CTrn2Database& game);
    // Whether record i (names: its 25 picture names) lacks a line of the list that a missing
    // picture of it needs; why names the line.
    bool MissingLine(size_t record, const std::vector<std::string>& names, std::string& why) const;
    // What the run did: a first line that says whether every dress given went in (none
    // skipped, left out by a stop or in the part of the list not read) or not, then one line
    // each (added, updated, in the game already, skipped); with the reason an error stopped it
    // (stopped), also that, and every dress the stop left out.
    std::string Report(CTrn2Database* game, const std::string* stopped = nullptr);
    std::string Text(CTrn2Database& game, const char* key);
    std::string TextOr(CTrn2Database& game, const char* key, const char* fallback);
    // TextOr, or the fallback when there is no game database or it cannot give the text.
    std::string SafeTextOr(CTrn2Database* game, const char* key, const char* fallback);
    void Say(const std::string& text);

    int32_t fKeyLength = 6;
    char fSeparator = '=';
    std::vector<std::string> fKeyNames;
    std::string fDressesFolder;
    std::unique_ptr<CAssetListFile> fList;  // the text, records and image names of the list
    std::unique_ptr<LxPXTDatabase> fResources;

    std::vector<std::string> fAdded;
    std::vector<std::string> fUpdated;
    std::vector<std::string> fSkipped;
    std::vector<std::string> fAlready;
    std::vector<std::string> fFilesLeft;   // in the game, with files left in the dresses folder
    std::vector<std::string> fUnfinished;  // in the game, its record to be finished on the next run
    int32_t fUnnamed = 0;                  // pictures in the dresses folder that no list names
    std::vector<DressState> fStates;       // one a record of the list
    std::string fMessage;
    int fStatus = kDone;
};

enum class Trn2InstallOutcome { kAdded, kUpdated, kAlreadyThere, kSkipped };

// Installs one dress of the list from its picture files in the dresses folder (names: its 25
// picture names) into the pictures and the game database: the order above. kSkipped with the
// reason leaves the dress's pictures and records as they were; kUpdated replaced the pictures
// its own record names and wrote its row again; kAlreadyThere changes no picture. A dress the
// sewing room downloaded (its record has a preview) is this one when its record lists the same
// pictures. A dress whose row and pictures are in the game but which no record names is there
// already only when every file of its package holds the picture the game has; else it is
// skipped. A file of the package that is not a plain file (a link is not followed), or that this
// account may not read, skips the dress before anything is read. filesLeft (may be null) tells whether some of the dress's files could not be deleted
// once it was in; rowWritten (may be null) is set once the dress's row is written, so that an
// error after it is known to leave the dress in the game.
Trn2InstallOutcome Trn2InstallDress(const std::string& dressesFolder, DownloadRecord& record,
                                    const std::vector<std::string>& names, CTrn2Database& game, PexaDataBase* pictures,
                                    DressClaims& claims, std::string& why, bool* filesLeft = nullptr,
                                    bool* rowWritten = nullptr);

// For tests only: a routine called with the Windows path of each picture of a dress right after
// Trn2InstallDress found it a plain file this account may read (or missing), before anything of
// it is read. The installer itself never sets it; an empty one (the default) is its own
// behaviour.
void Trn2SetPictureCheckedHook(std::function<void(const std::string& path)> hook);

// The installer's main routine: starts the database kit, makes the application folder the
// search path, installs, stops the kit. Returns the program's exit status.
int InstallerMain();
