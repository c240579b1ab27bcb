#include "CSV.h"

#include "CodePage.h"
#include "Exceptions.h"

#include <QFileInfo>
#include <algorithm>
#include <mutex>
#include <utility>

using namespace Qt::Literals::StringLiterals;
using Utility::Common::TCodePage;
using Utility::Common::TStringUtils;

namespace {

const QString CRLF = u"\r\n"_s;
const QString HeaderRowError = u"見出し行の行番号が不正です。"_s;

// NULs removed, every line break one LF, then each LF the caller's line feed.
QString NormaliseCell(const QString& Cell, const QString& Linefeed)
{
    // Most cells hold none of them: one look through the cell instead of one for each.
    const bool plain = std::none_of(Cell.cbegin(), Cell.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return u == 0 || u == u'\r' || u == u'\n';
    });
    if (plain)
        return Cell;
    QString s = Cell.contains(QChar(0)) ? TStringUtils::TrimNullText(Cell) : Cell;
    if (s.contains(u'\r')) {
        s.replace(u"\r\n"_s, u"\n"_s);
        s.replace(u'\r', u'\n');
    }
    if (Linefeed != u"\n"_s && s.contains(u'\n'))
        s.replace(u"\n"_s, Linefeed);
    return s;
}

void AppendQuoted(QString& Line, const QString& Cell)
{
    Line += u'"';
    if (Cell.contains(u'"'))
        Line += QString(Cell).replace(u"\""_s, u"\"\""_s);
    else
        Line += Cell;
    Line += u'"';
}

// A cell with a control character, a space, a quote or a comma; nothing above U+00FF counts.
bool NeedsQuotes(const QString& Cell)
{
    return std::any_of(Cell.cbegin(), Cell.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 1 && u <= 0x20) || u == u'"' || u == u',';
    });
}

QString CommaTextDefault(const QStringList& Cells)
{
    if (Cells.size() == 1 && Cells.constFirst().isEmpty())
        return u"\"\""_s;
    QString line;
    for (qsizetype i = 0; i < Cells.size(); ++i) {
        if (i > 0)
            line += u',';
        if (NeedsQuotes(Cells[i]))
            AppendQuoted(line, Cells[i]);
        else
            line += Cells[i];
    }
    return line;
}

// The parser's cells: a cell exists once a character goes into it; the cells and rows before it
// are made empty then.
class TableBuilder
{
public:
    void Append(QChar c)
    {
        if (!FCellExists) {
            FCellExists = true;
            FCell.truncate(0);
        }
        FCell += c;
    }
    void EndCell()
    {
        Commit();
        ++FCol;
    }
    void EndRow()
    {
        Commit();
        ++FRow;
        FCol = 0;
    }
    TStringDynArrayArray Finish(qint32 HeaderRow)
    {
        Commit();
        const std::size_t drop = std::min(FRows.size(), std::size_t(HeaderRow));
        FRows.erase(FRows.begin(), FRows.begin() + std::ptrdiff_t(drop));
        std::size_t width = 0;
        for (const TStringDynArray& row : FRows)
            width = std::max(width, row.size());
        for (TStringDynArray& row : FRows)
            row.resize(width);
        return std::move(FRows);
    }

private:
    void Commit()
    {
        if (!FCellExists)
            return;
        FCellExists = false;
        if (FRows.size() <= FRow)
            FRows.resize(FRow + 1);
        TStringDynArray& row = FRows[FRow];
        // A new row takes the width seen so far at once: grown a cell at a time, its spare room
        // would stay with the table.
        if (row.capacity() == 0)
            row.reserve(std::max(FWidth, FCol + 1));
        if (row.size() <= FCol)
            row.resize(FCol + 1);
        FWidth = std::max(FWidth, row.size());
        // An exact copy: the working buffer keeps its spare room for the next cell.
        row[FCol] = QString(FCell.constData(), FCell.size());
    }

    TStringDynArrayArray FRows;
    std::size_t FRow = 0;
    std::size_t FCol = 0;
    std::size_t FWidth = 0;
    QString FCell;
    bool FCellExists = false;
};

// CR and most control characters are dropped; VT is a line feed.
inline bool Ignored(char16_t u)
{
    return u == 0x0D || u <= 0x08 || u == 0x0C || (u >= 0x0E && u <= 0x1F) || u == 0x7F || u == 0x80;
}

// The reader over decoded text, which may come in pieces.
class CsvParser
{
public:
    void Feed(const QString& Text)
    {
        for (const QChar ch : Text)
            Put(ch.unicode());
    }
    TStringDynArrayArray Finish(qint32 HeaderRow) { return FTable.Finish(HeaderRow); }

private:
    void Put(char16_t u)
    {
        if (Ignored(u))
            return;
        if (u == 0x0B)
            u = u'\n';
        if (FAtCellStart) {
            FUnquoted = u != u'"';
            FInQuotes = FUnquoted;
        }
        if (!FUnquoted && u == u'"')
            FInQuotes = !FInQuotes;
        if (!FUnquoted && FInQuotes) {
            // The opening quote is dropped; the second of a doubled pair is kept.
            if (!(u == u'"' && FAtCellStart))
                FTable.Append(QChar(u));
            FAtCellStart = false;
            return;
        }
        if (u == u'\n') {
            FTable.EndRow();
            FAtCellStart = true;
        } else if (u == u',') {
            FTable.EndCell();
            FAtCellStart = true;
        } else if (FUnquoted || u != u'"') {
            // Text after a closing quote stays in the cell.
            FTable.Append(QChar(u));
            FAtCellStart = false;
        }
    }

    TableBuilder FTable;
    bool FAtCellStart = true;
    bool FUnquoted = true;
    bool FInQuotes = false;
};

// Code pages whose decoding carries nothing over a line feed byte: a file in one of them can be
// decoded a piece at a time, so that its whole text never sits beside the cells.
bool DecodesByLine(quint16 CodePage)
{
    return CodePage == 932 || CodePage == 20932 || CodePage == 65001 ||
           CodePage == TStringUtils::CodePageUndetected;
}

constexpr qsizetype DecodePiece = qsizetype(1) << 20;

// Where the piece starting at From ends: just after the first line feed from DecodePiece bytes on,
// or at the end. No piece but the first starts with the UTF-8 mark, which the decoder would drop.
qsizetype PieceEnd(const QByteArray& Bytes, qsizetype From)
{
    if (Bytes.size() - From <= DecodePiece)
        return Bytes.size();
    for (qsizetype lf = Bytes.indexOf('\n', From + DecodePiece); lf >= 0; lf = Bytes.indexOf('\n', lf + 1))
        if (!QByteArrayView(Bytes).sliced(lf + 1).startsWith("\xEF\xBB\xBF"))
            return lf + 1;
    return Bytes.size();
}

TStringDynArrayArray ReadBytes(RawByteString Bytes, qint32 HeaderRow)
{
    if (HeaderRow < 0)
        throw EArgumentException(HeaderRowError);
    const quint16 codePage = TStringUtils::CheckCharset(Bytes, TStringUtils::DetectionWindow);
    CsvParser parser;
    if (!DecodesByLine(codePage)) {
        // The bytes go before the parse, which needs room of its own.
        const QString text = TStringUtils::ToUnicode(std::exchange(Bytes, {}), codePage);
        parser.Feed(text);
        return parser.Finish(HeaderRow);
    }
    for (qsizetype from = 0; from < Bytes.Bytes.size();) {
        const qsizetype end = PieceEnd(Bytes.Bytes, from);
        parser.Feed(TStringUtils::ToUnicode(RawByteString(Bytes.Bytes.mid(from, end - from)), codePage));
        from = end;
    }
    return parser.Finish(HeaderRow);
}

// The table and the sizes that follow from it; every row has the width of the first.
void SetData(TCsv& Csv, TStringDynArrayArray Data)
{
    Csv.FData = std::move(Data);
    Csv.FRowSize = qint32(Csv.FData.size());
    Csv.FColSize = Csv.FData.empty() ? 0 : qint32(Csv.FData.front().size());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Writing

QString TCsvUtility::RowToText(const TStringDynArray& Cells, const QString& Linefeed,
                               TCellQuotation CellQuotation)
{
    QStringList cells;
    cells.reserve(qsizetype(Cells.size()));
    for (const QString& cell : Cells)
        cells << NormaliseCell(cell, Linefeed);
    switch (CellQuotation) {
    case cqAll:
        return CommaTextAllQuote(cells);
    case cqBlank:
        return CommaTextBlankQuote(cells);
    case cqNone:
        return CommaTextNonQuote(cells);
    case cqDefault:
        break;
    }
    return CommaTextDefault(cells);
}

QString TCsvUtility::CsvToText(const TStringDynArrayArray& CSVData, const QString& Linefeed)
{
    QString text;
    for (const TStringDynArray& row : CSVData)
        text += RowToText(row, Linefeed, cqDefault) + CRLF;
    return text;
}

void TCsvUtility::SaveToFile(const QString& FileName, const TStringDynArrayArray& Cells,
                             const QString& ReturnCode, bool IsNew)
{
    TCsvSaveFile file(FileName, ReturnCode, 0, cqDefault);
    if (!file.Open(IsNew))
        return;
    file.Write(Cells, true, true);
    file.Close();
}

QString TCsvUtility::CommaText(const QStringList& Cells)
{
    return CommaTextDefault(Cells);
}

// A NUL is an ordinary character here: taken for the end of the text or for a blank, it made the
// reader stop early or never move on.
QStringList TCsvUtility::SplitCommaText(const QString& Text)
{
    QStringList items;
    const qsizetype n = Text.size();
    qsizetype i = 0;
    const auto isBlank = [&](qsizetype at) {
        return at < n && Text[at].unicode() >= 1 && Text[at].unicode() <= 0x20;
    };
    const auto skipBlanks = [&] {
        while (isBlank(i))
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (Text[i] == u'"') {
            for (++i; i < n; ++i) {
                if (Text[i] != u'"') {
                    item += Text[i];
                } else if (i + 1 < n && Text[i + 1] == u'"') {
                    item += u'"';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
        } else {
            const qsizetype start = i;
            while (i < n && !isBlank(i) && Text[i] != u',')
                ++i;
            item = Text.mid(start, i - start);
        }
        items << item;
        skipBlanks();
        if (i < n && Text[i] == u',') {
            if (i + 1 == n)
                items << QString();
            ++i;
            skipBlanks();
        }
    }
    return items;
}

QString TCsvUtility::CommaTextAllQuote(const QStringList& Cells)
{
    QString line;
    for (qsizetype i = 0; i < Cells.size(); ++i) {
        if (i > 0)
            line += u',';
        AppendQuoted(line, Cells[i]);
    }
    return line;
}

QString TCsvUtility::CommaTextBlankQuote(const QStringList& Cells)
{
    QString line;
    for (qsizetype i = 0; i < Cells.size(); ++i) {
        if (i > 0)
            line += u',';
        if (!Cells[i].isEmpty())
            AppendQuoted(line, Cells[i]);
    }
    return line;
}

QString TCsvUtility::CommaTextNonQuote(const QStringList& Cells)
{
    return Cells.join(u',');
}

TCsvSaveFile::TCsvSaveFile(const QString& FileName, const QString& LinefeedCode, quint16 CodePage,
                           TCsvUtility::TCellQuotation CellQuotation)
    : FFileName(FileName), FLinefeedCode(LinefeedCode), FCodePage(CodePage), FCellQuotation(CellQuotation)
{
}

TCsvSaveFile::~TCsvSaveFile()
{
    Close();
}

bool TCsvSaveFile::Open(bool IsNew)
{
    FIsNewFile = true;
    auto file = std::make_unique<QFile>(FFileName);
    // Unbuffered: every row reaches the system when it is written, so that whatever reads or
    // copies the file meanwhile (Backup too) sees all rows so far.
    if (IsNew || !QFileInfo::exists(FFileName)) {
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            return false;
        FFileStream = std::move(file);
        WritePreamble();
        return true;
    }
    if (!file->open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return false;
    FFileStream = std::move(file);
    const qint64 end = FFileStream->size();
    if (!FFileStream->seek(end))
        return false;
    if (end != 0)
        FIsNewFile = false;
    return true;
}

bool TCsvSaveFile::Close()
{
    if (!FFileStream)
        return true;
    const bool flushed = FFileStream->flush();
    FFileStream.reset();
    return flushed;
}

bool TCsvSaveFile::Write(const QStringList& Strings)
{
    return Write(TStringDynArray(Strings.cbegin(), Strings.cend()));
}

bool TCsvSaveFile::Write(const TStringDynArray& Cells)
{
    return WriteText(TCsvUtility::RowToText(Cells, FLinefeedCode, FCellQuotation) + CRLF);
}

bool TCsvSaveFile::Write(const TStringDynArrayArray& Rows, bool FirstLineIsRowName, bool WriteRowName)
{
    const std::size_t first = WriteFirstLine(FIsNewFile, FirstLineIsRowName, WriteRowName) ? 0 : 1;
    for (std::size_t i = first; i < Rows.size(); ++i)
        if (!Write(Rows[i]))
            return false;
    return true;
}

bool TCsvSaveFile::WriteFirstLine(bool FileIsNew, bool FirstLineIsRowName, bool WriteRowName)
{
    if (!FirstLineIsRowName)
        return true;
    return FileIsNew && WriteRowName;
}

bool TCsvSaveFile::Backup()
{
    const QFileInfo info(FFileName);
    if (!info.exists())
        return true;
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = FFileName.left(FFileName.size() - name.size() + (dot < 0 ? name.size() : dot));
    const QString backup = stem + u".bak"_s;
    if (QFileInfo::exists(backup) && !QFile::remove(backup))
        return false;
    return QFile::copy(FFileName, backup);
}

bool TCsvSaveFile::WriteText(const QString& Text)
{
    return WriteBytes(TStringUtils::UnicodeToAnsi(Text, FCodePage).Bytes);
}

bool TCsvSaveFile::WriteBytes(const QByteArray& Bytes)
{
    if (!FFileStream)
        return false;
    return FFileStream->write(Bytes) == Bytes.size();
}

void TCsvSaveFile::WritePreamble()
{
    const QByteArray preamble = TCodePage::GetPreamble(FCodePage).Bytes;
    if (preamble.isEmpty() || !FFileStream->seek(0))
        return;
    WriteBytes(preamble);
}

// ---------------------------------------------------------------------------------------------
// Reading

TCsv TCsvUtility::LoadFromFile(const QString& FileName)
{
    TCsv csv;
    if (!csv.LoadFromFile(FileName, 0))
        throw EInOutError(u"CSVファイルの読み込みに失敗しました。"_s);
    return csv;
}

bool TCsv::LoadFromFile(const QString& FileName, qint32 HeaderRow)
{
    FErrorMessage.clear();
    try {
        RawByteString bytes = TStringUtils::LoadFromFile(FileName);
        SetData(*this, {});
        SetData(*this, ReadBytes(std::move(bytes), HeaderRow));
        return true;
    } catch (const Exception& e) {
        FErrorMessage = e.Message();
    } catch (const std::exception& e) {
        FErrorMessage = QString::fromUtf8(e.what());
    }
    return false;
}

bool TCsv::LoadFromString(const QString& Text, qint32 HeaderRow)
{
    FErrorMessage.clear();
    SetData(*this, {});
    SetData(*this, ReadData(Text, HeaderRow));
    return true;
}

QString TCsv::GetCell(qint32 Row, qint32 Col) const
{
    if (Row < 0 || Row >= qint32(FData.size()))
        return {};
    const TStringDynArray& row = FData[std::size_t(Row)];
    if (Col < 0 || Col >= qint32(row.size()))
        return {};
    return row[std::size_t(Col)];
}

TStringDynArray TCsv::GetRow(qint32 ARow) const
{
    if (ARow < 0 || ARow >= qint32(FData.size()))
        throw EListError(u"行のインデックスが範囲を超えています (%1)"_s.arg(ARow));
    return FData[std::size_t(ARow)];
}

TStringDynArrayArray TCsv::GetRows(const std::vector<qint32>& RowIndex) const
{
    TStringDynArrayArray rows;
    rows.reserve(RowIndex.size());
    for (qint32 index : RowIndex)
        rows.push_back(GetRow(index));
    return rows;
}

TCsv::TRowMapDynArray TCsv::GetCellWithRow() const
{
    TRowMapDynArray pairs;
    pairs.reserve(FData.size());
    for (std::size_t i = 0; i < FData.size(); ++i)
        pairs.emplace_back(qint32(i), FData[i]);
    return pairs;
}

TCsv::TRowMapDynArray TCsv::GetRowsWithRow(const std::vector<qint32>& RowIndex) const
{
    return CreateRowMapDynArray(RowIndex, GetRows(RowIndex));
}

TCsv::TRowMapDynArray TCsv::CreateRowMapDynArray(const std::vector<qint32>& Rows,
                                                 const TStringDynArrayArray& Data)
{
    if (Data.size() < Rows.size())
        throw EListError(u"行のインデックスが範囲を超えています (%1)"_s.arg(Data.size()));
    TRowMapDynArray pairs;
    pairs.reserve(Rows.size());
    for (std::size_t i = 0; i < Rows.size(); ++i)
        pairs.emplace_back(Rows[i], Data[i]);
    return pairs;
}

TStringDynArrayArray TCsv::ReadData(const QString& Text, qint32 HeaderRow)
{
    if (HeaderRow < 0)
        throw EArgumentException(HeaderRowError);
    CsvParser parser;
    parser.Feed(Text);
    return parser.Finish(HeaderRow);
}

TStringDynArrayArray TCsv::ReadFile(const QString& FileName)
{
    TCsv csv;
    if (!csv.LoadFromFile(FileName, 0))
        throw EFOpenError(u"ファイルの読み込みに失敗しました。%1"_s.arg(FileName));
    return std::move(csv.FData);
}

// ---------------------------------------------------------------------------------------------
// Header-aware view

TCSVParser::THeader::THeader(const TStringDynArray& ColumnNames)
{
    for (std::size_t i = 0; i < ColumnNames.size(); ++i)
        if (!FCols.contains(ColumnNames[i]))
            FCols.insert(ColumnNames[i], qint32(i));
}

TCSVParser::THeader::THeader(std::initializer_list<QString> ColumnNames)
{
    qint32 index = 0;
    for (const QString& name : ColumnNames) {
        if (FCols.contains(name))
            throw EListError(u"重複した列名があります (%1)"_s.arg(name));
        FCols.insert(name, index++);
    }
}

bool TCSVParser::THeader::Contains(const TStringDynArray& ColumnNames) const
{
    return std::all_of(ColumnNames.cbegin(), ColumnNames.cend(),
                       [this](const QString& name) { return FCols.contains(name); });
}

bool TCSVParser::THeader::Contains(std::initializer_list<QString> ColumnNames) const
{
    return std::all_of(ColumnNames.begin(), ColumnNames.end(),
                       [this](const QString& name) { return FCols.contains(name); });
}

qint32 TCSVParser::THeader::GetCol(const QString& ColumnName) const
{
    const auto found = FCols.constFind(ColumnName);
    if (found == FCols.cend())
        throw EListError(u"列名が見つかりません (%1)"_s.arg(ColumnName));
    return found.value();
}

TCSVParser::TRow TCSVParser::TRow::New(std::shared_ptr<const IHeader> Header, TStringDynArray Cells)
{
    return TRow{std::move(Header), std::move(Cells)};
}

QString TCSVParser::TRow::GetCell(qint32 Col) const
{
    if (Col < 0 || Col >= qint32(FCells.size()))
        throw EListError(u"列のインデックスが範囲を超えています (%1)"_s.arg(Col));
    return FCells[std::size_t(Col)];
}

QString TCSVParser::TRow::GetCell(const QString& ColName) const
{
    return GetCell(FHeader->GetCol(ColName));
}

TCSVParser::TCSVData::TCSVData(TStringDynArrayArray Rows, QString ErrorMessage)
    : FRows(std::move(Rows)), FErrorMessage(std::move(ErrorMessage))
{
    FHeader = std::make_shared<THeader>(FRows.empty() ? TStringDynArray() : FRows.front());
}

qint32 TCSVParser::TCSVData::GetRowCount() const
{
    return FRows.size() < 2 ? 0 : qint32(FRows.size() - 1);
}

TCSVParser::TRow TCSVParser::TCSVData::GetRow(qint32 Row) const
{
    if (Row < 0 || Row >= GetRowCount())
        throw EListError(u"行のインデックスが範囲を超えています (%1)"_s.arg(Row));
    return TRow::New(FHeader, FRows[std::size_t(Row) + 1]);
}

std::unique_ptr<TCSVParser::TRowEnumerator> TCSVParser::TCSVData::GetEnumerator() const
{
    return std::make_unique<TRowEnumerator>(shared_from_this());
}

bool TCSVParser::TCSVData::IsHeaderContains(const TStringDynArray& ColumnNames) const
{
    return FHeader->Contains(ColumnNames);
}

bool TCSVParser::TCSVData::IsHeaderContains(std::initializer_list<QString> ColumnNames) const
{
    return FHeader->Contains(ColumnNames);
}

bool TCSVParser::TRowEnumerator::MoveNext()
{
    ++FIndex;
    return FIndex < FCSVData->GetRowCount();
}

std::shared_ptr<TCSVParser::ICSVData> TCSVParser::LoadFromFile(const QString& FileName, qint32 HeaderRow)
{
    if (HeaderRow < 0)
        throw EArgumentException(HeaderRowError);
    TCsv csv;
    csv.LoadFromFile(FileName, HeaderRow);
    return std::make_shared<TCSVData>(std::move(csv.FData), csv.FErrorMessage);
}

// ---------------------------------------------------------------------------------------------
// Column names

namespace {

// The caches are shared by the program; the lock lets any thread ask.
struct ColumnNameCaches
{
    std::mutex Lock;
    QHash<qint32, QString> Map;
    TStringDynArray All;
};

ColumnNameCaches& Caches()
{
    static ColumnNameCaches caches;
    return caches;
}

QString BuildColName(qint32 Index)
{
    QString name;
    for (;;) {
        name.prepend(QChar(u'A' + Index % 26));
        if (Index / 26 == 0)
            return name;
        Index = Index / 26 - 1;
    }
}

} // namespace

QString TCsvUtility::GetColName(qint32 Index)
{
    if (Index < 0 || Index >= MAX_COL_COUNT)
        return {};
    ColumnNameCaches& caches = Caches();
    const std::lock_guard lock(caches.Lock);
    const auto found = caches.Map.constFind(Index);
    if (found != caches.Map.cend())
        return found.value();
    const QString name = BuildColName(Index);
    caches.Map.insert(Index, name);
    return name;
}

// Letters are taken one by one rather than upper-cased first: upper-casing turns some letters into
// several (ß into SS) and others into A to Z (the dotless i), which name no column.
qint32 TCsvUtility::GetColIndex(const QString& ColName)
{
    if (ColName.isEmpty() || ColName.size() > 3)
        return -1;
    qint32 value = 0;
    for (const QChar c : ColName) {
        char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z')
            u = char16_t(u - (u'a' - u'A'));
        if (u < u'A' || u > u'Z')
            return -1;
        value = value * 26 + (u - u'A' + 1);
    }
    const qint32 index = value - 1;
    return index < MAX_COL_COUNT ? index : -1;
}

TStringDynArray TCsvUtility::GetColNames(qint32 Count, const QString& Prefix, const QString& Suffix)
{
    const qint32 count = std::clamp(Count, 0, MAX_COL_COUNT);
    TStringDynArray names;
    names.reserve(std::size_t(count));
    for (qint32 i = 0; i < count; ++i)
        names.push_back(Prefix + GetColName(i) + Suffix);
    return names;
}

void TCsvUtility::GetColNames(qint32 Count, QStringList& Names, const QString& Prefix, const QString& Suffix)
{
    for (const QString& name : GetColNames(Count, Prefix, Suffix))
        Names << name;
}

TStringDynArray TCsvUtility::GetAllColNames()
{
    ColumnNameCaches& caches = Caches();
    {
        const std::lock_guard lock(caches.Lock);
        if (!caches.All.empty())
            return caches.All;
    }
    TStringDynArray all = GetColNames(MAX_COL_COUNT, {}, {});
    const std::lock_guard lock(caches.Lock);
    caches.All = all;
    return all;
}

void TCsvUtility::ClearAllColNames()
{
    ColumnNameCaches& caches = Caches();
    const std::lock_guard lock(caches.Lock);
    caches.All.clear();
}

QString TCsvUtility::TColumnName::Get(qint32 Index)
{
    return GetColName(Index);
}

// ---------------------------------------------------------------------------------------------
// Sorting

int TSorter::Compare(const TStringDynArray& Left, const TStringDynArray& Right) const
{
    for (const TSortInfo& info : FInfos) {
        const qint32 c = info.Row;
        const bool left = c >= 0 && std::size_t(c) < Left.size();
        const bool right = c >= 0 && std::size_t(c) < Right.size();
        if (!left && !right)
            continue;
        if (!right)
            return -1;
        if (!left)
            return 1;
        const QString& a = Left[std::size_t(c)];
        const QString& b = Right[std::size_t(c)];
        if (a == b)
            continue;
        if (info.Order == 0)
            return QString::compare(a, b, Qt::CaseSensitive) < 0 ? -1 : 1;
        if (info.Order == 1)
            return QString::compare(b, a, Qt::CaseSensitive) < 0 ? -1 : 1;
    }
    return 0;
}

void TSorter::Sort(const TSortInfoDynArray& SortInfos, TStringDynArrayArray& Data, bool FirstLineIsTitle)
{
    if (Data.empty() || SortInfos.empty())
        return;
    const TSorter sorter(SortInfos);
    const auto first = Data.begin() + (FirstLineIsTitle ? 1 : 0);
    std::stable_sort(first, Data.end(), [&sorter](const TStringDynArray& a, const TStringDynArray& b) {
        return sorter.Compare(a, b) < 0;
    });
}

QString TSorter::SaveToString(const TSortInfoDynArray& SortInfos)
{
    QStringList items;
    for (const TSortInfo& info : SortInfos)
        items << QString::number(info.Row) << QString::number(info.Order);
    return items.join(u',');
}

TSortInfoDynArray TSorter::LoadFromString(const QString& Text)
{
    const QStringList items = TCsvUtility::SplitCommaText(Text);
    const auto number = [](const QString& s) {
        bool ok = false;
        const qint32 v = s.toInt(&ok, 10);
        return ok ? v : 0;
    };
    TSortInfoDynArray infos;
    for (qsizetype i = 0; i + 1 < items.size(); i += 2)
        infos.push_back(TSortInfo::Create(number(items[i]), number(items[i + 1])));
    return infos;
}
