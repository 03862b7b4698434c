// Brings the game up in its constructor and takes it down in its destructor. The program main
// creates it right after the application object and runs the module loop only when the quit
// flag stayed clear; any failure shows an alert and sets the flag.
//
// The starter holds the run lock (CTrn2RunLock) from its first step to its last: the dress
// installer meets it and changes nothing while the game runs; a game started while the
// installer writes waits for it; a second copy of the game, or a lock that cannot be taken,
// shows an alert and ends.
#pragma once

#include "game/database/CTrn2RunLock.h"

#include <string>

class PexaError;

class CMainApplicationStarter {
public:
    // The T_Ressources rows read at start-up: the disc's folder, the alerts' texts (movies,
    // display, sound), the window title, the disc's label and the alert of a start that cannot
    // go on (its "%s" the reason).
    static constexpr const char* kStartUpTexts[] = {"CDDefaultPath", "QuicktimeError", "DirectxError", "SoundError",
                                                    "ProcessNamePC", "CDNamePC",       "StartUpError"};
    // The alert of a start that cannot go on where the game database has no text for it (it
    // cannot be read, or the start ended before it was).
    static constexpr const char* kStartUpFailureText = "The game cannot start: %s. Please put that right, then start the game again.";
    // The alert of an error that ended the game once it had started, where the error names the
    // data file that failed (its "%s" what is wrong and what to do).
    static constexpr const char* kRunFailureText = "The game had to stop: %s. Once that is done, start the game again.";

    // Runs the whole start-up; the caller reads IsQuit.
    CMainApplicationStarter();
    // The shutdown. Never throws: a failing step is reported and the next ones still run.
    virtual ~CMainApplicationStarter();

    bool IsQuit() const { return fQuit; }
    bool IsDiscFound() const { return fDiscFound; }
    bool IsSoundStarted() const { return fSoundStarted; }
    bool IsQuickTimeStarted() const { return fQuickTimeStarted; }
    bool IsKitStarted() const { return fKitStarted; }
    bool HoldsRunLock() const { return fRunLock.IsHeld(); }

    void StartQuickTime(bool& quit, bool& quickTimeStarted);
    void SetUpDisplay(const std::string& title, bool fullScreen, bool& quit);
    void LoadCursors();
    void StartSound(bool& soundStarted, bool& quit);
    void ShutDown(bool soundStarted, bool kitStarted, bool quickTimeStarted);

    // The alert of a failure that has no text of its own in the game database: the error's
    // code and text.
    static std::string DescribeError(int32_t code, const std::string& message);
    // Why the game database (`file`, as this system shows it) could not be opened, read or
    // written, in a parent's words: the disk is full, the file is missing, damaged, in use, or
    // its rights (or its folder's) keep this account from it, and whose it is.
    static std::string DescribeDatabaseError(const PexaError& e, const std::string& file);
    // Why a data file of the game (`file`, as this system shows it) could not be used, in a
    // parent's words, and what to do: it is missing or damaged, so the game must be installed
    // again, or its rights keep this account from it, so they must be changed, and whose it is.
    static std::string DescribeDataFileError(const PexaError& e, const std::string& file);
    // The alert of an error that escaped the game's run or its shutdown: kRunFailureText with the
    // data file's fault where the error names one, else DescribeError.
    static std::string DescribeEscapedError(const PexaError& e);

private:
    // The alert of a start that cannot go on, with its reason.
    std::string StartUpFailure(const std::string& reason) const;
    void ReadSessionAndTexts();
    void FindDisc();
    // The steps after the sound; an error shows an alert and sets the quit flag.
    void StartSceneAndData();

    bool fQuit = false;
    bool fDiscFound = false;
    bool fFullScreen = true;
    bool fSoundStarted = false;
    bool fKitStarted = false;
    bool fQuickTimeStarted = false;
    bool fDatabaseOpen = false;
    bool fCursorsLoaded = false;
    std::string fDiscFolder;
    std::string fWindowTitle;
    std::string fDiscLabel;
    std::string fQuickTimeError;
    std::string fDisplayError;
    std::string fSoundError;
    std::string fStartUpError;
    CTrn2RunLock fRunLock{CTrn2RunLock::Program::kGame};  // let go of last, after the shutdown
};
