// File locations: every file of the game is named by a path relative to a location. A location
// id says where the path starts (the game's folder, the disc, the desktop, the Windows folder,
// the search path, or nowhere: the path is already full), and the location table turns
// (relative path, location id) into a full Windows path.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

using LxLocationId = int32_t;

constexpr LxLocationId kLxAppFolder = 0;
constexpr LxLocationId kLxRomDisc = 10;
constexpr LxLocationId kLxMainHardDrive = 20;
constexpr LxLocationId kLxDesktopFolder = 30;
constexpr LxLocationId kLxFullPath = 40;
constexpr LxLocationId kLxOsFolder = 60;
constexpr LxLocationId kLxReserved = 70;
constexpr LxLocationId kLxSearchPath = 80;

// Replaces every occurrence of `search` (never empty) in `text` by `replacement`, searching on
// after each inserted replacement; returns the number of replacements.
int32_t LxReplaceAll(const std::string& search, const std::string& replacement, std::string& text);
// Replaces every "//" by "\".
void LxNormalizePath(std::string& path);

// A location: a root text that a relative path is appended to.
class LxFileLocation {
public:
    explicit LxFileLocation(std::string root = {}) : fRoot(std::move(root)) {}
    LxFileLocation(const LxFileLocation& copy) : fRoot(copy.fRoot) {}
    LxFileLocation& operator=(const LxFileLocation&) = default;
    virtual ~LxFileLocation() = default;

    // Root + relative path, with nothing put between them.
    virtual std::string MakeFullPath(const std::string& relativePath) const;

    const std::string& GetRoot() const { return fRoot; }

protected:
    std::string fRoot;
};

// The executable's folder, with a trailing separator.
class LxAppFolder : public LxFileLocation {
public:
    LxAppFolder();
    ~LxAppFolder() override = default;
};

// The root of the CD-ROM drive whose volume label is `volumeName` (the first CD-ROM drive for an
// empty name); empty when there is none.
class LxRomDisc : public LxFileLocation {
public:
    explicit LxRomDisc(const std::string& volumeName);
    ~LxRomDisc() override = default;
};

// The user's desktop folder, with a trailing backslash ("C:\" without the registry key).
class LxDesktopFolder : public LxFileLocation {
public:
    LxDesktopFolder();
    ~LxDesktopFolder() override = default;
};

// The Windows folder as the system gives it, without a trailing backslash.
class LxOsFolder : public LxFileLocation {
public:
    LxOsFolder();
    ~LxOsFolder() override = default;
};

// The root of the Windows folder's drive: its first three characters.
class LxMainHardDrive : public LxFileLocation {
public:
    LxMainHardDrive();
    ~LxMainHardDrive() override = default;
};

// Folders tried in order: a path resolves to the first folder that holds the file, else to the
// last folder of the list (the relative path itself for an empty list).
class LxSearchPath : public LxFileLocation {
public:
    LxSearchPath() = default;
    ~LxSearchPath() override = default;

    std::string MakeFullPath(const std::string& relativePath) const override;
    // Appends a plain copy of the location (its root text only).
    void AddLocation(const LxFileLocation& location);
    size_t GetCount() const { return fLocations.size(); }

private:
    std::vector<LxFileLocation> fLocations;
};

// The process-wide table of locations by id, built when the program loads.
class LxLocationTable {
public:
    // Id 40: the path unchanged; an id not in the table, or 70: empty; else the location's path.
    static std::string MakePath(const std::string& relativePath, LxLocationId id);
    // Stores a location under an id; an id already registered keeps its first location.
    static void Register(LxLocationId id, std::unique_ptr<LxFileLocation> location);
    // Puts the location in place of the one the id has (a test's own game folder).
    static void Replace(LxLocationId id, std::unique_ptr<LxFileLocation> location);
    static LxFileLocation* GetLocation(LxLocationId id);

private:
    static std::map<LxLocationId, std::unique_ptr<LxFileLocation>>& Table();
};
