#include "IniFile.h"

#include "CodePage.h"
#include "Exceptions.h"
#include "MbcsUtils.h"
#include "UtfCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr quint16 AnsiCodePage = 932;
constexpr quint16 Utf8CodePage = 65001;
constexpr quint16 Utf16LECodePage = 1200;
constexpr quint16 Utf16BECodePage = 1201;

QStringView trimBlanks(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && s[end - 1].unicode() <= u' ')
        --end;
    return s.mid(begin, end - begin);
}

bool startsWith(const QByteArray& bytes, std::initializer_list<unsigned char> mark)
{
    if (bytes.size() < static_cast<qsizetype>(mark.size()))
        return false;
    qsizetype i = 0;
    for (const unsigned char b : mark) {
        if (static_cast<unsigned char>(bytes[i++]) != b)
            return false;
    }
    return true;
}

QString decode(const QByteArray& bytes, quint16& codePage)
{
    if (startsWith(bytes, {0xEF, 0xBB, 0xBF})) {
        codePage = Utf8CodePage;
        return UtfCodec::DecodeUtf8(QByteArrayView(bytes).sliced(3));
    }
    if (startsWith(bytes, {0xFF, 0xFE})) {
        codePage = Utf16LECodePage;
        return UtfCodec::DecodeUtf16(QByteArrayView(bytes).sliced(2), UtfCodec::ByteOrder::LittleEndian);
    }
    if (startsWith(bytes, {0xFE, 0xFF})) {
        codePage = Utf16BECodePage;
        return UtfCodec::DecodeUtf16(QByteArrayView(bytes).sliced(2), UtfCodec::ByteOrder::BigEndian);
    }
    codePage = AnsiCodePage;
    return AnsiToUTF16(RawByteString(bytes, AnsiCodePage), AnsiCodePage);
}

} // namespace

TMemIniFile::TMemIniFile(const QString& FileName) : FFileName(FileName)
{
    Load();
}

void TMemIniFile::Load()
{
    const QFileInfo info(FFileName);
    if (!info.exists() || info.isDir())
        return;
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(u"ファイル \"%1\" を開けません。%2"_s.arg(FFileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFOpenError(u"ファイル \"%1\" を開けません。%2"_s.arg(FFileName, file.errorString()));
    SetText(decode(bytes, FCodePage));
}

TMemIniFile::TLine TMemIniFile::ParseLine(QString text)
{
    TLine line;
    const QStringView trimmed = trimBlanks(text);
    if (trimmed.size() >= 2 && trimmed.front() == u'[' && trimmed.back() == u']') {
        line.LineKind = TLine::Kind::Section;
        line.Name = trimmed.mid(1, trimmed.size() - 2).toString();
    } else if (!trimmed.isEmpty() && trimmed.front() != u';') {
        const qsizetype eq = trimmed.indexOf(u'=');
        if (eq >= 0) {
            line.LineKind = TLine::Kind::Key;
            line.Name = trimBlanks(trimmed.left(eq)).toString();
            line.Value = trimBlanks(trimmed.mid(eq + 1)).toString();
        }
    }
    line.Text = std::move(text);
    return line;
}

void TMemIniFile::SetText(QStringView text)
{
    FLines.clear();
    bool breakSeen = false;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        const bool crlf = c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n';
        if (!breakSeen) {
            // Written back with the line ends it came with.
            FLineBreak = crlf ? u"\r\n"_s : QString(c);
            breakSeen = true;
        }
        FLines.push_back(ParseLine(text.mid(lineStart, i - lineStart).toString()));
        if (crlf)
            ++i;
        lineStart = i + 1;
    }
    if (lineStart < text.size())
        FLines.push_back(ParseLine(text.mid(lineStart).toString()));
}

QString TMemIniFile::GetText() const
{
    QString text;
    for (const TLine& line : FLines) {
        text += line.Text;
        text += FLineBreak;
    }
    return text;
}

qsizetype TMemIniFile::FindSection(QStringView Section) const
{
    for (std::size_t i = 0; i < FLines.size(); ++i) {
        const TLine& line = FLines[i];
        if (line.LineKind == TLine::Kind::Section && line.Name.compare(Section, Qt::CaseInsensitive) == 0)
            return static_cast<qsizetype>(i);
    }
    return -1;
}

qsizetype TMemIniFile::SectionEnd(qsizetype header) const
{
    const auto count = static_cast<qsizetype>(FLines.size());
    for (qsizetype i = header + 1; i < count; ++i) {
        if (FLines[static_cast<std::size_t>(i)].LineKind == TLine::Kind::Section)
            return i;
    }
    return count;
}

qsizetype TMemIniFile::FindKey(qsizetype header, QStringView Ident) const
{
    const qsizetype end = SectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const TLine& line = FLines[static_cast<std::size_t>(i)];
        if (line.LineKind == TLine::Kind::Key && line.Name.compare(Ident, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TMemIniFile::ReadString(const QString& Section, const QString& Ident, const QString& Default) const
{
    const qsizetype header = FindSection(Section);
    if (header < 0)
        return Default;
    const qsizetype key = FindKey(header, Ident);
    if (key < 0)
        return Default;
    return FLines[static_cast<std::size_t>(key)].Value;
}

bool TMemIniFile::SectionExists(const QString& Section) const
{
    return FindSection(Section) >= 0;
}

qint32 TMemIniFile::ReadInteger(const QString& Section, const QString& Ident, qint32 Default) const
{
    bool ok = false;
    const qint32 value = ReadString(Section, Ident, QString()).toInt(&ok, 10);
    return ok ? value : Default;
}

void TMemIniFile::WriteInteger(const QString& Section, const QString& Ident, qint32 Value)
{
    WriteString(Section, Ident, QString::number(Value));
}

std::vector<const TMemIniFile::TLine*> TMemIniFile::KeyLines(const QString& Section) const
{
    std::vector<const TLine*> keys;
    const qsizetype header = FindSection(Section);
    if (header < 0)
        return keys;
    const qsizetype end = SectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const TLine& line = FLines[static_cast<std::size_t>(i)];
        if (line.LineKind == TLine::Kind::Key)
            keys.push_back(&line);
    }
    return keys;
}

QStringList TMemIniFile::ReadSection(const QString& Section) const
{
    QStringList names;
    for (const TLine* line : KeyLines(Section))
        names.append(line->Name);
    return names;
}

QStringList TMemIniFile::ReadSectionValues(const QString& Section) const
{
    QStringList lines;
    for (const TLine* line : KeyLines(Section))
        lines.append(line->Name + u'=' + line->Value);
    return lines;
}

void TMemIniFile::RequireOneLine(const QString& Text)
{
    if (Text.contains(u'\r') || Text.contains(u'\n'))
        throw EArgumentException(u"改行を含む値は設定ファイルに書き込めません。"_s);
}

void TMemIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value)
{
    RequireOneLine(Section);
    RequireOneLine(Ident);
    RequireOneLine(Value);
    TLine keyLine = ParseLine(Ident + u'=' + Value);
    // Read back as another key, a comment or a section header, the line would change other entries.
    if (keyLine.LineKind != TLine::Kind::Key || keyLine.Name != Ident)
        throw EArgumentException(u"このキー名は設定ファイルに書き込めません。"_s);
    const qsizetype header = FindSection(Section);
    if (header < 0) {
        if (!FLines.empty() && !trimBlanks(FLines.back().Text).isEmpty())
            FLines.push_back(ParseLine(QString()));
        FLines.push_back(ParseLine(u'[' + Section + u']'));
        FLines.push_back(std::move(keyLine));
        return;
    }
    const qsizetype key = FindKey(header, Ident);
    if (key >= 0) {
        FLines[static_cast<std::size_t>(key)] = std::move(keyLine);
        return;
    }
    // After the section's last entry, so that blank lines between sections stay where they are.
    qsizetype insertAt = SectionEnd(header);
    while (insertAt > header + 1 && trimBlanks(FLines[static_cast<std::size_t>(insertAt - 1)].Text).isEmpty())
        --insertAt;
    FLines.insert(FLines.begin() + insertAt, std::move(keyLine));
}

QByteArray TMemIniFile::Encode(const QString& text)
{
    if (FCodePage == AnsiCodePage) {
        const RawByteString ansi = UTF16ToAnsi(text, AnsiCodePage);
        if (AnsiToUTF16(ansi, AnsiCodePage) == text)
            return ansi.Bytes;
        // A character the code page cannot hold would come back as "?" (a path that no longer
        // names its file); UTF-8 with its mark keeps it, and reading knows the mark.
        FCodePage = Utf8CodePage;
    }
    QByteArray bytes = Utility::Common::TCodePage::GetPreamble(FCodePage).Bytes;
    if (FCodePage == Utf8CodePage)
        bytes += UtfCodec::EncodeUtf8(text);
    else
        bytes +=
            UtfCodec::EncodeUtf16(text, FCodePage == Utf16BECodePage ? UtfCodec::ByteOrder::BigEndian
                                                                     : UtfCodec::ByteOrder::LittleEndian);
    return bytes;
}

void TMemIniFile::UpdateFile()
{
    const QByteArray bytes = Encode(GetText());
    QSaveFile file(FFileName);
    file.setDirectWriteFallback(true);
    const auto fail = [&] {
        return EFCreateError(u"ファイル \"%1\" を作成できません。%2"_s.arg(FFileName, file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly))
        throw fail();
    if (file.write(bytes) != bytes.size())
        throw fail();
    if (!file.commit())
        throw fail();
}
