// Calls the face-tint plug-in's three methods, in process, with arbitrary arguments and an
// arbitrary picture: the cast, source and destination given as numbers, names or neither, any
// floats (NaN, infinities, huge values), any header and any amount of pixel data. Whatever the
// input, every host object is given back, the method leaves alpha alone where it must (and the
// colours where it must), and a picture it cannot read arrives unchanged.
#include "plugin/TonwellCScript.h"
#include "plugin/TonwellGlue.h"
#include "tests/plugin/TestHost.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

using namespace testhost;

namespace {

// Takes bytes off the front of the input; zeros once it is used up.
struct Input {
    const uint8_t* p;
    size_t n;
    uint8_t Byte()
    {
        if (n == 0)
            return 0;
        --n;
        return *p++;
    }
    template <class T>
    T Raw()
    {
        // The next bytes of the input, zeros past its end.
        T v{};
        const size_t take = std::min(n, sizeof v);
        if (take) {
            std::memcpy(&v, p, take);
            p += take;
            n -= take;
        }
        return v;
    }
};

MoaMmValue Reference(Input& in, HostValues& values)
{
    switch (in.Byte() % 6) {
    case 0: return values.Int(in.Byte() % 5);  // cast 2 holds members 1 and 3
    case 1: return values.Text("src");
    case 2: return values.Text("dest");
    case 3: return values.Text("Faces");
    case 4: return values.Void();
    default: return values.Int(in.Raw<int32_t>());
    }
}

MoaMmValue Number(Input& in, HostValues& values)
{
    static const double special[] = {0.0, 1.0, 255.0, 254.5, -1.0, 0.1, 2.0, 1e12, -1e12,
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::quiet_NaN()};
    switch (in.Byte() % 4) {
    case 0: return values.Int(int32_t(in.Byte()));
    case 1: return values.Float(special[in.Byte() % (sizeof special / sizeof special[0])]);
    case 2: return values.Float(in.Raw<double>());
    default: return in.Byte() % 8 == 0 ? values.Text("red") : values.Float(double(in.Byte()) / 8.0);
    }
}

std::vector<uint8_t> Picture(Input& in)
{
    hostmem::BITMAPINFOHEADER h{};
    h.biSize = in.Byte() % 16 == 0 ? in.Raw<uint32_t>() : 40;
    h.biWidth = in.Byte() % 16 == 0 ? in.Raw<int32_t>() : 1 + in.Byte() % 48;
    h.biHeight = in.Byte() % 16 == 0 ? in.Raw<int32_t>() : int32_t(int8_t(in.Byte())) % 40;
    h.biPlanes = 1;
    h.biBitCount = in.Byte() % 16 == 0 ? in.Raw<uint16_t>() : 32;
    h.biCompression = in.Byte() % 16 == 0 ? in.Raw<uint32_t>() : hostmem::BI_RGB;
    h.biClrUsed = in.Byte() % 16 == 0 ? in.Raw<uint32_t>() : 0;
    std::vector<uint8_t> dib(sizeof h + in.n);
    std::memcpy(dib.data(), &h, sizeof h);
    if (in.n)
        std::memcpy(dib.data() + sizeof h, in.p, in.n);
    in.n = 0;
    return dib;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    Input in{data, size};
    CallLog log;
    HostValues values;
    HostUtils utils;
    HostHandle handle;
    HostMovie movie{values, log};
    HostPlayer player{movie};
    HostCalloc calloc;
    HostCallback callback{handle, values, utils, player};
    HostCast& cast = movie.AddCast(2, "Faces");

    const int32_t selector = in.Byte() % 5;
    const uint8_t shape = in.Byte();
    std::vector<MoaMmValue> args = {values.Void()};
    args.push_back(Reference(in, values));
    args.push_back(Reference(in, values));
    args.push_back(Reference(in, values));
    for (int i = 0; i < 5; ++i)
        args.push_back(Number(in, values));
    args.resize(args.size() - shape % 3);  // sometimes too few arguments
    if (shape & 0x10)
        player.failWith = testhost::kErrFailed;
    const std::vector<uint8_t> source = Picture(in);
    cast.AddMember(1, "src", source);
    if (shape & 0x20)
        cast.AddMember(3, "dest", {});

    // One script instance, as the host makes it.
    auto* instance = static_cast<TonwellCScript*>(calloc.NRAlloc(sizeof(TonwellCScript)));
    Counted<IMoaUnknown> base;
    static const MoaClassID clsid = CLSID_TonwellCScript;
    instance->header.pBase = &base;
    instance->header.pCallback = &callback;
    instance->header.pCalloc = &calloc;
    instance->header.pClassID = &clsid;
    instance->header.refCount = 1;
    if (MoaCreate_TonwellCScript(instance) != 0)
        std::abort();
    void* p = nullptr;
    if (Build_TonwellCScript_IMoaMmXScript(instance, &p) != 0 || p == nullptr)
        std::abort();
    auto* script = static_cast<IMoaMmXScript*>(p);
    MoaMmCallInfo call{selector, {}, int32_t(args.size()), args.data()};
    const MoaError result = script->Call(&call);
    script->Release();
    MoaDestroy_TonwellCScript(instance);
    calloc.NRFree(instance);

    if (DllgXtraInterfaceCount != 0 || calloc.live != 0 || movie.refs != 1 || cast.refs != 1 ||
        !cast.AllMembersReleased() || values.refs != 1 || utils.refs != 1 || player.refs != 1 || handle.refs != 1)
        std::abort();
    // Whatever was written is the source's picture, changed only where the method may change it.
    HostMember* written = nullptr;
    for (int32_t i = 0; i < 5; ++i)
        if (HostMember* m = cast.Member(i); m != nullptr && m->type == "BITMAP")
            written = m;
    if (selector == 0 || selector == 4 || (shape & 0x10)) {
        if (written != nullptr || result != ((shape & 0x10) ? testhost::kErrFailed : 0))
            std::abort();
        return 0;
    }
    if (written == nullptr)
        return 0;
    if (result != 0 || written->dib.size() != source.size())
        std::abort();
    hostmem::BITMAPINFOHEADER h;
    std::memcpy(&h, source.data(), sizeof h);
    if (h.biHeight <= 0 && written->dib != source)
        std::abort();
    if (std::memcmp(written->dib.data(), source.data(), sizeof h) != 0)
        std::abort();
    for (size_t i = sizeof h; i < source.size(); ++i) {
        const bool alpha = (i - sizeof h) % 4 == 3;
        // SetAlpha changes only alpha; the other two never touch it.
        if ((selector == 2) != alpha && written->dib[i] != source[i])
            std::abort();
    }
    return 0;
}
