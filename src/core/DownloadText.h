#pragma once
// The one download of the documents the program reads itself (ranking feeds and ranking pages):
// GET into memory, the code page chosen from the head of the answer, decoded to text.
#include "TransferLimits.h"

#include <QString>
#include <QtGlobal>

class QIODevice;

// 20932 (EUC-JP) or 65001 (UTF-8) from the first 80 bytes of the stream: EUC-JP unless only
// "UTF-8" is named there, in any letter case. Reads from position 0 and leaves the stream after
// the bytes read.
quint16 DetectCodePage(QIODevice& Stream);

// The address is passed unchanged and redirects are not followed. An answer outside 2xx throws
// Net::EHttpProtocolError with the status line as its message; a network failure throws
// ENetworkError.
QString DownloadText(const QString& Address, const Net::TransferLimits& Limits = {});
