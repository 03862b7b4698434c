// Helpers of the canvas tests: memory streams over byte strings, canvas pixels as bytes, and
// libpng as the oracle that encodes PNG files with chosen filters and decodes them.
#pragma once

#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/PexaMemoryStream.h"
#include "tests/engine/Stream/StreamTestSupport.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace canvastest {

using Bytes = std::vector<uint8_t>;

// A memory stream holding the bytes, positioned at 0.
inline std::unique_ptr<PexaMemoryStream> StreamOf(const Bytes& bytes)
{
    auto stream = std::make_unique<PexaMemoryStream>();
    if (!bytes.empty())
        stream->Write(bytes.data(), int32_t(bytes.size()));
    stream->Seek(0, kPexaSeekStart);
    return stream;
}

inline Bytes ContentOf(PexaMemoryStream& stream)
{
    Bytes bytes(size_t(stream.GetSize()));
    stream.Seek(0, kPexaSeekStart);
    if (!bytes.empty())
        stream.Read(bytes.data(), int32_t(bytes.size()));
    return bytes;
}

// The canvas's pixel bytes (red, green, blue, alpha per pixel).
inline Bytes PixelsOf(PexaCanvas& canvas)
{
    Bytes bytes(size_t(canvas.GetWidth()) * size_t(canvas.GetHeight()) * 4);
    if (bytes.empty())
        return bytes;
    canvas.Lock(kPexaLockRead);
    std::memcpy(bytes.data(), canvas.GetPixels(), bytes.size());
    canvas.Unlock();
    return bytes;
}

// Sizes the canvas and gives it these pixel bytes (none for an empty canvas).
inline void SetPixels(PexaCanvas& canvas, int32_t width, int32_t height, const Bytes& bytes)
{
    canvas.SetSize(width, height, nullptr);
    if (bytes.empty())
        return;
    canvas.Lock(kPexaLockWrite);
    std::memcpy(canvas.GetPixels(), bytes.data(), bytes.size());
    canvas.Unlock();
}

inline Bytes RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes bytes(n);
    for (auto& b : bytes)
        b = uint8_t(rng());
    return bytes;
}

using streamtest::ErrorCode;  // the error code a call throws, or -1 when it returns

// Reads data as a 'Canv' chunk into a new canvas.
inline int32_t ReadCanvas(const Bytes& data, PexaCanvas& canvas)
{
    auto stream = StreamOf(data);
    return ErrorCode([&] { canvas.ReadClassData(*stream); });
}

// ---- libpng oracle -----------------------------------------------------------------------

struct PngImage {
    uint32_t width = 0;
    uint32_t height = 0;
    int colorType = 0;
    int depth = 8;
    Bytes rows;                 // unfiltered rows, packed as PNG stores them
    std::vector<png_color> palette;
};

inline size_t RowBytes(const PngImage& image)
{
    int channels = image.colorType == 0 || image.colorType == 3 ? 1 : image.colorType == 2 ? 3 : image.colorType == 4 ? 2 : 4;
    return (size_t(image.width) * size_t(channels) * size_t(image.depth) + 7) / 8;
}

// Encodes an image with libpng. filters is a PNG_FILTER_* set; a small idatSize splits the
// image data over many IDAT chunks.
inline Bytes EncodePng(const PngImage& image, int filters, size_t idatSize = 8192, bool interlace = false)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not encode";
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* v = static_cast<Bytes*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    png_set_compression_buffer_size(png, idatSize);
    png_set_IHDR(png, info, image.width, image.height, image.depth, image.colorType,
                 interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!image.palette.empty())
        png_set_PLTE(png, info, image.palette.data(), int(image.palette.size()));
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    png_write_info(png, info);
    const size_t rowBytes = RowBytes(image);
    std::vector<png_bytep> rows(image.height);
    for (uint32_t y = 0; y < image.height; ++y)
        rows[y] = const_cast<png_bytep>(image.rows.data() + y * rowBytes);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Decodes a PNG with libpng into 8-bit RGBA (16-bit samples keep their high byte).
inline bool DecodePngRGBA(const Bytes& file, uint32_t& width, uint32_t& height, Bytes& rgba)
{
    struct Reader {
        const Bytes* file;
        size_t pos;
    } reader{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep data, png_size_t n) {
        auto* r = static_cast<Reader*>(png_get_io_ptr(p));
        if (r->pos + n > r->file->size())
            png_error(p, "short");
        std::memcpy(data, r->file->data() + r->pos, n);
        r->pos += n;
    });
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    rgba.assign(size_t(width) * height * 4, 0);
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y)
        rows[y] = rgba.data() + size_t(y) * width * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace canvastest
