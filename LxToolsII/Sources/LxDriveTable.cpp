// The drive table.
#include "LxToolsII/Sources/LxDriveTable.h"

#include "platform/win32/Kernel32Drives.h"

void LxDriveTable::Scan()
{
    // Starting empty lets a repeated scan drop drives that have gone.
    fDrives.clear();
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        LxDriveRecord record;
        record.root = std::string(1, letter) + ":\\";
        switch (GetDriveTypeA(record.root.c_str())) {
        case DRIVE_UNKNOWN: record.kind = kLxDriveUnknown; break;
        case DRIVE_REMOVABLE: record.kind = kLxDriveRemovable; break;
        case DRIVE_FIXED: record.kind = kLxDriveFixed; break;
        case DRIVE_REMOTE: record.kind = kLxDriveRemote; break;
        case DRIVE_CDROM: record.kind = kLxDriveCdRom; break;
        case DRIVE_RAMDISK: record.kind = kLxDriveRamDisk; break;
        // This continues the letter loop, not just the switch, so no record is stored.
        default: continue;  // no root directory, or a type we do not know
        }
        char label[256] = {};
        // A drive whose volume cannot be read, such as an empty CD drive, stays in the table with
        // an empty label. The size of 255 leaves the buffer's last byte zero.
        if (!GetVolumeInformationA(record.root.c_str(), label, 255, nullptr, nullptr, nullptr, nullptr, 0))
            label[0] = '\0';
        record.label = label;
        fDrives[letter] = record;
    }
}

void LxDriveTable::ListByKind(int32_t kind, std::vector<LxDriveRecord>& list) const
{
    for (const auto& [letter, record] : fDrives) {
        if (record.kind == kind)
            list.push_back(record);
    }
}

void LxDriveTable::ListByLabel(const std::string& label, std::vector<LxDriveRecord>& list) const
{
    for (const auto& [letter, record] : fDrives) {
        // The comparison is exact, including case; an empty label finds unlabelled drives and
        // those whose volume could not be read.
        if (record.label == label)
            list.push_back(record);
    }
}
