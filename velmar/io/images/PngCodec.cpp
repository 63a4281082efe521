/*
 * Decodes PNG files to 8-bit pixels through libpng, lays decoded images out for texture upload and
 * encodes RGBA pixels as PNG. decodePng and encodePngRgba own the libpng structs and contexts,
 * while decodeInto and encodeInto hold the setjmp that libpng errors jump back to, so the outer
 * functions can release everything after either outcome. Input arrives through readPngBytes and
 * output is appended to a vector.
 */
#include "velmar/io/images/PngCodec.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "velmar/io/ReadStream.h"

namespace {

// No texture is larger than this on any GPU we run on.
constexpr uint32_t kMaxSide = 16384;
// Deflate never packs more than 1032 bytes into one, so a header whose
// pixels could not come out of the file's data is lying.
constexpr uint64_t kMaxInflateRatio = 1032;

// Given to libpng both as error pointer and as I/O pointer, so the callbacks share it. The size
// passes through an int, which is why decodePng refuses more than 0x7FFFFFFF bytes before building
// one.
struct ReadContext {
    ReadStream stream;
    std::string message;
    std::vector<png_bytep> rows;
    ReadContext(const uint8_t* bytes, size_t size) : stream(bytes, static_cast<int>(size)) {}
};

// libpng does not allow an error handler to return, so this stores the reason for decodePng and
// jumps to the setjmp in decodeInto.
void onReadError(png_structp png, png_const_charp message)
{
    auto* context = static_cast<ReadContext*>(png_get_error_ptr(png));
    context->message = message != nullptr ? message : "damaged PNG";
    png_longjmp(png, 1);
}

// Without a handler of ours libpng would print its warnings to stderr.
void onWarning(png_structp, png_const_charp) {}

// libpng takes a normal return to mean that the full length was delivered, so a short read has to
// become an error.
void readFromStream(png_structp png, png_bytep target, size_t length)
{
    auto* context = static_cast<ReadContext*>(png_get_io_ptr(png));
    if (readPngBytes(target, 1, length, &context->stream) != length)
        png_error(png, "file ends inside the image");
}

// Everything between setjmp and the end lives outside this frame, so the
// jump back skips no destructor and leaves no local half-written.
bool decodeInto(png_structp png, png_infop info, ReadContext& context, size_t byteCount, PngImage& out)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    // The limits must be in place before png_read_info, which applies them while reading the
    // header and the chunks ahead of the image.
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    // Size of one unpacked row in the file: pixel bits rounded up to whole bytes, plus the filter
    // byte. Ten pixels of 1-bit grey give (10 + 7) / 8 + 1 = 3. The test runs before the pixel
    // buffer is allocated.
    const uint64_t storedRow = (static_cast<uint64_t>(width) * png_get_channels(png, info) * bitDepth + 7) / 8 + 1;
    if (storedRow * height > (static_cast<uint64_t>(byteCount) + 64) * kMaxInflateRatio) {
        context.message = "image data too short for its size";
        return false;
    }

    // The conversions are requested before png_read_update_info, which then reports the channels,
    // depth and row size they lead to.
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    const bool keyed = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (keyed)
        png_set_tRNS_to_alpha(png);
    // Grey with alpha becomes RGBA, so the alpha survives the texture rules.
    if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA || (colorType == PNG_COLOR_TYPE_GRAY && keyed))
        png_set_gray_to_rgb(png);
    if (bitDepth == 16)
        png_set_strip_16(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const int channels = png_get_channels(png, info);
    // The row pointers below assume rows of exactly width * channels bytes; with another layout
    // libpng would write across row borders.
    if ((channels != 1 && channels != 3 && channels != 4) || png_get_bit_depth(png, info) != 8 ||
        png_get_rowbytes(png, info) != static_cast<size_t>(width) * channels) {
        context.message = "unsupported PNG layout";
        return false;
    }
    out.width = static_cast<int32_t>(width);
    out.height = static_cast<int32_t>(height);
    out.channels = channels;
    // Read before the conversions, so it can disagree with channels: a palette file keeps its
    // palette type here but has 3 or 4 channels.
    out.colorType = colorType;
    out.pixels.assign(static_cast<size_t>(width) * height * channels, 0);
    context.rows.resize(height);
    // The pointers lead into out.pixels, which must not be resized until libpng has finished;
    // interlaced files go over the same rows several times.
    for (png_uint_32 y = 0; y < height; ++y)
        context.rows[y] = out.pixels.data() + static_cast<size_t>(y) * width * channels;
    png_read_image(png, context.rows.data());
    png_read_end(png, nullptr);
    return true;
}

struct WriteContext {
    std::vector<uint8_t>* out = nullptr;
    std::vector<png_const_bytep> rows;
};

// The message is dropped, as encodePngRgba reports no more than false.
void onWriteError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void writeToVector(png_structp png, png_bytep bytes, size_t length)
{
    auto* context = static_cast<WriteContext*>(png_get_io_ptr(png));
    context->out->insert(context->out->end(), bytes, bytes + length);
}

void flushNothing(png_structp) {}

bool encodeInto(png_structp png, png_infop info, WriteContext& context, int32_t width, int32_t height)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &context, &writeToVector, &flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The cast is needed because libpng declares the rows non-const, though it just reads them
    // here.
    png_write_image(png, const_cast<png_bytepp>(context.rows.data()));
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

// Unlike fread this returns bytes, not items; readFromStream passes a size of 1, so its comparison
// with length holds. The cursor moves by the returned amount.
size_t readPngBytes(void* destination, size_t size, size_t count, ReadStream* file)
{
    if (file == nullptr || file->data == nullptr)
        return 0;
    const size_t left = static_cast<size_t>(file->bytesLeft());
    size_t wanted = size * count;
    if (count != 0 && wanted / count != size)
        wanted = left;  // overflowed: take what is there
    const size_t n = wanted < left ? wanted : left;
    if (destination != nullptr && n != 0)
        std::memcpy(destination, file->cursor, n);
    file->cursor += n;
    return n;
}

bool decodePng(const uint8_t* bytes, size_t byteCount, PngImage& out, std::string* error)
{
    out = PngImage();
    auto fail = [&](const std::string& why) {
        if (error != nullptr)
            *error = why;
        out = PngImage();
        return false;
    };
    if (bytes == nullptr || byteCount < 8 || png_sig_cmp(bytes, 0, 8) != 0)
        return fail("not a PNG file");
    if (byteCount > 0x7FFFFFFF)
        return fail("PNG file too large");

    ReadContext context(bytes, byteCount);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, &onReadError, &onWarning);
    if (png == nullptr)
        return fail("out of memory");
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return fail("out of memory");
    }
    // png_sig_cmp only looked at the signature, so the stream still starts there and libpng reads
    // those eight bytes itself.
    png_set_read_fn(png, &context, &readFromStream);
    const bool ok = decodeInto(png, info, context, byteCount, out);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok)
        return fail(context.message.empty() ? "damaged PNG" : context.message);
    return true;
}

// Adds 31 and clears the low five bits: 33 becomes 64 and 32 stays 32. The value must leave room
// for the addition.
int32_t roundUpTo32(int32_t value)
{
    return (value + 31) & ~31;
}

PaddedTexture padForTexture(const PngImage& image)
{
    PaddedTexture texture;
    texture.width = roundUpTo32(image.width);
    texture.height = roundUpTo32(image.height);
    texture.bytesPerPixel = image.channels == 4 ? 4 : 3;
    const size_t rowBytes = static_cast<size_t>(texture.width) * texture.bytesPerPixel;
    texture.pixels.assign(rowBytes * texture.height, 0);
    for (int32_t i = 0; i < image.height; ++i) {
        const uint8_t* source = image.pixels.data() + static_cast<size_t>(i) * image.width * image.channels;
        // Turns the rows upside down, with the padding rows first in memory: a 20-row image in a
        // 32-row texture puts row 0 at row 31 and row 19 at row 12, leaving rows 0 to 11 zero.
        uint8_t* target = texture.pixels.data() + static_cast<size_t>(texture.height - 1 - i) * rowBytes;
        if (image.channels == 1) {
            for (int32_t x = 0; x < image.width; ++x) {
                target[3 * x] = source[x];
                target[3 * x + 1] = source[x];
                target[3 * x + 2] = source[x];
            }
        } else {
            // With 3 or 4 channels bytesPerPixel equals channels, so a row is copied whole; the
            // bytes to its right stay zero.
            std::memcpy(target, source, static_cast<size_t>(image.width) * image.channels);
        }
    }
    return texture;
}

bool encodePngRgba(const uint8_t* rgba, int32_t width, int32_t height, std::vector<uint8_t>& out)
{
    out.clear();
    if (rgba == nullptr || width <= 0 || height <= 0 || static_cast<uint32_t>(width) > kMaxSide ||
        static_cast<uint32_t>(height) > kMaxSide)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &onWriteError, &onWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    WriteContext context;
    context.out = &out;
    context.rows.resize(static_cast<size_t>(height));
    // The rows are taken as tightly packed, 4 bytes per pixel, and are read in place, so rgba must
    // stay valid until encodeInto returns.
    for (int32_t y = 0; y < height; ++y)
        context.rows[static_cast<size_t>(y)] = rgba + static_cast<size_t>(y) * width * 4;
    const bool ok = encodeInto(png, info, context, width, height);
    png_destroy_write_struct(&png, &info);
    // A failure partway may have appended the start of a file, which is discarded here.
    if (!ok)
        out.clear();
    return ok;
}
