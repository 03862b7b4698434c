// A set of pictures that is kept whole or not at all: a dress's 25 pictures, a face's seven.
// Each picture is read from its PNG file (its size checked from the header before anything is
// decoded) and written to the store under a staging name that no picture of the game can have,
// without a commit of its own; only when every picture of the set is staged does Keep() give
// them their names, replacing the earlier pictures of those names, and commit the store once:
// the set reaches the disk in that one commit, before any row can name it. A set dropped or
// destroyed before it is kept takes its staged pictures out again, so a failure leaves the
// store as it was; a run killed before the commit leaves it as its last commit had it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class PexaDataBase;

class CStagedPictures {
public:
    // The largest picture a set takes.
    struct Bound {
        uint32_t width = 0;
        uint32_t height = 0;
    };

    // store: the shared pictures (may be null: nothing stages); names: the final names, in order.
    CStagedPictures(PexaDataBase* store, std::vector<std::string> names);
    ~CStagedPictures();
    CStagedPictures(CStagedPictures&& other) noexcept;
    CStagedPictures& operator=(CStagedPictures&& other) noexcept;
    CStagedPictures(const CStagedPictures&) = delete;
    CStagedPictures& operator=(const CStagedPictures&) = delete;

    // Stages picture `index` from a PNG file (Windows path). A file that is missing, is not a
    // PNG, is larger than the bound or does not read whole stages nothing; the reason is in why.
    // With deleteFile the file goes once it was read (whether or not it was stored).
    bool Stage(size_t index, const std::string& path, Bound bound, bool deleteFile, bool whiteTransparent,
               std::string& why);
    // The same from a PNG file the caller has open (a POSIX descriptor it keeps and closes; -1
    // for a missing file), read from the file's start: nothing is opened by name, so nothing
    // put in the file's place meanwhile is read. Before a byte is decoded, a file larger than
    // any PNG of the bound needs (LxFileTypePng::LargestFileBytes) is refused from its size,
    // and one with a chunk said to be longer than the rest of the file from its chunks' lengths.
    bool Stage(size_t index, int fd, Bound bound, bool whiteTransparent, std::string& why);
    bool IsWhole() const;
    // Gives every staged picture its name and commits the store; false (nothing renamed) when
    // the set is not whole or a picture of one of its names is held by another holder.
    bool Keep(std::string& why);
    // Takes the staged pictures out again.
    void Drop();

    const std::vector<std::string>& Names() const { return fNames; }
    bool IsKept() const { return fKept; }

    // The name a picture is staged under ("~" cannot start a name of a dress, face or child).
    static std::string StagingName(const std::string& name);
    // Takes out every staged picture a killed run left behind.
    static void DropLeftovers(PexaDataBase* store);
    // The size a PNG file's header gives (Windows path); false when the file is not a PNG.
    static bool PngSize(const std::string& path, uint32_t& width, uint32_t& height);
    // The same from a file the caller has open, read from its start (the descriptor's offset
    // stays as it was).
    static bool PngSize(int fd, uint32_t& width, uint32_t& height);
    // Commits what was stored, deleted and renamed to the picture file (on the disk on return;
    // a failure throws).
    static void Commit(PexaDataBase* store);

private:
    // Marks picture `index` staged once `load` stored it (false: it could not be read, why says
    // so); a load that throws leaves whatever of it reached the store to the set, which takes
    // it out with the rest.
    bool StageWith(size_t index, std::string& why, const std::function<bool()>& load);

    PexaDataBase* fStore;
    std::vector<std::string> fNames;
    std::vector<bool> fStaged;
    bool fKept = false;
};
