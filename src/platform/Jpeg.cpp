#include "Jpeg.h"

#include "Exceptions.h"
#include "SafeFile.h"

#include <QtEndian>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jerror.h>
#include <jpeglib.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// libjpeg reports fatal errors through error_exit, which must not return. Throwing from there
// would unwind through libjpeg's C frames, so it jumps back into CompressInto's own frame, which
// holds nothing that needs destroying; the owner cleans up once that frame has returned.
struct TErrorManager
{
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

[[noreturn]] void onError(j_common_ptr info)
{
    auto* manager = reinterpret_cast<TErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->Message);
    std::longjmp(manager->Jump, 1);
}

// Warnings would go to stderr; a JPEG that libjpeg finished is good enough for us.
void onMessage(j_common_ptr) {}

// The encoded bytes grow in a buffer of our own: libjpeg's memory destination frees and replaces
// its buffer as it grows and hands the last one out only when compression finishes, so after an
// error nobody could free it.
struct TDestination
{
    static constexpr std::size_t FirstCapacity = 64 * 1024;

    jpeg_destination_mgr Pub{};
    unsigned char* Data = nullptr;
    std::size_t Capacity = 0;
    std::size_t Size = 0;

    TDestination()
    {
        Pub.init_destination = onInit;
        Pub.empty_output_buffer = onFull;
        Pub.term_destination = onTerm;
    }
    TDestination(const TDestination&) = delete;
    TDestination& operator=(const TDestination&) = delete;
    ~TDestination() { std::free(Data); }

    static TDestination* of(j_compress_ptr info) { return reinterpret_cast<TDestination*>(info->dest); }

    // Called inside libjpeg: failures go through its error handler, never as C++ exceptions.
    static void grow(j_compress_ptr info, std::size_t capacity)
    {
        TDestination* d = of(info);
        auto* data = static_cast<unsigned char*>(std::realloc(d->Data, capacity));
        if (!data) {
            info->err->msg_code = JERR_OUT_OF_MEMORY;
            (*info->err->error_exit)(reinterpret_cast<j_common_ptr>(info));
        }
        d->Pub.next_output_byte = data + d->Capacity;
        d->Pub.free_in_buffer = capacity - d->Capacity;
        d->Data = data;
        d->Capacity = capacity;
    }
    static void onInit(j_compress_ptr info) { grow(info, FirstCapacity); }
    static boolean onFull(j_compress_ptr info)
    {
        grow(info, of(info)->Capacity * 2);
        return TRUE;
    }
    static void onTerm(j_compress_ptr info)
    {
        TDestination* d = of(info);
        d->Size = d->Capacity - d->Pub.free_in_buffer;
    }
};

struct TCompressor
{
    jpeg_compress_struct Info{};
    TErrorManager Errors{};
    TDestination Destination;
    bool Created = false;

    TCompressor() = default;
    TCompressor(const TCompressor&) = delete;
    TCompressor& operator=(const TCompressor&) = delete;
    ~TCompressor()
    {
        if (Created)
            jpeg_destroy_compress(&Info);
    }
};

// The rows libjpeg reads: either the picture's own scan lines (opaque 32-bit RGB) or, for a
// picture with alpha, each row laid on white in a buffer of one row.
struct TRows
{
    QImage Image;
    bool OverWhite = false;
    std::vector<JSAMPLE> Buffer;

    explicit TRows(const QImage& image)
    {
        if (!image.hasAlphaChannel()) {
            Image =
                image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
            return;
        }
        Image = image.format() == QImage::Format_ARGB32_Premultiplied
                    ? image
                    : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        OverWhite = true;
        Buffer.resize(static_cast<std::size_t>(image.width()) * 3);
    }

    J_COLOR_SPACE ColorSpace() const
    {
        if (OverWhite)
            return JCS_RGB;
        // Four bytes per pixel in memory order B, G, R, X on little-endian machines.
        return Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    }
    int Components() const { return OverWhite ? 3 : 4; }

    JSAMPLE* Row(int y) noexcept
    {
        const uchar* line = Image.constScanLine(y);
        // libjpeg only reads the rows, its API just lacks the const.
        if (!OverWhite)
            return const_cast<JSAMPLE*>(line);
        const auto* pixels = reinterpret_cast<const QRgb*>(line);
        JSAMPLE* out = Buffer.data();
        for (int x = 0; x < Image.width(); ++x) {
            // Premultiplied: the colour already carries its share; white fills the rest.
            const QRgb p = pixels[x];
            const int rest = 255 - qAlpha(p);
            *out++ = static_cast<JSAMPLE>(qRed(p) + rest);
            *out++ = static_cast<JSAMPLE>(qGreen(p) + rest);
            *out++ = static_cast<JSAMPLE>(qBlue(p) + rest);
        }
        return Buffer.data();
    }
};

// C-style on purpose: no object with a destructor lives in this frame across the setjmp.
bool CompressInto(TCompressor& c, TRows& rows, int quality)
{
    c.Info.err = jpeg_std_error(&c.Errors.Pub);
    c.Errors.Pub.error_exit = onError;
    c.Errors.Pub.output_message = onMessage;
    if (setjmp(c.Errors.Jump) != 0)
        return false;

    jpeg_create_compress(&c.Info);
    c.Created = true;
    c.Info.dest = &c.Destination.Pub;
    c.Info.image_width = static_cast<JDIMENSION>(rows.Image.width());
    c.Info.image_height = static_cast<JDIMENSION>(rows.Image.height());
    c.Info.input_components = rows.Components();
    c.Info.in_color_space = rows.ColorSpace();
    jpeg_set_defaults(&c.Info);
    jpeg_set_quality(&c.Info, quality, TRUE);
    jpeg_start_compress(&c.Info, TRUE);
    while (c.Info.next_scanline < c.Info.image_height) {
        JSAMPLE* row = rows.Row(static_cast<int>(c.Info.next_scanline));
        jpeg_write_scanlines(&c.Info, &row, 1);
    }
    jpeg_finish_compress(&c.Info);
    return true;
}

} // namespace

namespace Jpeg {

QByteArray Encode(const QImage& Image, int Quality)
{
    if (Image.isNull())
        throw EInOutError(u"JPEG に変換する画像がありません。"_s);
    TRows rows(Image);
    TCompressor compressor;
    if (!CompressInto(compressor, rows, Quality))
        throw EInOutError(
            u"JPEG に変換できません。%1"_s.arg(QString::fromLocal8Bit(compressor.Errors.Message)));
    return QByteArray(reinterpret_cast<const char*>(compressor.Destination.Data),
                      static_cast<qsizetype>(compressor.Destination.Size));
}

} // namespace Jpeg

void TJPEGImage::Assign(const QImage& Image)
{
    FImage = Image;
    FData.clear();
    FWidth = Image.width();
    FHeight = Image.height();
}

void TJPEGImage::Compress()
{
    FData = Jpeg::Encode(FImage, CompressionQuality);
    FImage = QImage();
}

const QByteArray& TJPEGImage::Data()
{
    if (FData.isEmpty())
        Compress();
    return FData;
}

void TJPEGImage::SaveToFile(const QString& FileName)
{
    SafeFile::Write(FileName, Data());
}
