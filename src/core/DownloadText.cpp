#include "DownloadText.h"

#include "HttpClient.h"
#include "UtilityCommon.h"

#include <QBuffer>
#include <algorithm>

namespace {

constexpr qint64 CodePageHeadSize = 80;
constexpr quint16 EucJpCodePage = 20932;
constexpr quint16 Utf8CodePage = 65001;

struct DownloadedBytes
{
    RawByteString Bytes;
    quint16 CodePage = EucJpCodePage;
};

// Kept apart so that the answer's buffer is gone before decoding starts.
DownloadedBytes Download(const QString& Address, const Net::TransferLimits& Limits)
{
    QByteArray body = Net::HttpClient(Limits).GetContent(Address);
    QBuffer stream(&body);
    stream.open(QIODevice::ReadOnly);
    DownloadedBytes result;
    result.CodePage = DetectCodePage(stream);
    stream.seek(0);
    result.Bytes = Utility::Common::TStringUtils::ReadByteFromStream(stream);
    return result;
}

} // namespace

quint16 DetectCodePage(QIODevice& Stream)
{
    Stream.seek(0);
    const qint64 length = std::min(Stream.size(), CodePageHeadSize);
    const QByteArray head = Stream.read(length).toUpper();
    if (head.contains("EUC-JP"))
        return EucJpCodePage;
    if (head.contains("UTF-8"))
        return Utf8CodePage;
    return EucJpCodePage;
}

QString DownloadText(const QString& Address, const Net::TransferLimits& Limits)
{
    const DownloadedBytes downloaded = Download(Address, Limits);
    return Utility::Common::TStringUtils::ToUnicode(downloaded.Bytes, downloaded.CodePage);
}
