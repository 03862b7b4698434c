// One face of a 3D shape: a ring of corners indexing the shape's lists, a face normal, a
// material (held by one database lock), flags, a value of the owner's and the index of the
// shape's texture layer list it uses.
#pragma once

#include "engine/Graphics/3d/Pexa3DPolygonVertex.h"
#include "engine/Graphics/3d/PexaVector4.h"
#include "engine/Stream/Database/PexaClassStreamer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class Pexa3DMaterial;
class PexaStream;

enum Pexa3DPolygonFlag : uint16_t {
    kPexaPolygonSelected = 1,  // the target of selected-only operations
    kPexaPolygonTwoSided = 2,  // drawn without back-face culling
    kPexaPolygonHidden = 4,    // never drawn
};

class Pexa3DPolygon : public virtual PexaClassStreamer {
public:
    // The stream layout WriteClassData writes.
    static constexpr int32_t kStreamVersion = 5;

    // No material, face normal (0, 0, 0, 0), value 0, flags 0, no layer list, no corners.
    Pexa3DPolygon() = default;
    Pexa3DPolygon(const Pexa3DPolygon& other);
    Pexa3DPolygon& operator=(const Pexa3DPolygon& other);
    // A move hands the material lock over.
    Pexa3DPolygon(Pexa3DPolygon&& other) noexcept;
    Pexa3DPolygon& operator=(Pexa3DPolygon&& other) noexcept;
    ~Pexa3DPolygon() override;

    // Exactly four (three) corners: default corners are appended, the last ones removed.
    void MakeQuad();
    void MakeTriangle();
    // The corner's position index (and its normal index too when alsoNormal); the normal or
    // colour index. An index at or beyond the corner count throws code 3 and changes nothing.
    void SetCorner(uint16_t index, uint32_t position, bool alsoNormal);
    void SetCornerNormal(uint16_t index, uint32_t normal);
    void SetCornerColour(uint16_t index, uint32_t colour);

    // Holds one lock on the new material instead of the old one (null for none).
    void SetMaterial(Pexa3DMaterial* material);
    Pexa3DMaterial* GetMaterial() const { return fMaterial; }

    // Reads the record in the layout of the version a shape is reading (see VersionScope;
    // the current layout otherwise); writes the current layout.
    void ReadClassData(PexaStream& stream) override;
    void WriteClassData(PexaStream& stream) override;
    void ReadVersion(PexaStream& stream, int32_t version);

    // While one lives, polygon records are read in the given layout.
    class VersionScope {
    public:
        explicit VersionScope(int32_t version);
        ~VersionScope();
        VersionScope(const VersionScope&) = delete;
        VersionScope& operator=(const VersionScope&) = delete;

    private:
        int32_t fPrevious;
    };

    PexaVector4 faceNormal;
    uint32_t userValue = 0;
    uint16_t flags = 0;
    int32_t layerList = -1;
    std::vector<Pexa3DPolygonVertex> corners;

private:
    void Resize(size_t count);
    Pexa3DPolygonVertex& Corner(uint16_t index);

    Pexa3DMaterial* fMaterial = nullptr;
};
