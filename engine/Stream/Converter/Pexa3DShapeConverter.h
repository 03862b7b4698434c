// Readers of model text exported by modelling tools into 3D shapes. A shape whose chunk data
// is not its own stream hands the text to the converter that Create picks from its first
// bytes; the converter builds the (already cleared) shape and fetches or creates its
// materials and textures in the shape's own resource database.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Pexa3DMaterial;
class Pexa3DShape;
class PexaCanvas;
class PexaDataBase;
class PexaStream;

class Pexa3DShapeConverter {
public:
    // Both are borrowed; the stream stands on the first byte of the model text.
    Pexa3DShapeConverter(PexaStream& stream, Pexa3DShape& shape);
    virtual ~Pexa3DShapeConverter();
    Pexa3DShapeConverter(const Pexa3DShapeConverter&) = delete;
    Pexa3DShapeConverter& operator=(const Pexa3DShapeConverter&) = delete;

    // Reads the whole text into the shape (nothing here).
    virtual void Parse();
    // Post-processing of the built shape, called once by Parse (nothing here).
    virtual void Finish();

    // A new reader for the text at the stream's position (3D Studio ASCII export, dotXSI, else
    // DXF), owned by the caller; null only when it cannot be allocated. The stream's position
    // is the same afterwards.
    static Pexa3DShapeConverter* Create(PexaStream& stream, Pexa3DShape& shape);
    // Create, Parse and delete: false when no reader could be made.
    static bool ReadModel(Pexa3DShape& shape, PexaStream& stream);

protected:
    // The whole stream from its position on, with one lock on the shape for the caller to
    // release. Throws code 1 when the buffer cannot be allocated.
    std::vector<uint8_t> ReadWholeText();
    // The shape's database, or null when it belongs to none.
    PexaDataBase* GetDataBase() const;
    // The shape's chunk name (empty when it has none).
    std::string GetShapeName() const;
    // The material of that name in the shape's database, with one lock for the caller;
    // created tells whether it was made just now (and so is to be filled).
    Pexa3DMaterial* FetchMaterial(const std::string& name, bool& created);
    // The canvas named after a texture file path, with one lock for the caller, or null.
    PexaCanvas* FindTexture(const std::string& path);
    // The canvas of exactly that name, with one lock for the caller.
    PexaCanvas* FetchCanvas(const std::string& name);

    PexaStream& fStream;
    Pexa3DShape& fShape;
};

// Holds one database lock on a shape for the life of a scope.
class PexaShapeLock {
public:
    explicit PexaShapeLock(Pexa3DShape& shape);
    ~PexaShapeLock();
    PexaShapeLock(const PexaShapeLock&) = delete;
    PexaShapeLock& operator=(const PexaShapeLock&) = delete;

private:
    Pexa3DShape& fShape;
};

// The value as "%ld" text, in one string owned by the function (overwritten by the next call).
const std::string& PexaLongToString(int32_t value);

// Text to number as the C conversions "%f" and "%ld" take it (0 when the text holds no
// number; values beyond 32 bits are held at the nearest end).
float PexaTextToFloat(const std::string& text);
int32_t PexaTextToLong(const std::string& text);
