#pragma once
// Text as it travels between the program and a UNICODE_FSS attachment. Internal to the layer.
#include <QByteArray>
#include <QString>

namespace Db::Detail {

// UTF-8, a character beyond the BMP in its four bytes; a lone surrogate has no UTF-8 form and
// goes as U+FFFD, so a text that holds one is stored and found the same way every time.
QByteArray ToEngineText(const QString& text);

// Reads UTF-8, and also the six-byte surrogate pairs that earlier versions of the program left
// in the file through a UTF8 attachment. A surrogate without its partner reads as U+FFFD.
QString FromEngineText(const char* data, qsizetype length);
inline QString FromEngineText(const QByteArray& bytes)
{
    return FromEngineText(bytes.constData(), bytes.size());
}

} // namespace Db::Detail
