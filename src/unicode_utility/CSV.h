#pragma once
// Tables of text as comma-separated values: rows to lines under four quotation modes, a file
// writer in a chosen code page, a lenient reader with a header-aware view, spreadsheet column
// names and a row sorter.
#include "UtilityCommon.h"

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

using TStringDynArrayArray = std::vector<TStringDynArray>;

struct TCsv;

struct TCsvUtility
{
    TCsvUtility() = delete;

    enum TCellQuotation { cqDefault, cqAll, cqBlank, cqNone };

    // One line without its row end. Every line break in a cell becomes Linefeed.
    static QString RowToText(const TStringDynArray& Cells, const QString& Linefeed,
                             TCellQuotation CellQuotation);
    // Every row under cqDefault, each followed by CR LF.
    static QString CsvToText(const TStringDynArrayArray& CSVData, const QString& Linefeed);
    // The first row is the header; it is left out when appending to a file with content.
    // Failures are not reported.
    static void SaveToFile(const QString& FileName, const TStringDynArrayArray& Cells,
                           const QString& ReturnCode, bool IsNew);
    // Cells quoted only where they hold a control character, a space, a quote or a comma; a single
    // empty cell gives "".
    static QString CommaText(const QStringList& Cells);
    // The items of a comma text, so that every list comes back from its CommaText: blanks
    // (U+0001 to U+0020) before an item are skipped; a quoted item runs to its closing quote,
    // doubled quotes standing for one; any other item to the next comma or blank; a comma at the
    // very end adds an empty item.
    static QStringList SplitCommaText(const QString& Text);
    static QString CommaTextAllQuote(const QStringList& Cells);
    static QString CommaTextBlankQuote(const QStringList& Cells);
    static QString CommaTextNonQuote(const QStringList& Cells);

    // The file's table; EInOutError when it cannot be read.
    static TCsv LoadFromFile(const QString& FileName);

    // Column names A .. XFD.
    static constexpr qint32 MAX_COL_COUNT = 16384;
    // Empty outside 0 .. MAX_COL_COUNT - 1.
    static QString GetColName(qint32 Index);
    // -1 for a text that names no column; the letters A to Z and a to z name them.
    static qint32 GetColIndex(const QString& ColName);
    static TStringDynArray GetColNames(qint32 Count, const QString& Prefix, const QString& Suffix);
    static void GetColNames(qint32 Count, QStringList& Names, const QString& Prefix, const QString& Suffix);
    static TStringDynArray GetAllColNames();
    static void ClearAllColNames();

    // Column names, from the cache GetColName keeps.
    class TColumnName
    {
    public:
        static QString Get(qint32 Index);
    };
};

// Writes rows to a file in a code page. Failures come back as false, never as exceptions.
class TCsvSaveFile
{
public:
    // CodePage 0 is the system ANSI code page.
    TCsvSaveFile(const QString& FileName, const QString& LinefeedCode, quint16 CodePage,
                 TCsvUtility::TCellQuotation CellQuotation);
    virtual ~TCsvSaveFile();
    TCsvSaveFile(const TCsvSaveFile&) = delete;
    TCsvSaveFile& operator=(const TCsvSaveFile&) = delete;

    // IsNew, or no file there: creates or empties it and writes the code page's preamble.
    // Otherwise appends to the existing file.
    bool Open(bool IsNew);
    // Frees the stream. Rows reach the system as they are written, so a failure shows in Write;
    // false here only when the system reports one on closing.
    bool Close();
    bool Write(const QStringList& Strings);
    bool Write(const TStringDynArray& Cells);
    // Stops at the first failed row; the rows before it stay in the file.
    bool Write(const TStringDynArrayArray& Rows, bool FirstLineIsRowName, bool WriteRowName);
    static bool WriteFirstLine(bool FileIsNew, bool FirstLineIsRowName, bool WriteRowName);
    // Copies the file to the same name with the extension ".bak".
    bool Backup();

    bool IsNewFile() const { return FIsNewFile; }
    TCsvUtility::TCellQuotation CellQuotation() const { return FCellQuotation; }
    void SetCellQuotation(TCsvUtility::TCellQuotation Value) { FCellQuotation = Value; }
    QString GetLinefeedCode() const { return FLinefeedCode; }
    void SetLinefeedCode(const QString& Value) { FLinefeedCode = Value; }

private:
    bool WriteText(const QString& Text);
    bool WriteBytes(const QByteArray& Bytes);
    void WritePreamble();

    QString FFileName;
    std::unique_ptr<QFile> FFileStream;
    QString FLinefeedCode;
    quint16 FCodePage;
    bool FIsNewFile = true;
    TCsvUtility::TCellQuotation FCellQuotation;
};

// A rectangular table read from CSV text. Malformed text never fails.
struct TCsv
{
    using TRowMap = std::pair<qint32, TStringDynArray>;
    using TRowMapDynArray = std::vector<TRowMap>;

    qint32 FRowSize = 0;
    qint32 FColSize = 0;
    TStringDynArrayArray FData;
    QString FErrorMessage;

    bool LoadFromFile(const QString& FileName) { return LoadFromFile(FileName, 0); }
    // The encoding is detected. False with FErrorMessage set when the file cannot be read.
    bool LoadFromFile(const QString& FileName, qint32 HeaderRow);
    // EArgumentException for a negative HeaderRow.
    bool LoadFromString(const QString& Text, qint32 HeaderRow);

    qint32 GetRowSize() const { return FRowSize; }
    qint32 GetColSize() const { return FColSize; }
    // Empty outside the table.
    QString GetCell(qint32 Row, qint32 Col) const;
    // EListError outside the table.
    TStringDynArray GetRow(qint32 ARow) const;
    const TStringDynArrayArray& GetCells() const { return FData; }
    TStringDynArrayArray GetRows(const std::vector<qint32>& RowIndex) const;
    TRowMapDynArray GetCellWithRow() const;
    TRowMapDynArray GetRowsWithRow() const { return GetCellWithRow(); }
    TRowMapDynArray GetColsWithRow() const { return GetCellWithRow(); }
    TRowMapDynArray GetRowsWithRow(const std::vector<qint32>& RowIndex) const;

    static TRowMapDynArray CreateRowMapDynArray(const std::vector<qint32>& Rows,
                                                const TStringDynArrayArray& Data);
    // Drops the first HeaderRow rows and pads every row to the longest.
    static TStringDynArrayArray ReadData(const QString& Text, qint32 HeaderRow);
    // EFOpenError naming the file when it cannot be read.
    static TStringDynArrayArray ReadFile(const QString& FileName);
};

// A CSV file as a header of column names and data rows looked up by name.
struct TCSVParser
{
    TCSVParser() = delete;

    class IHeader
    {
    public:
        virtual ~IHeader() = default;
        virtual bool Contains(const TStringDynArray& ColumnNames) const = 0;
        virtual bool Contains(std::initializer_list<QString> ColumnNames) const = 0;
        // EListError for a name that is no column.
        virtual qint32 GetCol(const QString& ColumnName) const = 0;
    };

    class THeader : public IHeader
    {
    public:
        // A repeated name keeps its first column.
        explicit THeader(const TStringDynArray& ColumnNames);
        // A repeated name raises EListError.
        THeader(std::initializer_list<QString> ColumnNames);
        bool Contains(const TStringDynArray& ColumnNames) const override;
        bool Contains(std::initializer_list<QString> ColumnNames) const override;
        qint32 GetCol(const QString& ColumnName) const override;

    private:
        QHash<QString, qint32> FCols;
    };

    struct TRow
    {
        std::shared_ptr<const IHeader> FHeader;
        TStringDynArray FCells;

        static TRow New(std::shared_ptr<const IHeader> Header, TStringDynArray Cells);
        // EListError outside the row.
        QString GetCell(qint32 Col) const;
        QString GetCell(const QString& ColName) const;
    };

    class TRowEnumerator;

    class ICSVData
    {
    public:
        virtual ~ICSVData() = default;
        virtual qint32 GetRowCount() const = 0;
        virtual TRow GetRow(qint32 Row) const = 0;
        virtual std::unique_ptr<TRowEnumerator> GetEnumerator() const = 0;
        virtual QString GetErrorMessage() const = 0;
        virtual bool GetIsOk() const = 0;
        virtual bool IsHeaderContains(const TStringDynArray& ColumnNames) const = 0;
        virtual bool IsHeaderContains(std::initializer_list<QString> ColumnNames) const = 0;
    };

    class TCSVData : public ICSVData, public std::enable_shared_from_this<TCSVData>
    {
    public:
        // Rows[0] is the header line.
        TCSVData(TStringDynArrayArray Rows, QString ErrorMessage);
        qint32 GetRowCount() const override;
        // Data row Row, 0-based; EListError outside.
        TRow GetRow(qint32 Row) const override;
        std::unique_ptr<TRowEnumerator> GetEnumerator() const override;
        QString GetErrorMessage() const override { return FErrorMessage; }
        bool GetIsOk() const override { return FErrorMessage.isEmpty(); }
        bool IsHeaderContains(const TStringDynArray& ColumnNames) const override;
        bool IsHeaderContains(std::initializer_list<QString> ColumnNames) const override;

    private:
        std::shared_ptr<const IHeader> FHeader;
        TStringDynArrayArray FRows;
        QString FErrorMessage;
    };

    class TRowEnumerator
    {
    public:
        explicit TRowEnumerator(std::shared_ptr<const ICSVData> CSVData) : FCSVData(std::move(CSVData)) {}
        bool MoveNext();
        TRow GetCurrent() const { return FCSVData->GetRow(FIndex); }

    private:
        std::shared_ptr<const ICSVData> FCSVData;
        qint32 FIndex = -1;
    };

    static std::shared_ptr<ICSVData> LoadFromFile(const QString& FileName)
    {
        return LoadFromFile(FileName, 0);
    }
    // A file that cannot be read gives data without rows whose IsOk is false.
    static std::shared_ptr<ICSVData> LoadFromFile(const QString& FileName, qint32 HeaderRow);
};

// One key of a row sort: the cell index and 0 ascending, 1 descending (others do nothing).
struct TSortInfo
{
    qint32 Row = 0;
    qint32 Order = 0;

    static TSortInfo Create(qint32 ARow, qint32 AOrder) { return {ARow, AOrder}; }
    friend bool operator==(const TSortInfo&, const TSortInfo&) = default;
};
using TSortInfoDynArray = std::vector<TSortInfo>;

class TSorter
{
public:
    explicit TSorter(TSortInfoDynArray Infos) : FInfos(std::move(Infos)) {}
    TSorter(const TSorter& Other) = default;

    // A row that has the compared cell sorts before one that has not, in either order.
    int Compare(const TStringDynArray& Left, const TStringDynArray& Right) const;
    static void Sort(const TSortInfoDynArray& SortInfos, TStringDynArrayArray& Data, bool FirstLineIsTitle);
    // "row,order,row,order..."
    static QString SaveToString(const TSortInfoDynArray& SortInfos);
    static TSortInfoDynArray LoadFromString(const QString& Text);

private:
    TSortInfoDynArray FInfos;
};

struct TStringDynArrayUtility
{
    static bool Equals(const TStringDynArray& Left, const TStringDynArray& Right) { return Left == Right; }
};

struct TStringDynArrayArrayUtility
{
    static bool Equals(const TStringDynArrayArray& Left, const TStringDynArrayArray& Right)
    {
        return Left == Right;
    }
};

struct TSortInfoDynArrayUtility
{
    static bool Equals(const TSortInfoDynArray& Left, const TSortInfoDynArray& Right)
    {
        return Left == Right;
    }
};
