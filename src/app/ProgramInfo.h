#pragma once
// The program's own version information, read from the version block of the program file for as
// long as the object lives; and the product's web addresses the help menu opens.
#include <QByteArray>
#include <QCoreApplication>
#include <QString>

class TProgramInfo
{
public:
    // The product's web page; the mail-magazine page lies beside it.
    static inline const QString ProductWebSite = QStringLiteral("https://colvermoor.example/ravelstone/");
    static QString VersionupMailmagazineUrl()
    {
        return ProductWebSite + QStringLiteral("versionup_mailmagazine.html");
    }

    // Kinds of version value, by number.
    enum : int {
        Comments,
        CompanyName,
        FileDescription,
        FileVersion,
        InternalName,
        LegalCopyright,
        LegalTradeMarks,
        OriginalFilename,
        PrivateBuild,
        ProductName,
        ProductVersion,
    };

    // Reads the version block of the program file (the running program unless told otherwise);
    // throws Exception "バージョン情報を取得できません" when the file has none or cannot be read.
    explicit TProgramInfo(const QString& FileName = QCoreApplication::applicationFilePath());

    // The value of that kind's key; empty when the block has none (any other kind asks for an
    // empty key).
    QString GetValue(int Kind) const;
    // The first translation: language ID in the low 16 bits, code page in the high 16 bits.
    quint32 Translation() const { return FTranslation; }

    // The key of a kind; empty for any other number.
    static QString KeyOf(int Kind);
    // "\StringFileInfo\<language><code page>\<key>", each number as four upper-case hex digits.
    static QString SubBlockPath(quint32 Translation, const QString& Key);

private:
    quint32 FTranslation = 0;
    QByteArray FVersionBlock;
};
