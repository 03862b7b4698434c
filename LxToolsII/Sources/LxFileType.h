// An image file type: reads a picture file into a canvas and writes a canvas to a file, and
// names the file-name extensions it handles. Both operations tell their outcome by a status
// code alone (0 success; the codes of a concrete type say what failed).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class PexaCanvas;

class LxFileType {
public:
    LxFileType();
    LxFileType(const LxFileType&) = delete;
    LxFileType& operator=(const LxFileType&) = delete;
    virtual ~LxFileType();

    // Fills the canvas found at `canvas` with the picture of the file at `path` (a Windows path).
    virtual int32_t Read(const std::string& path, PexaCanvas** canvas) = 0;
    // Writes the canvas as a file at `path` (a Windows path).
    virtual int32_t Write(PexaCanvas* canvas, const std::string& path) = 0;
    virtual bool AnswerTrue();
    virtual bool AnswerFalse();

    // The extensions handled, in the order added.
    const std::vector<std::string>& GetExtensions() const { return fExtensions; }

protected:
    void AddExtension(const std::string& extension);

private:
    std::vector<std::string> fExtensions;
};
