#pragma once
// An INI file held in memory: read whole when constructed, written back whole by UpdateFile.
// Every line the program does not change (other sections, keys, comments, blank lines, their
// order) is written back as it was read. Sections and keys are compared without regard to case.
//
// Encoding: a file that starts with a byte-order mark (UTF-8, UTF-16 LE or BE) is read in that
// encoding and written back in it, mark included; any other file is read and written in the ANSI
// code page (932). Text that code page 932 cannot hold is written as UTF-8 with its mark instead,
// so that what was written reads back unchanged.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>
#include <vector>

class TMemIniFile
{
public:
    // Reads the file when it exists; EFOpenError when it exists but cannot be read.
    explicit TMemIniFile(const QString& FileName);

    const QString& FileName() const { return FFileName; }
    // The code page the file is written in: 932 (no mark), 65001, 1200 or 1201.
    quint16 CodePage() const { return FCodePage; }

    // The value of the first key of that name in the first section of that name, blanks around it
    // removed; Default when there is no such key.
    QString ReadString(const QString& Section, const QString& Ident, const QString& Default) const;
    // Replaces the key's line, or adds it after the section's last entry, or adds the section at
    // the end of the file. A section, key or value holding a line break raises EArgumentException
    // and changes nothing: the break would end the line and start other keys, and no escape could
    // be told apart from a value an existing file holds. Values of several lines are stored as
    // comma text of their lines (TCsvUtility::CommaText), as the mail model stores its subject.
    // A key name that would read back as another key, a comment or a section header (one holding
    // "=", beginning with ";", with blanks or NULs at either end, or "[a" with a value ending in
    // "]") raises EArgumentException too.
    void WriteString(const QString& Section, const QString& Ident, const QString& Value);
    // EArgumentException when the text holds CR or LF, as WriteString raises it.
    static void RequireOneLine(const QString& Text);
    bool SectionExists(const QString& Section) const;
    // The value as a decimal number; Default when the key is missing or holds no such number.
    qint32 ReadInteger(const QString& Section, const QString& Ident, qint32 Default) const;
    void WriteInteger(const QString& Section, const QString& Ident, qint32 Value);
    // The key names of the first section of that name, in file order; empty when it is missing.
    QStringList ReadSection(const QString& Section) const;
    // The "name=value" lines of the keys of the first section of that name, in file order, each
    // name and value as ReadSection and ReadString give them; empty when the section is missing.
    QStringList ReadSectionValues(const QString& Section) const;

    // Writes the whole file (replacing it in one step); EFCreateError when it cannot be written.
    void UpdateFile();

private:
    struct TLine
    {
        enum class Kind { Other, Section, Key };
        QString Text;
        Kind LineKind = Kind::Other;
        QString Name; // section name or key name
        QString Value;
    };

    static TLine ParseLine(QString text);
    void Load();
    void SetText(QStringView text);
    QString GetText() const;
    QByteArray Encode(const QString& text);
    // Index of the section's header line, or -1.
    qsizetype FindSection(QStringView Section) const;
    // End (exclusive) of the section that starts at header.
    qsizetype SectionEnd(qsizetype header) const;
    qsizetype FindKey(qsizetype header, QStringView Ident) const;
    // The key lines of the first section of that name, in file order.
    std::vector<const TLine*> KeyLines(const QString& Section) const;

    QString FFileName;
    quint16 FCodePage = 932;
    QString FLineBreak = QStringLiteral("\r\n");
    std::vector<TLine> FLines;
};
