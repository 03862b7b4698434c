// Direct3D 7 over OpenGL's fixed-function pipeline in an off-screen Mesa context (OSMesa).
//
// Each device has a context of its target surface's size. A scene (and a clear or draw outside
// one) first brings the target's pixels into the context when the surface changed since the
// device last saw it, and the end of the scene writes the picture back into the surface.
// Direct3D's conventions are kept on the OpenGL side: row-vector matrices (loaded as they are,
// which OpenGL reads as their transpose), depth 0..1 in clip space, pixel centres on integer
// screen coordinates, the first vertex's colour for flat shading, and the viewport and the
// picture's rows from the top.
#include "platform/directx/D3D7.h"

// Has to stand before the GL headers: without it glext.h declares only function pointer types, and
// calls such as glActiveTexture and glWindowPos2i below would have no prototype.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/directx/D3D_test.h"
#include "platform/directx/DDrawInternal.h"

const GUID IID_IDirect3DRGBDevice = {0xa4665c60, 0x2673, 0x11cf, {0xa3, 0x1a, 0x00, 0xaa, 0x00, 0xb9, 0x33, 0x56}};
const GUID IID_IDirect3DHALDevice = {0x84e63de0, 0x46aa, 0x11cf, {0x81, 0x6f, 0x00, 0x00, 0xc0, 0x20, 0x15, 0x6e}};

namespace {

// One bit for each of the six formats TextureFormat knows: 0x01 + 0x02 + 0x04 + 0x08 + 0x10 + 0x20
// = 0x3F. A new format needs a bit here, a case there and a place in the list of
// EnumTextureFormats.
constexpr uint32_t kAllFormats = 0x3F;

// The knobs behind the D3DTest functions. The defaults are the normal behaviour, because
// D3DTest::Reset simply assigns a fresh Switches.
struct Switches {
    bool hidden = false;
    // How many coming vertex buffer locks shall fail. VertexBuffer::Lock counts it down, so normal
    // locking returns by itself at 0.
    int failLocks = 0;
    DWORD maxTextureWidth = 2048;
    DWORD maxTextureHeight = 2048;
    uint32_t formats = kAllFormats;
};

// State shared by the whole process. The switches sit in a struct of their own so that a reset
// leaves the live counts and the probe result alone.
struct State {
    Switches sw;
    int devices = 0;
    int buffers = 0;
    int probed = -1;  // -1 not yet, 0 no OpenGL, 1 OpenGL renders
};

// The static inside the function is built on first use, so callers don't depend on the order in
// which static objects are initialised.
State& S() {
    static State s;
    return s;
}

// Whether a context can be created is tried once and remembered. The hidden switch is looked at
// first and never touches the remembered result, so showing OpenGL again needs no new probe.
bool OpenGLAvailable() {
    State& s = S();
    if (s.sw.hidden) return false;
    if (s.probed < 0) {
        OSMesaContext ctx = OSMesaCreateContextExt(OSMESA_BGRA, 16, 0, 0, nullptr);
        s.probed = ctx != nullptr ? 1 : 0;
        if (ctx != nullptr) OSMesaDestroyContext(ctx);
    }
    return s.probed == 1;
}

// Adds a reference and hands the pointer on, for storing it or returning it through an out
// parameter. Each use must be matched by a Release or Drop; null passes through.
template <typename T>
T* Held(T* p) {
    if (p != nullptr) p->AddRef();
    return p;
}

// Gives up one reference and clears the caller's variable, so a second Drop of the same variable
// does nothing.
template <typename T>
void Drop(T*& p) {
    if (p != nullptr) p->Release();
    p = nullptr;
}

// Some render states carry a float's bits in a DWORD. Copying the bytes keeps the pattern, so
// 0x3F800000 gives 1.0, where a cast would give about 1.07 billion.
float FloatOf(DWORD bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// ---- pixel formats ----

struct Channel {
    // The three values describe one channel of a packed pixel. For a red mask of 0xF800 the shift
    // is 11 and there are 5 bits; 0 bits means that the format lacks the channel.
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
};

// Finds the lowest set bit and then the length of the run of ones above it: 0x7E0 gives shift 5
// and 6 bits. The run stops at bit 32, as it does for 0xFF000000, because a shift by the full word
// width is undefined.
Channel ChannelOf(uint32_t mask) {
    Channel c;
    c.mask = mask;
    // Without this return the search for the lowest set bit would never find one.
    if (mask == 0) return c;
    while (((mask >> c.shift) & 1u) == 0) ++c.shift;
    while (c.shift + c.bits < 32 && ((mask >> (c.shift + c.bits)) & 1u) != 0) ++c.bits;
    return c;
}

// Scales a channel to 0..255 with rounding, so that its largest value becomes exactly 255. With 5
// bits, 16 becomes (16 * 255 + 15) / 31 = 132. A channel the format lacks yields the given
// substitute.
uint8_t Expand(uint32_t word, const Channel& c, uint8_t absent) {
    if (c.bits == 0) return absent;
    const uint32_t v = (word & c.mask) >> c.shift;
    const uint32_t max = (1u << c.bits) - 1u;
    return static_cast<uint8_t>((v * 255u + max / 2) / max);
}

// The inverse of Expand, rounded too: 132 in 5 bits becomes (132 * 31 + 127) / 255 = 16, the value
// it came from. The shift binds tighter than the mask operation, so the value is moved into place
// first and masked afterwards. A missing channel contributes no bits.
uint32_t Reduce(uint8_t value, const Channel& c) {
    if (c.bits == 0) return 0;
    const uint32_t max = (1u << c.bits) - 1u;
    return ((static_cast<uint32_t>(value) * max + 127u) / 255u) << c.shift & c.mask;
}

// Converts between a surface's format and bytes blue, green, red, alpha.
struct Format {
    // The alpha mask counts only when the format's flags announce alpha pixels. Otherwise whatever
    // the mask field holds is ignored and the surface reads as opaque.
    explicit Format(const DDPIXELFORMAT& pf)
        : bytes(static_cast<int>(pf.dwRGBBitCount / 8)), r(ChannelOf(pf.dwRBitMask)), g(ChannelOf(pf.dwGBitMask)),
          b(ChannelOf(pf.dwBBitMask)), a(ChannelOf((pf.dwFlags & DDPF_ALPHAPIXELS) ? pf.dwRGBAlphaBitMask : 0)) {}
    // The word is zeroed first because a 16-bit pixel fills just two of its bytes. Missing colour
    // channels read as 0 and missing alpha as 255, so textures without alpha come out opaque.
    void ToBGRA(const uint8_t* in, uint8_t* out) const {
        uint32_t w = 0;
        std::memcpy(&w, in, static_cast<size_t>(bytes));
        out[0] = Expand(w, b, 0);
        out[1] = Expand(w, g, 0);
        out[2] = Expand(w, r, 0);
        out[3] = Expand(w, a, 255);
    }
    // Bits that belong to no channel are written as 0, and alpha is dropped when the format has
    // none.
    void FromBGRA(const uint8_t* in, uint8_t* out) const {
        const uint32_t w = Reduce(in[2], r) | Reduce(in[1], g) | Reduce(in[0], b) | Reduce(in[3], a);
        std::memcpy(out, &w, static_cast<size_t>(bytes));
    }
    int bytes;
    Channel r, g, b, a;
};

// Takes exactly one bit of the Switches::formats mask. Any other value gives a description with a
// bit count of 0, so callers must pass only known bits.
DDPIXELFORMAT TextureFormat(int which) {
    DDPIXELFORMAT pf{};
    pf.dwSize = sizeof pf;
    pf.dwFlags = DDPF_RGB;
    switch (which) {
    case 0x10: pf.dwFlags |= DDPF_ALPHAPIXELS; pf.dwRGBBitCount = 32;
        pf.dwRBitMask = 0xFF0000; pf.dwGBitMask = 0xFF00; pf.dwBBitMask = 0xFF; pf.dwRGBAlphaBitMask = 0xFF000000; break;
    case 0x08: pf.dwRGBBitCount = 32; pf.dwRBitMask = 0xFF0000; pf.dwGBitMask = 0xFF00; pf.dwBBitMask = 0xFF; break;
    case 0x02: pf.dwRGBBitCount = 16; pf.dwRBitMask = 0xF800; pf.dwGBitMask = 0x7E0; pf.dwBBitMask = 0x1F; break;
    case 0x01: pf.dwRGBBitCount = 16; pf.dwRBitMask = 0x7C00; pf.dwGBitMask = 0x3E0; pf.dwBBitMask = 0x1F; break;
    case 0x04: pf.dwFlags |= DDPF_ALPHAPIXELS; pf.dwRGBBitCount = 16;
        pf.dwRBitMask = 0x7C00; pf.dwGBitMask = 0x3E0; pf.dwBBitMask = 0x1F; pf.dwRGBAlphaBitMask = 0x8000; break;
    case 0x20: pf.dwFlags |= DDPF_ALPHAPIXELS; pf.dwRGBBitCount = 16;
        pf.dwRBitMask = 0xF00; pf.dwGBitMask = 0xF0; pf.dwBBitMask = 0xF; pf.dwRGBAlphaBitMask = 0xF000; break;
    default: break;
    }
    return pf;
}

// ---- vertex formats ----

struct Layout {
    // Stays false until LayoutOf has accepted the whole format; the other fields are meaningful
    // only when it is true.
    bool ok = false;
    int stride = 0;
    // Byte offsets from the start of a vertex, -1 where the vertex has no such part.
    int normal = -1, diffuse = -1, specular = -1;
    int texCount = 0;
    int tex[8] = {};
};

// Adds up offsets in the fixed order in which Direct3D stores the parts: position, normal,
// diffuse, specular, texture coordinates. Position, normal and one coordinate set give the normal
// at 12, the coordinates at 24 and a stride of 32.
Layout LayoutOf(DWORD fvf) {
    Layout l;
    // Positions must be untransformed xyz; nothing else than normal, colours and 2D texture
    // coordinates may follow.
    constexpr DWORD known = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK;
    // The position field is compared as a whole, since pre-transformed and blended positions use
    // other values of the same bits. Flags for texture coordinates of other than two components
    // lie outside the known mask and are refused as well.
    if ((fvf & 0xE) != D3DFVF_XYZ || (fvf & ~known) != 0) return l;
    l.texCount = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    // The count field is four bits wide and can say up to 15, while tex has room for 8.
    if (l.texCount > 8) return l;
    int at = 12;
    if (fvf & D3DFVF_NORMAL) { l.normal = at; at += 12; }
    if (fvf & D3DFVF_DIFFUSE) { l.diffuse = at; at += 4; }
    if (fvf & D3DFVF_SPECULAR) { l.specular = at; at += 4; }
    for (int i = 0; i < l.texCount; ++i) { l.tex[i] = at; at += 8; }
    l.stride = at;
    l.ok = true;
    return l;
}

// ---- vertex buffers ----

class VertexBuffer final : public IDirect3DVertexBuffer7 {
public:
    // The layout must already be accepted, which CreateVertexBuffer sees to. The vertices live
    // zero-filled in ordinary memory, and the draw calls read them from there. The first reference
    // belongs to the caller.
    VertexBuffer(const D3DVERTEXBUFFERDESC& desc, const Layout& layout)
        : desc_(desc), layout_(layout), data_(static_cast<size_t>(layout.stride) * desc.dwNumVertices) {
        ++S().buffers;
    }
    HRESULT QueryInterface(REFIID, void** out) override {
        if (out != nullptr) *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    // Hands out the whole buffer and ignores the flags. Locks don't nest: a second one fails until
    // Unlock. The caller's pointer is nulled before the checks that can refuse, so a failed lock
    // leaves no stale address behind.
    HRESULT Lock(DWORD, LPVOID* data, DWORD* size) override {
        if (data == nullptr) return DDERR_INVALIDPARAMS;
        *data = nullptr;
        if (locked_) return D3DERR_VERTEXBUFFERLOCKED;
        if (optimized_) return MakeDDResult(2060);  // D3DERR_VERTEXBUFFEROPTIMIZED
        // Reached only by a lock that would otherwise succeed, so a lock refused for another
        // reason doesn't use up one of the requested failures.
        if (S().sw.failLocks > 0) {
            --S().sw.failLocks;
            return DDERR_SURFACEBUSY;
        }
        locked_ = true;
        *data = data_.data();
        if (size != nullptr) *size = static_cast<DWORD>(data_.size());
        return D3D_OK;
    }
    HRESULT Unlock() override {
        if (!locked_) return DDERR_NOTLOCKED;
        locked_ = false;
        return D3D_OK;
    }
    // Leaves the vertices as they are and only sets the flag that makes later locks fail. Draw
    // calls go on reading the same bytes. There is no way back to an unoptimized buffer.
    HRESULT Optimize(IDirect3DDevice7* device, DWORD) override {
        if (device == nullptr) return DDERR_INVALIDPARAMS;
        if (locked_) return D3DERR_VERTEXBUFFERLOCKED;
        optimized_ = true;
        return D3D_OK;
    }
    // The caller has to fill in dwSize beforehand. The optimized flag is merged into the copy, so
    // the stored description stays as it was at creation.
    HRESULT GetVertexBufferDesc(D3DVERTEXBUFFERDESC* desc) override {
        if (desc == nullptr || desc->dwSize != sizeof(D3DVERTEXBUFFERDESC)) return DDERR_INVALIDPARAMS;
        *desc = desc_;
        if (optimized_) desc->dwCaps |= D3DVBCAPS_OPTIMIZED;
        return D3D_OK;
    }

    // The device's two vertex buffer draws ask this first and refuse to read a buffer while the
    // program may be writing to it.
    bool Locked() const { return locked_; }
    const uint8_t* Data() const { return data_.data(); }
    DWORD Count() const { return desc_.dwNumVertices; }
    DWORD FVF() const { return desc_.dwFVF; }

private:
    // Private, so that a buffer can only go through Release and the live count stays right.
    ~VertexBuffer() override { --S().buffers; }
    std::atomic<ULONG> refs_{1};
    D3DVERTEXBUFFERDESC desc_;
    Layout layout_;
    std::vector<uint8_t> data_;
    bool locked_ = false;
    bool optimized_ = false;
};

// ---- devices ----

void Identity(D3DMATRIX& m) {
    std::memset(&m, 0, sizeof m);
    m._11 = m._22 = m._33 = m._44 = 1.0f;
}

// p * a * b for row-vector matrices.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    // Walks each matrix as sixteen floats in row order from _11. In row-vector terms the result
    // applies a first and then b, so swapping the arguments changes the transform. The result is a
    // separate matrix, so a and b may be the same object.
    const float* x = &a._11;
    const float* y = &b._11;
    D3DMATRIX r;
    float* o = &r._11;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += x[i * 4 + k] * y[k * 4 + j];
            o[i * 4 + j] = s;
        }
    return r;
}

// Serves the depth test and the alpha test alike. Values outside the enumeration, 0 included, let
// everything pass.
GLenum CompareOf(DWORD f) {
    switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// Used for both source and destination factors. A factor without a case here acts as GL_ONE.
GLenum BlendOf(DWORD b) {
    switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

// On false the mode is left unset, so it must not be used; Draw returns in that case.
bool PrimitiveOf(D3DPRIMITIVETYPE t, GLenum& mode) {
    switch (t) {
    case D3DPT_POINTLIST: mode = GL_POINTS; return true;
    case D3DPT_LINELIST: mode = GL_LINES; return true;
    case D3DPT_LINESTRIP: mode = GL_LINE_STRIP; return true;
    case D3DPT_TRIANGLELIST: mode = GL_TRIANGLES; return true;
    case D3DPT_TRIANGLESTRIP: mode = GL_TRIANGLE_STRIP; return true;
    case D3DPT_TRIANGLEFAN: mode = GL_TRIANGLE_FAN; return true;
    }
    return false;
}

void SetColour(GLenum light, GLenum what, const D3DCOLORVALUE& c) {
    const float v[4] = {c.r, c.g, c.b, c.a};
    glLightfv(light, what, v);
}

// A D3DCOLOR is 0xAARRGGBB, while OpenGL wants red first and alpha last. 0x80FF0000 becomes 1, 0,
// 0 and 128 / 255 = 0.502.
void Unpack(D3DCOLOR c, float out[4]) {
    out[0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(c & 0xFF) / 255.0f;
    out[3] = static_cast<float>((c >> 24) & 0xFF) / 255.0f;
}

using ProvokingVertexFn = void (*)(GLenum);

// The setters only record Direct3D state; nothing reaches OpenGL until Draw translates all of it
// through ApplyState and ApplyStages. State can therefore be set at any time, in any order, and
// without the context being current. Clear works directly, using the stored viewport. Texture
// objects are cached per surface in the device's own context.
class Device final : public IDirect3DDevice7 {
public:
    // Takes over the context, which the destructor destroys, and a reference to the target. Width
    // and height must be those of the target, because the transfers in Reach and WriteBack walk
    // the surface's rows by them.
    Device(const GUID& guid, IDirectDrawSurface7* target, OSMesaContext ctx, uint32_t width, uint32_t height, int zbits)
        : guid_(guid), target_(Held(target)), ctx_(ctx), width_(width), height_(height), zbits_(zbits),
          colour_(static_cast<size_t>(width) * height * 4) {
        ++S().devices;
        for (D3DMATRIX* m : {&world_, &view_, &projection_}) Identity(*m);
        viewport_ = D3DVIEWPORT7{0, 0, width, height, 0.0f, 1.0f};
        std::memset(&material_, 0, sizeof material_);
        std::memset(rs_, 0, sizeof rs_);
        // Everything not named here starts at 0 from the memset above. Depth testing starts on
        // exactly when the target came with a z-buffer.
        rs_[D3DRENDERSTATE_ZENABLE] = zbits > 0 ? 1 : 0;
        rs_[D3DRENDERSTATE_FILLMODE] = D3DFILL_SOLID;
        rs_[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
        rs_[D3DRENDERSTATE_ZWRITEENABLE] = 1;
        rs_[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
        rs_[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
        rs_[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
        rs_[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
        rs_[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
        rs_[D3DRENDERSTATE_FOGSTART] = 0;
        // Fog distances and density are stored as float bits, so 1.0 is copied in bytewise;
        // assigning 1 would store a tiny denormal number.
        const float one = 1.0f;
        std::memcpy(&rs_[D3DRENDERSTATE_FOGEND], &one, 4);
        std::memcpy(&rs_[D3DRENDERSTATE_FOGDENSITY], &one, 4);
        rs_[D3DRENDERSTATE_LIGHTING] = 1;
        rs_[D3DRENDERSTATE_COLORVERTEX] = 1;
        rs_[D3DRENDERSTATE_LOCALVIEWER] = 1;
        // Only the first stage starts active, multiplying its texture with D3DTA_CURRENT, which at
        // stage 0 is the vertex colour. Each stage starts with the coordinate set of its own
        // number.
        for (DWORD s = 0; s < kD3DMaxTextureStages; ++s) {
            DWORD* t = ts_[s];
            std::memset(t, 0, sizeof ts_[s]);
            t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
            t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
            t[D3DTSS_COLORARG1] = t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
            t[D3DTSS_COLORARG2] = t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
            t[D3DTSS_TEXCOORDINDEX] = s;
            t[D3DTSS_ADDRESS] = t[D3DTSS_ADDRESSU] = t[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
            t[D3DTSS_MAGFILTER] = D3DTFG_POINT;
            t[D3DTSS_MINFILTER] = D3DTFN_POINT;
            t[D3DTSS_MIPFILTER] = D3DTFP_NONE;
        }
        for (auto& l : lights_) l = LightSlot{};
        if (MakeCurrent()) {
            // Looked up at run time because the library may not offer it. The pointer is then null
            // and ApplyState leaves the convention alone.
            provoking_ = reinterpret_cast<ProvokingVertexFn>(OSMesaGetProcAddress("glProvokingVertex"));
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        }
    }

    HRESULT QueryInterface(REFIID, void** out) override {
        if (out != nullptr) *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT GetCaps(D3DDEVICEDESC7* desc) override;
    // The order of the list is the order in which the program sees the formats, which matters to
    // one that takes the first fit. A mask of 0x03 offers 0x02 and then 0x01. Each call gets a
    // freshly built description, so a callback may change its copy.
    HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) override {
        if (callback == nullptr) return DDERR_INVALIDPARAMS;
        for (int which : {0x10, 0x08, 0x02, 0x01, 0x04, 0x20}) {
            if ((S().sw.formats & static_cast<uint32_t>(which)) == 0) continue;
            DDPIXELFORMAT pf = TextureFormat(which);
            if (callback(&pf, context) == DDENUMRET_CANCEL) break;
        }
        return D3D_OK;
    }

    HRESULT BeginScene() override {
        if (inScene_) return D3DERR_SCENE_IN_SCENE;
        // Reach comes first for two reasons: a lost target makes the call fail with the scene
        // still closed, and Evict deletes texture names, which needs this device's context to be
        // current.
        HRESULT hr = Reach();
        if (FAILED(hr)) return hr;
        Evict();
        inScene_ = true;
        return D3D_OK;
    }
    HRESULT EndScene() override {
        if (!inScene_) return D3DERR_SCENE_NOT_IN_SCENE;
        // Cleared before the write back, so the scene is closed even when that fails, for instance
        // on a lost surface, and a new one can begin.
        inScene_ = false;
        return WriteBack();
    }
    // The caller receives a reference of its own and must release it.
    HRESULT GetRenderTarget(IDirectDrawSurface7** out) override {
        if (out == nullptr) return DDERR_INVALIDPARAMS;
        *out = Held(target_);
        return D3D_OK;
    }

    // A count of 0 clears the whole viewport; otherwise each rectangle is cut to the viewport and
    // skipped when nothing remains. The clear value for depth is clamped to 0..1.
    HRESULT Clear(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD) override {
        if (count > 0 && rects == nullptr) return DDERR_INVALIDPARAMS;
        if ((flags & D3DCLEAR_ZBUFFER) && zbits_ == 0) return DDERR_INVALIDPARAMS;  // D3DERR_ZBUFFER_NOTPRESENT
        HRESULT hr = Reach();
        if (FAILED(hr)) return hr;
        float c[4];
        Unpack(colour, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        // glClear obeys the write masks, and an earlier draw may have left depth writing off.
        // ApplyState sets the depth mask again for the next draw that uses depth.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glEnable(GL_SCISSOR_TEST);
        const D3DRECT whole{static_cast<LONG>(viewport_.dwX), static_cast<LONG>(viewport_.dwY),
                            static_cast<LONG>(viewport_.dwX + viewport_.dwWidth), static_cast<LONG>(viewport_.dwY + viewport_.dwHeight)};
        const DWORD n = count == 0 ? 1 : count;
        GLbitfield bits = 0;
        if (flags & D3DCLEAR_TARGET) bits |= GL_COLOR_BUFFER_BIT;
        if (flags & D3DCLEAR_ZBUFFER) bits |= GL_DEPTH_BUFFER_BIT;
        for (DWORD i = 0; i < n && bits != 0; ++i) {
            const D3DRECT r = count == 0 ? whole : rects[i];
            const LONG x1 = std::max(r.x1, whole.x1), y1 = std::max(r.y1, whole.y1);
            const LONG x2 = std::min(r.x2, whole.x2), y2 = std::min(r.y2, whole.y2);
            if (x2 <= x1 || y2 <= y1) continue;
            // OpenGL counts scissor rows from the bottom. In a 480-row target a rectangle from y
            // 10 to 50 starts at 480 - 50 = 430 and is 40 rows high.
            glScissor(x1, static_cast<GLint>(height_) - y2, x2 - x1, y2 - y1);
            glClear(bits);
        }
        glDisable(GL_SCISSOR_TEST);
        // Marks the picture as newer than the surface. Within a scene the copy waits for EndScene;
        // outside one no such call will come, so it happens at once.
        drawn_ = true;
        return inScene_ ? D3D_OK : WriteBack();
    }

    // Copies the matrix; it takes effect at the next draw. Kinds of transform other than world,
    // view and projection are refused, because Transform returns null for them.
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE which, D3DMATRIX* m) override {
        D3DMATRIX* slot = Transform(which);
        if (slot == nullptr || m == nullptr) return DDERR_INVALIDPARAMS;
        *slot = *m;
        return D3D_OK;
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE which, D3DMATRIX* m) override {
        D3DMATRIX* slot = Transform(which);
        if (slot == nullptr || m == nullptr) return DDERR_INVALIDPARAMS;
        *m = *slot;
        return D3D_OK;
    }
    // An empty viewport must be refused here, since ApplyState divides by the width and the
    // height. The depth range has to be ordered and lie within 0..1.
    HRESULT SetViewport(D3DVIEWPORT7* v) override {
        if (v == nullptr || v->dwWidth == 0 || v->dwHeight == 0 || v->dwX + v->dwWidth > width_ || v->dwY + v->dwHeight > height_ ||
            v->dvMinZ < 0.0f || v->dvMaxZ > 1.0f || v->dvMinZ > v->dvMaxZ)
            return DDERR_INVALIDPARAMS;
        viewport_ = *v;
        return D3D_OK;
    }
    HRESULT GetViewport(D3DVIEWPORT7* v) override {
        if (v == nullptr) return DDERR_INVALIDPARAMS;
        *v = viewport_;
        return D3D_OK;
    }
    HRESULT SetMaterial(D3DMATERIAL7* m) override {
        if (m == nullptr) return DDERR_INVALIDPARAMS;
        material_ = *m;
        return D3D_OK;
    }
    HRESULT GetMaterial(D3DMATERIAL7* m) override {
        if (m == nullptr) return DDERR_INVALIDPARAMS;
        *m = material_;
        return D3D_OK;
    }
    // Changes the light's values but not whether it is on: an enabled light shines with the new
    // values from the next draw, a disabled one stays dark.
    HRESULT SetLight(DWORD index, D3DLIGHT7* light) override {
        if (light == nullptr || index >= D3DMAXUSERLIGHTS) return DDERR_INVALIDPARAMS;
        if (light->dltType < D3DLIGHT_POINT || light->dltType > D3DLIGHT_DIRECTIONAL) return D3DERR_LIGHT_SET_FAILED;
        lights_[index].light = *light;
        lights_[index].set = true;
        return D3D_OK;
    }
    HRESULT GetLight(DWORD index, D3DLIGHT7* light) override {
        if (light == nullptr || index >= D3DMAXUSERLIGHTS || !lights_[index].set) return DDERR_INVALIDPARAMS;
        *light = lights_[index].light;
        return D3D_OK;
    }
    // The default light is also filled in when a light never set is being disabled, so GetLight
    // succeeds for that index afterwards.
    HRESULT LightEnable(DWORD index, BOOL enable) override {
        if (index >= D3DMAXUSERLIGHTS) return DDERR_INVALIDPARAMS;
        if (!lights_[index].set) {
            // A light enabled before it was set is a white directional light along +z.
            D3DLIGHT7 l{};
            l.dltType = D3DLIGHT_DIRECTIONAL;
            l.dcvDiffuse = {1, 1, 1, 0};
            l.dvDirection = {0, 0, 1};
            lights_[index].light = l;
            lights_[index].set = true;
        }
        lights_[index].enabled = enable != 0;
        return D3D_OK;
    }
    // Stores the raw value without judging it; the mapping, including fallbacks for unknown
    // values, happens in ApplyState. The bound protects rs_.
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        if (state >= kD3DRenderStateCount) return DDERR_INVALIDPARAMS;
        rs_[state] = value;
        return D3D_OK;
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
        if (state >= kD3DRenderStateCount || value == nullptr) return DDERR_INVALIDPARAMS;
        *value = rs_[state];
        return D3D_OK;
    }

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD count, DWORD) override {
        if (vertices == nullptr) return DDERR_INVALIDPARAMS;
        return Draw(type, fvf, static_cast<const uint8_t*>(vertices), count, nullptr, 0);
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD count, WORD* indices,
                                 DWORD indexCount, DWORD) override {
        if (vertices == nullptr || indices == nullptr) return DDERR_INVALIDPARAMS;
        return Draw(type, fvf, static_cast<const uint8_t*>(vertices), count, indices, indexCount);
    }
    // The interface pointer is cast straight to VertexBuffer, so only buffers made by this
    // implementation's CreateVertexBuffer may be passed. The start vertex becomes a byte offset:
    // start 10 at a stride of 32 begins 320 bytes in.
    HRESULT DrawPrimitiveVB(D3DPRIMITIVETYPE type, IDirect3DVertexBuffer7* iface, DWORD start, DWORD count, DWORD) override {
        auto* vb = static_cast<VertexBuffer*>(iface);
        if (vb == nullptr || start + count > vb->Count()) return DDERR_INVALIDPARAMS;
        if (vb->Locked()) return D3DERR_VERTEXBUFFERLOCKED;
        const Layout l = LayoutOf(vb->FVF());
        return Draw(type, vb->FVF(), vb->Data() + static_cast<size_t>(start) * l.stride, count, nullptr, 0);
    }
    // Indices count from the start vertex, because the base pointer is moved there: with start
    // 100, index 0 means vertex 100. Draw accordingly checks them against vertexCount and not
    // against the buffer's size.
    HRESULT DrawIndexedPrimitiveVB(D3DPRIMITIVETYPE type, IDirect3DVertexBuffer7* iface, DWORD start, DWORD vertexCount,
                                   WORD* indices, DWORD indexCount, DWORD) override {
        auto* vb = static_cast<VertexBuffer*>(iface);
        if (vb == nullptr || indices == nullptr || start + vertexCount > vb->Count()) return DDERR_INVALIDPARAMS;
        if (vb->Locked()) return D3DERR_VERTEXBUFFERLOCKED;
        const Layout l = LayoutOf(vb->FVF());
        return Draw(type, vb->FVF(), vb->Data() + static_cast<size_t>(start) * l.stride, vertexCount, indices, indexCount);
    }

    // Null unbinds the stage. A surface must have been created with the texture capability.
    HRESULT SetTexture(DWORD stage, IDirectDrawSurface7* texture) override {
        if (stage >= kD3DMaxTextureStages) return DDERR_INVALIDPARAMS;
        if (texture != nullptr) {
            trn2ddraw::SurfaceInfo info;
            if (!trn2ddraw::Describe(texture, info) || (info.caps & DDSCAPS_TEXTURE) == 0) return DDERR_INVALIDPARAMS;
        }
        // The new reference is taken before the old one is dropped. If the same surface is set
        // again and the device holds its last reference, the other order would destroy it in
        // between.
        IDirectDrawSurface7* old = textures_[stage];
        textures_[stage] = Held(texture);
        Drop(old);
        return D3D_OK;
    }
    // A stage without a texture gives null with D3D_OK; otherwise the caller gets a reference to
    // release.
    HRESULT GetTexture(DWORD stage, IDirectDrawSurface7** out) override {
        if (stage >= kD3DMaxTextureStages || out == nullptr) return DDERR_INVALIDPARAMS;
        *out = Held(textures_[stage]);
        return D3D_OK;
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) override {
        if (stage >= kD3DMaxTextureStages || state >= kD3DTextureStageStateCount) return DDERR_INVALIDPARAMS;
        ts_[stage][state] = value;
        // The combined address mode is shorthand for both directions. ApplyStages reads only the U
        // and V entries, so without this copy the setting would have no effect.
        if (state == D3DTSS_ADDRESS) ts_[stage][D3DTSS_ADDRESSU] = ts_[stage][D3DTSS_ADDRESSV] = value;
        return D3D_OK;
    }
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD* value) override {
        if (stage >= kD3DMaxTextureStages || state >= kD3DTextureStageStateCount || value == nullptr) return DDERR_INVALIDPARAMS;
        *value = ts_[stage][state];
        return D3D_OK;
    }

private:
    // A slot can hold values without being on. GetLight needs set, while ApplyLights looks at
    // enabled alone, which is enough because LightEnable makes sure the slot has values.
    struct LightSlot {
        D3DLIGHT7 light{};
        bool set = false;
        bool enabled = false;
    };
    struct CachedTexture {
        // The reference also guards the cache key: while the entry exists the surface can't be
        // freed, so no new surface can turn up at the same address and be given the old texture.
        IDirectDrawSurface7* surface = nullptr;  // held
        GLuint name = 0;
        // The surface versions at the time of the last upload, with the top level first.
        // TextureFor compares them to decide whether the texture is out of date.
        std::vector<uint64_t> versions;  // one per level
        bool mipmapped = false;
    };

    ~Device() override {
        // Texture names belong to a context, and another device's may be current, so this one is
        // made current before deleting. The context goes after its textures; the colour buffer it
        // draws into is a member and is freed only after this body has run.
        if (MakeCurrent())
            for (auto& [s, t] : cache_) glDeleteTextures(1, &t.name);
        for (auto& [s, t] : cache_) t.surface->Release();
        for (auto*& t : textures_) Drop(t);
        OSMesaDestroyContext(ctx_);
        Drop(target_);
        --S().devices;
    }

    D3DMATRIX* Transform(D3DTRANSFORMSTATETYPE which) {
        switch (which) {
        case D3DTRANSFORMSTATE_WORLD: return &world_;
        case D3DTRANSFORMSTATE_VIEW: return &view_;
        case D3DTRANSFORMSTATE_PROJECTION: return &projection_;
        }
        return nullptr;
    }

    // OSMesa draws straight into colour_, so that vector must never be resized while the device
    // lives. OpenGL calls go to whichever context is current, hence each path that issues them
    // passes through here first.
    bool MakeCurrent() {
        return OSMesaMakeCurrent(ctx_, colour_.data(), GL_UNSIGNED_BYTE, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_)) != 0;
    }

    // Makes the context current and, when the target's pixels changed since the device last
    // wrote or read them, brings them in.
    HRESULT Reach() {
        trn2ddraw::SurfaceInfo info;
        if (!trn2ddraw::Describe(target_, info)) return DDERR_INVALIDOBJECT;
        if (info.lost) return DDERR_SURFACELOST;
        if (!MakeCurrent()) return DDERR_GENERIC;
        // When nobody else has touched the target, the context already holds the right picture and
        // the costly transfer is skipped.
        if (info.version == seen_) return D3D_OK;
        const Format f(info.format);
        // The surface's first row is the top one, OpenGL's is the bottom one, so rows are stored
        // in reverse: with 480 rows, surface row 0 goes to row 479.
        std::vector<uint8_t> rows(static_cast<size_t>(width_) * height_ * 4);
        for (uint32_t y = 0; y < height_; ++y) {
            const uint8_t* in = info.bits + static_cast<size_t>(y) * info.pitch;
            uint8_t* out = rows.data() + static_cast<size_t>(height_ - 1 - y) * width_ * 4;
            for (uint32_t x = 0; x < width_; ++x) f.ToBGRA(in + x * f.bytes, out + x * 4);
        }
        // Drawn pixels pass through texturing, fog, tests and blending like any other fragments,
        // and would be altered or dropped by what the last draw left on. Everything is therefore
        // switched off and restored afterwards. With the depth test off the depth buffer also
        // keeps its contents.
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        for (GLenum cap : {GL_DEPTH_TEST, GL_BLEND, GL_ALPHA_TEST, GL_FOG, GL_SCISSOR_TEST, GL_LIGHTING, GL_CULL_FACE})
            glDisable(cap);
        for (int s = 0; s < 8; ++s) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(s));
            glDisable(GL_TEXTURE_2D);
        }
        glActiveTexture(GL_TEXTURE0);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // Sets the position in window coordinates directly, so neither the matrices nor the
        // viewport can shift the picture or clip it away.
        glWindowPos2i(0, 0);
        glDrawPixels(static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
        glPopAttrib();
        seen_ = info.version;
        return D3D_OK;
    }

    // The picture into the target surface.
    HRESULT WriteBack() {
        // Without a draw or clear since the last copy the surface is left untouched, so an empty
        // scene doesn't overwrite it.
        if (!drawn_) return D3D_OK;
        trn2ddraw::SurfaceInfo info;
        if (!trn2ddraw::Describe(target_, info)) return DDERR_INVALIDOBJECT;
        if (info.lost) return DDERR_SURFACELOST;
        if (!MakeCurrent()) return DDERR_GENERIC;
        std::vector<uint8_t> rows(static_cast<size_t>(width_) * height_ * 4);
        glFinish();
        glReadPixels(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
        const Format f(info.format);
        for (uint32_t y = 0; y < height_; ++y) {
            const uint8_t* in = rows.data() + static_cast<size_t>(height_ - 1 - y) * width_ * 4;
            uint8_t* out = info.bits + static_cast<size_t>(y) * info.pitch;
            // A 32-bit surface without alpha and with blue in the lowest byte has the same byte
            // order as the rows read back, so whole rows are copied. All other formats are
            // converted pixel by pixel.
            if (f.bytes == 4 && f.a.bits == 0 && f.r.shift == 16 && f.g.shift == 8 && f.b.shift == 0) {
                std::memcpy(out, in, static_cast<size_t>(width_) * 4);
            } else {
                for (uint32_t x = 0; x < width_; ++x) f.FromBGRA(in + x * 4, out + x * f.bytes);
            }
        }
        // The version is read again after the write is announced. Otherwise seen_ would be out of
        // date and the next Reach would load the device's own picture back in.
        trn2ddraw::Written(target_);
        trn2ddraw::Describe(target_, info);
        seen_ = info.version;
        drawn_ = false;
        return D3D_OK;
    }

    // Forgets the textures of surfaces nobody else holds any more.
    void Evict() {
        // AddRef is used to learn the count. The cache's reference and the one just added make 2,
        // so anything above that is another holder. A texture still set on a stage counts as one,
        // with 3 or more, and therefore stays.
        for (auto it = cache_.begin(); it != cache_.end();) {
            IDirectDrawSurface7* s = it->second.surface;
            const ULONG refs = s->AddRef();
            s->Release();
            if (refs > 2) {
                ++it;
                continue;
            }
            glDeleteTextures(1, &it->second.name);
            s->Release();
            it = cache_.erase(it);
        }
    }
    GLuint TextureFor(IDirectDrawSurface7* surface, bool& mipmapped);
    void ApplyState(const Layout& layout);
    void ApplyLights();
    void ApplyStages(const Layout& layout, int& stagesUsed);
    HRESULT Draw(D3DPRIMITIVETYPE type, DWORD fvf, const uint8_t* vertices, DWORD count, const WORD* indices, DWORD indexCount);

    std::atomic<ULONG> refs_{1};
    GUID guid_;
    IDirectDrawSurface7* target_;
    OSMesaContext ctx_;
    uint32_t width_, height_;
    int zbits_;
    std::vector<uint8_t> colour_;  // the context's own buffer (bottom row first)
    // The surface version that the context's picture matches; Reach and WriteBack bring it up to
    // date.
    uint64_t seen_ = 0;
    bool inScene_ = false;
    // True while the context holds drawing that the surface lacks. Draw and Clear set it; a
    // successful WriteBack clears it.
    bool drawn_ = false;
    ProvokingVertexFn provoking_ = nullptr;
    D3DMATRIX world_, view_, projection_;
    D3DVIEWPORT7 viewport_;
    D3DMATERIAL7 material_;
    LightSlot lights_[D3DMAXUSERLIGHTS];
    // Raw values indexed by render state; fog distances and density are float bits to be read with
    // FloatOf.
    DWORD rs_[kD3DRenderStateCount];
    DWORD ts_[kD3DMaxTextureStages][kD3DTextureStageStateCount];
    IDirectDrawSurface7* textures_[kD3DMaxTextureStages] = {};
    std::map<IDirectDrawSurface7*, CachedTexture> cache_;
    // A member and not a local of some helper, because glColorPointer keeps only the address: the
    // bytes must stay in place until the draw call has read them.
    std::vector<uint8_t> colours_;  // scratch: vertex colours as bytes
};

// Both devices report the same abilities apart from the hardware flags and the GUID. The texture
// limits come from the switches on each call, so a changed limit shows at the next query.
D3DDEVICEDESC7 DescribeDevice(const GUID& guid) {
    D3DDEVICEDESC7 d{};
    const bool hardware = guid == IID_IDirect3DHALDevice;
    d.dwDevCaps = hardware ? (D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_HWTRANSFORMANDLIGHT) : 0;
    for (D3DPRIMCAPS* p : {&d.dpcLineCaps, &d.dpcTriCaps}) {
        p->dwSize = sizeof *p;
        p->dwRasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE;
        p->dwZCmpCaps = 0xFF;
        p->dwSrcBlendCaps = 0x7FF;
        p->dwDestBlendCaps = 0x3FF;
        p->dwAlphaCmpCaps = 0xFF;
        p->dwShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_FOGFLAT | D3DPSHADECAPS_FOGGOURAUD;
        p->dwTextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA;
        p->dwTextureFilterCaps = D3DPTFILTERCAPS_NEAREST | D3DPTFILTERCAPS_LINEAR | D3DPTFILTERCAPS_MIPNEAREST |
                                 D3DPTFILTERCAPS_MIPLINEAR | D3DPTFILTERCAPS_LINEARMIPLINEAR;
        p->dwTextureAddressCaps = 0x7;
    }
    d.dwDeviceRenderBitDepth = DDBD_16 | DDBD_32;
    d.dwDeviceZBufferBitDepth = DDBD_16 | DDBD_24 | DDBD_32;
    d.dwMinTextureWidth = d.dwMinTextureHeight = 1;
    d.dwMaxTextureWidth = S().sw.maxTextureWidth;
    d.dwMaxTextureHeight = S().sw.maxTextureHeight;
    // These are the operations that the combiner set-up in ApplyStages tells apart. Announcing
    // another one needs a branch there, since an operation without one is treated as modulate.
    d.dwTextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 | D3DTEXOPCAPS_MODULATE;
    d.wMaxTextureBlendStages = 8;
    d.wMaxSimultaneousTextures = 8;
    d.dwMaxActiveLights = D3DMAXUSERLIGHTS;
    d.deviceGUID = guid;
    return d;
}

HRESULT Device::GetCaps(D3DDEVICEDESC7* desc) {
    if (desc == nullptr) return DDERR_INVALIDPARAMS;
    *desc = DescribeDevice(guid_);
    return D3D_OK;
}

// The surface's texture in the context, uploaded again when any level changed.
GLuint Device::TextureFor(IDirectDrawSurface7* surface, bool& mipmapped) {
    // Collects the mip chain from the top level down by asking each level for its attached mipmap,
    // until there is none or 16 levels are gathered. The versions of all levels are needed
    // together to tell whether the texture is current.
    std::vector<IDirectDrawSurface7*> levels;
    std::vector<trn2ddraw::SurfaceInfo> infos;
    for (IDirectDrawSurface7* level = surface; level != nullptr && levels.size() < 16;) {
        trn2ddraw::SurfaceInfo info;
        trn2ddraw::Describe(level, info);
        levels.push_back(level);
        infos.push_back(info);
        DDSCAPS2 caps{DDSCAPS_MIPMAP, 0, 0, 0};
        IDirectDrawSurface7* next = nullptr;
        if (FAILED(level->GetAttachedSurface(&caps, &next))) break;
        next->Release();  // the chain holds it
        level = next;
    }
    auto it = cache_.find(surface);
    if (it == cache_.end()) {
        CachedTexture t;
        t.surface = Held(surface);
        glGenTextures(1, &t.name);
        it = cache_.emplace(surface, std::move(t)).first;
    }
    CachedTexture& t = it->second;
    // Binds to the active texture unit, and the binding stays after the return. ApplyStages relies
    // on this: it selects the unit first and then sets parameters on the bound texture.
    glBindTexture(GL_TEXTURE_2D, t.name);
    // A new entry has no versions, while the chain has at least one level, so the first use always
    // uploads. Later a changed level, or a different number of levels, causes the whole chain to
    // be sent again.
    bool stale = t.versions.size() != infos.size();
    for (size_t i = 0; !stale && i < infos.size(); ++i) stale = t.versions[i] != infos[i].version;
    if (stale) {
        t.versions.clear();
        std::vector<uint8_t> rgba;
        for (size_t i = 0; i < infos.size(); ++i) {
            const trn2ddraw::SurfaceInfo& info = infos[i];
            const Format f(info.format);
            // Rows aren't reversed here, unlike in Reach. The top row is sent first and so lies at
            // texture coordinate 0, which is where Direct3D's coordinates expect it.
            rgba.resize(static_cast<size_t>(info.width) * info.height * 4);
            for (uint32_t y = 0; y < info.height; ++y)
                for (uint32_t x = 0; x < info.width; ++x)
                    f.ToBGRA(info.bits + static_cast<size_t>(y) * info.pitch + x * static_cast<uint32_t>(f.bytes),
                             rgba.data() + (static_cast<size_t>(y) * info.width + x) * 4);
            glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), GL_RGBA8, static_cast<GLsizei>(info.width),
                         static_cast<GLsizei>(info.height), 0, GL_BGRA, GL_UNSIGNED_BYTE, rgba.data());
            t.versions.push_back(info.version);
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(infos.size() - 1));
        // A chain that stops above 1 x 1 is complete up to its last level.
        t.mipmapped = infos.size() > 1;
    }
    mipmapped = t.mipmapped;
    return t.name;
}

void Device::ApplyLights() {
    glMatrixMode(GL_MODELVIEW);
    // OpenGL transforms a light's position and direction by the matrix in force when they are set.
    // Direct3D gives lights in world space, so only the view may be loaded at this point.
    glLoadMatrixf(&view_._11);
    for (DWORD i = 0; i < D3DMAXUSERLIGHTS; ++i) {
        const GLenum gl = GL_LIGHT0 + i;
        if (!lights_[i].enabled) {
            glDisable(gl);
            continue;
        }
        const D3DLIGHT7& l = lights_[i].light;
        glEnable(gl);
        SetColour(gl, GL_DIFFUSE, l.dcvDiffuse);
        SetColour(gl, GL_AMBIENT, l.dcvAmbient);
        const D3DCOLORVALUE none{0, 0, 0, 0};
        // With specular switched off the light's share is set to black explicitly, since the light
        // would otherwise keep the colour from an earlier draw.
        SetColour(gl, GL_SPECULAR, rs_[D3DRENDERSTATE_SPECULARENABLE] ? l.dcvSpecular : none);
        if (l.dltType == D3DLIGHT_DIRECTIONAL) {
            // Direct3D says where the light travels, OpenGL where it comes from, so the direction
            // is negated: light along (0, 0, 1) becomes (0, 0, -1). The 0 in the fourth place
            // makes it directional.
            const float p[4] = {-l.dvDirection.x, -l.dvDirection.y, -l.dvDirection.z, 0.0f};
            glLightfv(gl, GL_POSITION, p);
            // The same OpenGL light may have been a spot or point light before. A cutoff of 180
            // removes the cone, and the factors 1, 0, 0 remove the fading with distance.
            glLightf(gl, GL_SPOT_CUTOFF, 180.0f);
            glLightf(gl, GL_CONSTANT_ATTENUATION, 1.0f);
            glLightf(gl, GL_LINEAR_ATTENUATION, 0.0f);
            glLightf(gl, GL_QUADRATIC_ATTENUATION, 0.0f);
            continue;
        }
        const float p[4] = {l.dvPosition.x, l.dvPosition.y, l.dvPosition.z, 1.0f};
        glLightfv(gl, GL_POSITION, p);
        glLightf(gl, GL_CONSTANT_ATTENUATION, l.dvAttenuation0);
        glLightf(gl, GL_LINEAR_ATTENUATION, l.dvAttenuation1);
        glLightf(gl, GL_QUADRATIC_ATTENUATION, l.dvAttenuation2);
        if (l.dltType == D3DLIGHT_SPOT) {
            const float d[3] = {l.dvDirection.x, l.dvDirection.y, l.dvDirection.z};
            glLightfv(gl, GL_SPOT_DIRECTION, d);
            // The Direct3D angle is the full cone in radians, OpenGL's is half of it in degrees:
            // 1.5708 gives 0.7854 and so 45. Apart from the special value 180, OpenGL accepts only
            // 0 to 90, hence the clamp.
            glLightf(gl, GL_SPOT_CUTOFF, std::clamp(l.dvPhi * 0.5f * 57.29578f, 0.0f, 90.0f));
            glLightf(gl, GL_SPOT_EXPONENT, std::clamp(l.dvFalloff, 0.0f, 128.0f));
        } else {
            glLightf(gl, GL_SPOT_CUTOFF, 180.0f);
        }
    }
    // The world matrix is added only after the lights are placed, so it moves the vertices and not
    // the lights. The modelview matrix is complete from here on.
    glMultMatrixf(&world_._11);
}

void Device::ApplyStages(const Layout& layout, int& stagesUsed) {
    stagesUsed = 0;
    for (DWORD s = 0; s < kD3DMaxTextureStages; ++s) {
        glActiveTexture(GL_TEXTURE0 + s);
        glClientActiveTexture(GL_TEXTURE0 + s);
        const DWORD* t = ts_[s];
        // The count equals the stage number only as long as every earlier stage was on, so the
        // first stage that is off ends the chain. With textures on stages 0 and 2 and stage 1
        // disabled, only stage 0 is used.
        const bool on = stagesUsed == static_cast<int>(s) && t[D3DTSS_COLOROP] != D3DTOP_DISABLE && textures_[s] != nullptr;
        if (!on) {
            glDisable(GL_TEXTURE_2D);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            continue;
        }
        bool mipmapped = false;
        TextureFor(textures_[s], mipmapped);
        glEnable(GL_TEXTURE_2D);
        ++stagesUsed;
        auto address = [](DWORD a) -> GLint {
            return a == D3DTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : a == D3DTADDRESS_MIRROR ? GL_MIRRORED_REPEAT : GL_REPEAT;
        };
        // In Direct3D addressing and filters belong to the stage, in OpenGL to the texture object,
        // so they are set again on each draw with whatever this stage asks for.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, address(t[D3DTSS_ADDRESSU]));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, address(t[D3DTSS_ADDRESSV]));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t[D3DTSS_MAGFILTER] == D3DTFG_LINEAR ? GL_LINEAR : GL_NEAREST);
        const bool linear = t[D3DTSS_MINFILTER] == D3DTFN_LINEAR;
        GLint min = linear ? GL_LINEAR : GL_NEAREST;
        // Mipmap filters are chosen only when the surface has more than one level. A linear
        // minification with a point mip filter, for example, gives GL_LINEAR_MIPMAP_NEAREST.
        if (mipmapped && t[D3DTSS_MIPFILTER] == D3DTFP_POINT) min = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        if (mipmapped && t[D3DTSS_MIPFILTER] == D3DTFP_LINEAR) min = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, mipmapped && t[D3DTSS_MIPFILTER] != D3DTFP_NONE ? 1000 : 0);

        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        // The low four bits name the source. Anything but texture and diffuse means the result of
        // the previous stage, which on unit 0 OpenGL defines as the vertex colour, just as
        // D3DTA_CURRENT does in Direct3D.
        auto source = [](DWORD arg) -> GLint {
            switch (arg & 0xF) {
            case D3DTA_TEXTURE: return GL_TEXTURE;
            case D3DTA_DIFFUSE: return GL_PRIMARY_COLOR;
            default: return GL_PREVIOUS;
            }
        };
        // Sets up either the colour or the alpha half of a stage. GL_REPLACE reads source 0 alone,
        // so selecting the second argument moves it into that place, and a disabled operation
        // passes the previous result on. Every operation without a branch is a modulate.
        auto combine = [&](DWORD op, DWORD a1, DWORD a2, GLenum mode, GLenum src0, GLenum src1, GLenum op0, GLenum op1, GLint operand) {
            GLint m = GL_MODULATE;
            GLint s0 = source(a1), s1 = source(a2);
            if (op == D3DTOP_SELECTARG1) m = GL_REPLACE;
            else if (op == D3DTOP_SELECTARG2) { m = GL_REPLACE; s0 = s1; }
            else if (op == D3DTOP_DISABLE) { m = GL_REPLACE; s0 = GL_PREVIOUS; }
            glTexEnvi(GL_TEXTURE_ENV, mode, m);
            glTexEnvi(GL_TEXTURE_ENV, src0, s0);
            glTexEnvi(GL_TEXTURE_ENV, src1, s1);
            glTexEnvi(GL_TEXTURE_ENV, op0, operand);
            glTexEnvi(GL_TEXTURE_ENV, op1, operand);
        };
        combine(t[D3DTSS_COLOROP], t[D3DTSS_COLORARG1], t[D3DTSS_COLORARG2], GL_COMBINE_RGB, GL_SOURCE0_RGB, GL_SOURCE1_RGB,
                GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_SRC_COLOR);
        combine(t[D3DTSS_ALPHAOP], t[D3DTSS_ALPHAARG1], t[D3DTSS_ALPHAARG2], GL_COMBINE_ALPHA, GL_SOURCE0_ALPHA, GL_SOURCE1_ALPHA,
                GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
        // The low 16 bits choose the coordinate set, and several stages may share one. If the
        // vertices lack that set, the stage samples at a constant 0, 0. Draw repeats this test
        // when it sets the pointers; the two must agree, or an enabled array would read through an
        // old pointer.
        const int set = static_cast<int>(t[D3DTSS_TEXCOORDINDEX] & 0xFFFF);
        (void)layout;
        if (set < layout.texCount) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glMultiTexCoord2f(GL_TEXTURE0 + s, 0.0f, 0.0f);
        }
    }
    // Later code that doesn't choose a unit itself expects unit 0.
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
}

void Device::ApplyState(const Layout& layout) {
    // Viewport (rows from the top) and depth range.
    glViewport(static_cast<GLint>(viewport_.dwX), static_cast<GLint>(height_ - viewport_.dwY - viewport_.dwHeight),
               static_cast<GLsizei>(viewport_.dwWidth), static_cast<GLsizei>(viewport_.dwHeight));
    glDepthRange(viewport_.dvMinZ, viewport_.dvMaxZ);
    // Clip-space depth 0..w becomes -w..w, and pixel centres move onto integer coordinates.
    // The move falls short by a sliver so that a pixel centre on an edge is inside when the
    // edge is a top or a left one, as Direct3D decides, whatever OpenGL's own rule for ties.
    constexpr float kSliver = 1.0f / 64.0f;  // of a pixel
    D3DMATRIX adjust;
    Identity(adjust);
    // In row-vector terms the new depth is 2 * z - w, so z = 0 gives -w and z = w gives w.
    adjust._33 = 2.0f;
    // Clip space is 2 wide, so half a pixel is 1 / width. Taking off two slivers of 1/64 leaves
    // 0.96875 / width, a move of 0.484375 pixels. The vertical move is negative because OpenGL's y
    // points up and the picture must go down.
    adjust._41 = (1.0f - 2.0f * kSliver) / static_cast<float>(viewport_.dwWidth);
    adjust._42 = -(1.0f - 2.0f * kSliver) / static_cast<float>(viewport_.dwHeight);
    adjust._43 = -1.0f;
    // The adjustment is the second factor and so works on the projected position. In the other
    // order it would shift the scene in eye space.
    const D3DMATRIX projection = Multiply(projection_, adjust);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(&projection._11);

    const bool lit = rs_[D3DRENDERSTATE_LIGHTING] != 0;
    if (lit) {
        glEnable(GL_LIGHTING);
        // Also loads the modelview matrix, which the unlit branch has to do for itself.
        ApplyLights();
        float ambient[4];
        Unpack(rs_[D3DRENDERSTATE_AMBIENT], ambient);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, rs_[D3DRENDERSTATE_LOCALVIEWER] ? 1 : 0);
        // Keeps the specular colour apart and adds it after texturing, as Direct3D does, so
        // highlights aren't darkened by the texture.
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
        const D3DMATERIAL7& m = material_;
        const float d[4] = {m.dcvDiffuse.r, m.dcvDiffuse.g, m.dcvDiffuse.b, m.dcvDiffuse.a};
        const float a[4] = {m.dcvAmbient.r, m.dcvAmbient.g, m.dcvAmbient.b, m.dcvAmbient.a};
        const bool specular = rs_[D3DRENDERSTATE_SPECULARENABLE] != 0;
        const float s[4] = {specular ? m.dcvSpecular.r : 0.0f, specular ? m.dcvSpecular.g : 0.0f, specular ? m.dcvSpecular.b : 0.0f,
                            m.dcvSpecular.a};
        const float e[4] = {m.dcvEmissive.r, m.dcvEmissive.g, m.dcvEmissive.b, m.dcvEmissive.a};
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, d);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, a);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, s);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, e);
        // OpenGL rejects a shininess outside 0..128 with an error and would keep the earlier
        // value.
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m.dvPower, 0.0f, 128.0f));
        // The vertex colour stands in for the material's diffuse colour.
        if (rs_[D3DRENDERSTATE_COLORVERTEX] && layout.diffuse >= 0) {
            // The mode is chosen before the enable, since the current colour is copied into the
            // tracked material values at that moment and OpenGL's default mode would include
            // ambient.
            glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
            glEnable(GL_COLOR_MATERIAL);
        } else {
            glDisable(GL_COLOR_MATERIAL);
        }
    } else {
        glDisable(GL_LIGHTING);
        glDisable(GL_COLOR_MATERIAL);
        glMatrixMode(GL_MODELVIEW);
        // The same product as with lighting: vertices pass through world and then view. The two
        // are kept out of the projection matrix because fog needs distances in eye space.
        glLoadMatrixf(&view_._11);
        glMultMatrixf(&world_._11);
    }
    // A world matrix that scales also changes the length of the normals, and with it the
    // brightness, unless they are brought back to unit length.
    if (rs_[D3DRENDERSTATE_NORMALIZENORMALS]) glEnable(GL_NORMALIZE);
    else glDisable(GL_NORMALIZE);

    // Depth: only with a z-buffer.
    if (zbits_ > 0 && rs_[D3DRENDERSTATE_ZENABLE]) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(CompareOf(rs_[D3DRENDERSTATE_ZFUNC]));
        glDepthMask(rs_[D3DRENDERSTATE_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    } else {
        // In OpenGL a disabled depth test stops depth writing too, so the write state needs no
        // attention here.
        glDisable(GL_DEPTH_TEST);
    }
    if (rs_[D3DRENDERSTATE_ALPHATESTENABLE]) {
        glEnable(GL_ALPHA_TEST);
        // Only the low byte of the reference counts: 128 becomes 0.502.
        glAlphaFunc(CompareOf(rs_[D3DRENDERSTATE_ALPHAFUNC]), static_cast<float>(rs_[D3DRENDERSTATE_ALPHAREF] & 0xFF) / 255.0f);
    } else {
        glDisable(GL_ALPHA_TEST);
    }
    if (rs_[D3DRENDERSTATE_ALPHABLENDENABLE]) {
        glEnable(GL_BLEND);
        glBlendFunc(BlendOf(rs_[D3DRENDERSTATE_SRCBLEND]), BlendOf(rs_[D3DRENDERSTATE_DESTBLEND]));
    } else {
        glDisable(GL_BLEND);
    }
    switch (rs_[D3DRENDERSTATE_CULLMODE]) {
    // Counter-clockwise faces are called front in both cases, so culling the back removes
    // clockwise ones and culling the front removes counter-clockwise ones. The picture stands
    // upright in the context, so the winding seen on screen means the same in both systems.
    case D3DCULL_CW: glEnable(GL_CULL_FACE); glFrontFace(GL_CCW); glCullFace(GL_BACK); break;
    case D3DCULL_CCW: glEnable(GL_CULL_FACE); glFrontFace(GL_CCW); glCullFace(GL_FRONT); break;
    default: glDisable(GL_CULL_FACE); break;
    }
    const DWORD fill = rs_[D3DRENDERSTATE_FILLMODE];
    glPolygonMode(GL_FRONT_AND_BACK, fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
    glShadeModel(rs_[D3DRENDERSTATE_SHADEMODE] == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);
    // OpenGL's default takes the colour of a primitive's last vertex when shading flat.
    if (provoking_ != nullptr) provoking_(GL_FIRST_VERTEX_CONVENTION);

    // Fog: pixel (table) fog when a table mode is set, else vertex fog; distances in eye space.
    const DWORD tableMode = rs_[D3DRENDERSTATE_FOGTABLEMODE];
    const DWORD fogMode = tableMode != D3DFOG_NONE ? tableMode : rs_[D3DRENDERSTATE_FOGVERTEXMODE];
    if (rs_[D3DRENDERSTATE_FOGENABLE] && fogMode != D3DFOG_NONE) {
        glEnable(GL_FOG);
        glFogi(GL_FOG_MODE, fogMode == D3DFOG_EXP ? GL_EXP : fogMode == D3DFOG_EXP2 ? GL_EXP2 : GL_LINEAR);
        float c[4];
        Unpack(rs_[D3DRENDERSTATE_FOGCOLOR], c);
        glFogfv(GL_FOG_COLOR, c);
        glFogf(GL_FOG_START, FloatOf(rs_[D3DRENDERSTATE_FOGSTART]));
        glFogf(GL_FOG_END, FloatOf(rs_[D3DRENDERSTATE_FOGEND]));
        glFogf(GL_FOG_DENSITY, FloatOf(rs_[D3DRENDERSTATE_FOGDENSITY]));
        // The hint asks for fog computed per pixel in table mode and permits the cheaper
        // per-vertex kind otherwise; the implementation is free to ignore it.
        glHint(GL_FOG_HINT, tableMode != D3DFOG_NONE ? GL_NICEST : GL_FASTEST);
    } else {
        glDisable(GL_FOG);
    }
}

// All four draw calls of the interface end here. The arguments are checked in full before any
// OpenGL state changes. Every index must be below count, because the vertices and the converted
// colours reach no further than that.
HRESULT Device::Draw(D3DPRIMITIVETYPE type, DWORD fvf, const uint8_t* vertices, DWORD count, const WORD* indices, DWORD indexCount) {
    if (!inScene_) return D3DERR_SCENE_NOT_IN_SCENE;
    GLenum mode;
    if (!PrimitiveOf(type, mode)) return D3DERR_INVALIDPRIMITIVETYPE;
    const Layout layout = LayoutOf(fvf);
    if (!layout.ok) return D3DERR_INVALIDVERTEXFORMAT;
    if (indices != nullptr)
        for (DWORD i = 0; i < indexCount; ++i)
            if (indices[i] >= count) return DDERR_INVALIDPARAMS;
    // Repeated for each draw because, within a scene, the program may have written to the target
    // or another device's context may have become current.
    HRESULT hr = Reach();
    if (FAILED(hr)) return hr;
    // An empty draw succeeds without effect, but only after Reach, so a lost target is still
    // reported.
    if (count == 0 || (indices != nullptr && indexCount == 0)) return D3D_OK;

    ApplyState(layout);
    int stages = 0;
    ApplyStages(layout, stages);

    glEnableClientState(GL_VERTEX_ARRAY);
    // The pointers refer to the program's own memory, which is read during the draw call below.
    // Nothing is copied except the colours.
    glVertexPointer(3, GL_FLOAT, layout.stride, vertices);
    if (layout.normal >= 0) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, layout.stride, vertices + layout.normal);
    } else {
        glDisableClientState(GL_NORMAL_ARRAY);
        // With a zero normal the diffuse part of the lighting comes to nothing, leaving ambient
        // and emissive light. Setting it also keeps a normal from an earlier draw from being used.
        glNormal3f(0.0f, 0.0f, 0.0f);
    }
    if (layout.diffuse >= 0) {
        // Vertex colours are packed as 0xAARRGGBB, while the array needs red, green, blue, alpha
        // in memory: 0x80FF4020 becomes 255, 64, 32, 128. The value is read by memcpy because the
        // program's vertices need not be aligned.
        colours_.resize(static_cast<size_t>(count) * 4);
        for (DWORD i = 0; i < count; ++i) {
            DWORD c;
            std::memcpy(&c, vertices + static_cast<size_t>(i) * layout.stride + layout.diffuse, 4);
            uint8_t* o = &colours_[static_cast<size_t>(i) * 4];
            o[0] = static_cast<uint8_t>(c >> 16);
            o[1] = static_cast<uint8_t>(c >> 8);
            o[2] = static_cast<uint8_t>(c);
            o[3] = static_cast<uint8_t>(c >> 24);
        }
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours_.data());
    } else {
        glDisableClientState(GL_COLOR_ARRAY);
        // Vertices without a colour count as white, so modulating leaves the texture unchanged.
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    // Each used stage gets a pointer to the set it selected, which need not be the set of its own
    // number. Stages whose set is missing were given a constant coordinate in ApplyStages.
    for (int s = 0; s < stages; ++s) {
        const int set = static_cast<int>(ts_[s][D3DTSS_TEXCOORDINDEX] & 0xFFFF);
        if (set >= layout.texCount) continue;
        glClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(s));
        glTexCoordPointer(2, GL_FLOAT, layout.stride, vertices + layout.tex[set]);
    }
    glClientActiveTexture(GL_TEXTURE0);

    if (indices != nullptr) glDrawElements(mode, static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT, indices);
    else glDrawArrays(mode, 0, static_cast<GLsizei>(count));
    drawn_ = true;
    return D3D_OK;
}

// ---- the Direct3D object ----

char kHalDescription[] = "Hardware device (OpenGL)";
// Writable arrays and not string literals, because the enumeration callback takes plain char
// pointers.
char kHalName[] = "Direct3D HAL";
char kRgbDescription[] = "RGB software device (OpenGL)";
char kRgbName[] = "RGB Emulation";

// Keeps the DirectDraw object alive for as long as it exists. Devices and vertex buffers hold no
// reference to this object, so they may outlive it.
class Direct3D final : public IDirect3D7 {
public:
    explicit Direct3D(IDirectDraw7* dd) : dd_(Held(dd)) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return DDERR_INVALIDPARAMS;
        *out = nullptr;
        if (iid == IID_IDirect3D7) {
            AddRef();
            *out = static_cast<IDirect3D7*>(this);
            return D3D_OK;
        }
        // Passed on to the DirectDraw object, which counts the reference on itself and not on this
        // object.
        if (iid == IID_IDirectDraw7) return dd_->QueryInterface(iid, out);
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // Offers the hardware device first and then the RGB one, unless the callback cancels. Without
    // OpenGL the call still succeeds but calls nothing back, so the program has to notice that it
    // was offered no device.
    HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, LPVOID context) override {
        if (callback == nullptr) return DDERR_INVALIDPARAMS;
        if (!OpenGLAvailable()) return D3D_OK;
        D3DDEVICEDESC7 hal = DescribeDevice(IID_IDirect3DHALDevice);
        if (callback(kHalDescription, kHalName, &hal, context) == DDENUMRET_CANCEL) return D3D_OK;
        D3DDEVICEDESC7 rgb = DescribeDevice(IID_IDirect3DRGBDevice);
        callback(kRgbDescription, kRgbName, &rgb, context);
        return D3D_OK;
    }

    // The out pointer is nulled before the other checks, so every later failure leaves null. The
    // target must have the 3D capability and 16 or 32 bits per pixel.
    HRESULT CreateDevice(REFCLSID guid, IDirectDrawSurface7* surface, IDirect3DDevice7** out) override {
        if (out == nullptr) return DDERR_INVALIDPARAMS;
        *out = nullptr;
        if (!(guid == IID_IDirect3DHALDevice) && !(guid == IID_IDirect3DRGBDevice)) return DDERR_INVALIDPARAMS;
        if (!OpenGLAvailable()) return DDERR_NOTFOUND;
        trn2ddraw::SurfaceInfo info;
        if (surface == nullptr || !trn2ddraw::Describe(surface, info)) return DDERR_INVALIDPARAMS;
        if ((info.caps & DDSCAPS_3DDEVICE) == 0) return DDERR_INVALIDCAPS;
        if (info.format.dwRGBBitCount != 16 && info.format.dwRGBBitCount != 32) return DDERR_INVALIDPIXELFORMAT;
        if (info.lost) return DDERR_SURFACELOST;
        // The depth size comes from the z-buffer attached at this moment; one attached later isn't
        // noticed. That surface's memory isn't used for drawing, since the depth values live in
        // the context.
        int zbits = 0;
        if (info.zbuffer != nullptr) {
            trn2ddraw::SurfaceInfo z;
            trn2ddraw::Describe(info.zbuffer, z);
            zbits = static_cast<int>(z.format.dwZBufferBitDepth);
        }
        // A 16-bit z-buffer gets 16 bits, any other one 24, and a target without one gets none.
        // For a 32-bit z-buffer the device still records 32, but it only ever asks whether the
        // number is above 0.
        OSMesaContext ctx = OSMesaCreateContextExt(OSMESA_BGRA, zbits == 0 ? 0 : zbits == 16 ? 16 : 24, 0, 0, nullptr);
        if (ctx == nullptr) return DDERR_OUTOFMEMORY;
        *out = new Device(guid, surface, ctx, info.width, info.height, zbits);
        return D3D_OK;
    }

    // At most 65536 vertices, which is as far as 16-bit indices reach (0 to 65535). The vertex
    // format is settled here, so a buffer with a layout that can't be drawn never comes into
    // being.
    HRESULT CreateVertexBuffer(D3DVERTEXBUFFERDESC* desc, IDirect3DVertexBuffer7** out, DWORD) override {
        if (out == nullptr) return DDERR_INVALIDPARAMS;
        *out = nullptr;
        if (desc == nullptr || desc->dwSize != sizeof(D3DVERTEXBUFFERDESC) || desc->dwNumVertices == 0 ||
            desc->dwNumVertices > 65536)
            return DDERR_INVALIDPARAMS;
        const Layout l = LayoutOf(desc->dwFVF);
        if (!l.ok) return D3DERR_INVALIDVERTEXFORMAT;
        *out = new VertexBuffer(*desc, l);
        return D3D_OK;
    }

    HRESULT EnumZBufferFormats(REFCLSID guid, LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) override {
        if (callback == nullptr) return DDERR_INVALIDPARAMS;
        if (!(guid == IID_IDirect3DHALDevice) && !(guid == IID_IDirect3DRGBDevice)) return DDERR_INVALIDPARAMS;
        if (!OpenGLAvailable()) return D3D_OK;
        for (DWORD bits : {16u, 24u, 32u}) {
            DDPIXELFORMAT pf{};
            pf.dwSize = sizeof pf;
            pf.dwFlags = DDPF_ZBUFFER;
            pf.dwZBufferBitDepth = bits;
            // Shifting a 32-bit one by 32 is undefined, so that mask is written out. The formula
            // gives 0xFFFF for 16 bits and 0xFFFFFF for 24.
            pf.dwZBitMask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
            if (callback(&pf, context) == DDENUMRET_CANCEL) break;
        }
        return D3D_OK;
    }

private:
    ~Direct3D() override { dd_->Release(); }
    std::atomic<ULONG> refs_{1};
    IDirectDraw7* dd_;
};

}  // namespace

// The caller owns the one reference of the new object. The DirectDraw pointer must not be null,
// because QueryInterface and the destructor use it unchecked.
IDirect3D7* trn2ddraw::CreateDirect3D(IDirectDraw7* directDraw) {
    return new Direct3D(directDraw);
}

namespace D3DTest {

// Takes effect on the next enumeration or device creation; devices that already exist go on
// drawing.
void HideOpenGL(bool hide) { S().sw.hidden = hide; }
// Replaces the number of failures still outstanding and doesn't add to it, so 0 cancels them.
void FailVertexBufferLocks(int count) { S().sw.failLocks = count; }
void SetMaxTextureSize(uint32_t width, uint32_t height) {
    S().sw.maxTextureWidth = width;
    S().sw.maxTextureHeight = height;
}
void SetTextureFormats(uint32_t formats) { S().sw.formats = formats; }
// Counts devices from constructor to destructor, so a test can tell whether every reference was
// released.
int LiveDevices() { return S().devices; }
int LiveVertexBuffers() { return S().buffers; }
// Restores the switches only. The live counts and the probe result stay, as they describe the
// process and not a test's wishes.
void Reset() { S().sw = Switches{}; }

}  // namespace D3DTest

#if defined(__SANITIZE_ADDRESS__)
// Mesa keeps a few allocations of its own for the life of the process (its drivers' one-time
// set-up); they are not ours to free.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
    // One pattern per line; the leak checker ignores a leak when a function, source file or
    // library in its call stack matches. Leaks from this program's own code are still reported
    // unless one of these libraries is in the stack.
    return "leak:libOSMesa.so\nleak:libLLVM\nleak:libgallium\n";
}
#endif
