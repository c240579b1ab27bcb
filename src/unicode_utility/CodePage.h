#pragma once
// Translation between Windows code-page numbers and the charset names of mail headers and web
// pages, and the byte-order mark that belongs to a code page.
#include "RawByteString.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>
#include <utility>
#include <vector>

namespace Utility::Common {

class TCodePage
{
public:
    using Code = quint16;
    // What the look-ups answer for a name or text that names no code page.
    static constexpr Code NotFound = 65535;

    // The one instance, created on the first call. The first call must not race with another.
    static TCodePage& GetInstance();

    TCodePage();
    ~TCodePage();
    TCodePage(const TCodePage&) = delete;
    TCodePage& operator=(const TCodePage&) = delete;

    // The code page whose alias list holds CodeName (case ignored), else CharsetToCodePage.
    Code GetCodePage(const QString& CodeName) const;
    // The code page of the longest alias that occurs anywhere inside Text (on equal length the
    // first in table order); NotFound when none does.
    static Code GetCodePageFromString(const QString& Text);
    // The internet-encoding code page of a charset name ("euc-jp" gives 51932).
    static Code CharsetToCodePage(const QString& CharSet);
    // The web charset name of a code page; empty when none is known.
    static QString CodePageToCharset(Code CodePage);
    // The byte-order mark of the code page (65001, 1200, 1201), empty for all others.
    // Throws EEncodingError for a code page we have no converter for (12000, for one).
    static RawByteString GetPreamble(Code CodePage);

    // The alias table: code pages in the order the look-ups visit them, each with its aliases,
    // upper-cased and sorted.
    using TAliasList = std::pair<QString, QStringList>;
    const std::vector<TAliasList>& CodePages() const { return FCodePages; }

private:
    std::vector<TAliasList> FCodePages;
};

} // namespace Utility::Common
