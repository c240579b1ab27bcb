#pragma once
// Reads the header segments of a JPEG file, for tests that check how an image was encoded.
#include <QByteArray>

struct TJpegHeader
{
    // The start-of-frame marker: 0xC0 baseline, 0xC2 progressive; 0 when none was found.
    int FrameMarker = 0;
    int Precision = 0;
    int Width = 0;
    int Height = 0;
    int Components = 0;
    // The first entry (the DC step) of quantisation table 0, -1 when there is none.
    int LuminanceDcStep = -1;
    bool Jfif = false;
};

inline TJpegHeader ReadJpegHeader(const QByteArray& bytes)
{
    TJpegHeader header;
    const auto at = [&](qsizetype i) {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
    };
    if (at(0) != 0xFF || at(1) != 0xD8)
        return header;
    qsizetype pos = 2;
    while (pos + 4 <= bytes.size() && at(pos) == 0xFF) {
        const int marker = at(pos + 1);
        const int length = (at(pos + 2) << 8) | at(pos + 3);
        const qsizetype body = pos + 4;
        const bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame && header.FrameMarker == 0) {
            header.FrameMarker = marker;
            header.Precision = at(body);
            header.Height = (at(body + 1) << 8) | at(body + 2);
            header.Width = (at(body + 3) << 8) | at(body + 4);
            header.Components = at(body + 5);
        } else if (marker == 0xDB && header.LuminanceDcStep < 0 && (at(body) & 0x0F) == 0) {
            header.LuminanceDcStep = (at(body) >> 4) == 0 ? at(body + 1) : (at(body + 1) << 8) | at(body + 2);
        } else if (marker == 0xE0 && bytes.mid(body, 5) == QByteArray("JFIF\0", 5)) {
            header.Jfif = true;
        } else if (marker == 0xDA) {
            break;
        }
        pos += 2 + length;
    }
    return header;
}
