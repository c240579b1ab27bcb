#pragma once
// JPEG images over libjpeg: baseline JFIF, 24-bit RGB. The picture is held only until it is
// compressed, so that a tall page does not keep both the pixels and the encoded bytes.
#include <QByteArray>
#include <QImage>
#include <QString>

class TJPEGImage
{
public:
    // 1..100; the encoder's usual default.
    int CompressionQuality = 90;

    // Takes the picture to be compressed (Qt shares the pixels, nothing is copied).
    void Assign(const QImage& Image);
    // Encodes the assigned picture and lets go of it. EInOutError when there is no picture or
    // libjpeg refuses it (the message carries libjpeg's text).
    void Compress();

    bool Empty() const { return FData.isEmpty(); }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // The encoded file's bytes (compresses first when nothing is encoded yet).
    const QByteArray& Data();

    // Replaces FileName whole or not at all, with the errors of SafeFile::Write.
    void SaveToFile(const QString& FileName);

private:
    QImage FImage;
    QByteArray FData;
    int FWidth = 0;
    int FHeight = 0;
};

namespace Jpeg {

// Baseline JFIF of Image as 24-bit RGB (transparent parts laid on white). EInOutError on failure.
QByteArray Encode(const QImage& Image, int Quality);

} // namespace Jpeg
