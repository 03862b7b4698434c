// The drives of the machine by letter, with their kind, volume label and root, as they are
// when the table is built.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum LxDriveKind : int32_t {
    kLxDriveUnknown = 0,
    kLxDriveRemovable = 1,
    kLxDriveFixed = 2,
    kLxDriveRemote = 3,
    kLxDriveCdRom = 4,
    kLxDriveRamDisk = 6,
};

struct LxDriveRecord {
    int32_t kind = kLxDriveUnknown;
    std::string label;
    std::string root;  // "D:\"
};

class LxDriveTable {
public:
    LxDriveTable() { Scan(); }

    // Letters A to Z; a letter without a root directory is left out.
    void Scan();
    // Append a copy of every record of that kind, or that label, in letter order.
    void ListByKind(int32_t kind, std::vector<LxDriveRecord>& list) const;
    void ListByLabel(const std::string& label, std::vector<LxDriveRecord>& list) const;

    const std::map<char, LxDriveRecord>& GetDrives() const { return fDrives; }

private:
    std::map<char, LxDriveRecord> fDrives;
};
