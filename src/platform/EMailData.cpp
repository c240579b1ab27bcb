#include "EMailData.h"

#include "CSV.h"
#include "Exceptions.h"
#include "UtilityCommon.h"

#include <QHash>
#include <algorithm>

namespace EMail {

namespace {

const QString LineBreak = QStringLiteral("\r\n");

// Lines split at CR LF, a lone CR and a lone LF; a final line break adds no empty line.
QStringList textLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

// Every line followed by CR LF.
QString joinLines(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + LineBreak;
    return text;
}

bool holdsLineBreak(const QString& text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

// Values that go into a header line of the mail as they are: a line break would start another.
const QString& oneLine(const QString& value, const char16_t* message)
{
    if (holdsLineBreak(value))
        throw EArgumentException(QString::fromUtf16(message));
    return value;
}

const QString& oneLineAddress(const QString& address)
{
    return oneLine(address, u"メールアドレスに改行を含めることはできません。");
}

const QString& oneLineHeader(const QString& text)
{
    return oneLine(text, u"ヘッダーに改行を含めることはできません。");
}

// The comma text of lines as a settings value. The settings file drops blanks and NULs around a
// value, and comma text leaves a NUL unquoted: a first or last item that begins or ends with one
// goes into quotes, which reads back the same.
QString settingsCommaText(const QStringList& lines)
{
    const QChar nul(0);
    QString text = TCsvUtility::CommaText(lines);
    if (text.startsWith(nul))
        text = TCsvUtility::CommaTextAllQuote({lines.first()}) + text.mid(lines.first().size());
    if (text.endsWith(nul))
        text = text.left(text.size() - lines.last().size()) + TCsvUtility::CommaTextAllQuote({lines.last()});
    return text;
}

// The name of a "name=value" line; empty when it has no equals sign.
QString nameOf(const QString& line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.left(eq);
}

qsizetype indexOfName(const QStringList& lines, const QString& name)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype eq = lines[i].indexOf(u'=');
        if (eq >= 0 && QStringView(lines[i]).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// A hash of a header name that names equal ignoring case, as QString::compare sees them, share:
// each code unit folded on its own, a surrogate counting only by its place.
std::size_t foldedHash(QStringView name)
{
    std::size_t hash = std::size_t(name.size());
    for (const QChar c : name)
        hash = hash * 1000003u + (c.isSurrogate() ? 0xD800u : QChar::toCaseFolded(c.unicode()));
    return hash;
}

// The names of "name=value" lines, letter case ignored, in the order they first come, each with
// the last spelling, the value of its first line and how many lines name it.
class TNameValues
{
public:
    struct TName
    {
        QString Spelling;
        QString Value;
        qsizetype Lines = 0;
        bool Set = false; // the value went into a line that was there
    };

    explicit TNameValues(const QStringList& lines)
    {
        for (const QString& line : lines) {
            const QString name = nameOf(line);
            if (name.isEmpty())
                continue;
            TName* known = Find(name);
            if (!known) {
                FByHash[foldedHash(name)].push_back(FNames.size());
                known = &FNames.emplace_back(TName{{}, line.mid(name.size() + 1)});
            }
            known->Spelling = name;
            ++known->Lines;
        }
    }

    TName* Find(QStringView name)
    {
        const auto found = FByHash.constFind(foldedHash(name));
        if (found == FByHash.cend())
            return nullptr;
        for (const std::size_t i : *found) {
            if (FNames[i].Spelling.compare(name, Qt::CaseInsensitive) == 0)
                return &FNames[i];
        }
        return nullptr;
    }

    std::vector<TName>& Names() { return FNames; }

private:
    std::vector<TName> FNames;
    QHash<std::size_t, std::vector<std::size_t>> FByHash;
};

// Sets each stored line's name to the value of the first stored line of that name, one after the
// other, over the lines there (setValue of each), in one pass: the first line there of a name
// takes the last spelling and the value; an empty value removes as many lines of that name as
// are stored; names not there are appended in the order they are stored.
void setValues(QStringList& lines, const QStringList& stored)
{
    TNameValues names(stored);
    QStringList merged;
    merged.reserve(lines.size() + qsizetype(names.Names().size()));
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        TNameValues::TName* name = eq < 0 ? nullptr : names.Find(QStringView(line).left(eq));
        if (!name || (name->Value.isEmpty() ? name->Lines == 0 : name->Set)) {
            merged << line;
        } else if (name->Value.isEmpty()) {
            --name->Lines;
        } else {
            name->Set = true;
            merged << name->Spelling + u'=' + name->Value;
        }
    }
    for (const TNameValues::TName& name : names.Names()) {
        if (!name.Value.isEmpty() && !name.Set)
            merged << name.Spelling + u'=' + name.Value;
    }
    lines = std::move(merged);
}

// Replaces the first line of that name, or appends one; an empty value removes the line.
void setValue(QStringList& lines, const QString& name, const QString& value)
{
    const qsizetype i = indexOfName(lines, name);
    if (value.isEmpty()) {
        if (i >= 0)
            lines.removeAt(i);
        return;
    }
    const QString line = name + u'=' + value;
    if (i >= 0)
        lines[i] = line;
    else
        lines.append(line);
}

template <class T> std::vector<std::shared_ptr<T>> withoutNull(const std::vector<std::shared_ptr<T>>& source)
{
    std::vector<std::shared_ptr<T>> result;
    std::copy_if(source.begin(), source.end(), std::back_inserter(result),
                 [](const auto& p) { return bool(p); });
    return result;
}

template <class T> std::vector<std::shared_ptr<T>> cloneAll(const std::vector<std::shared_ptr<T>>& source)
{
    std::vector<std::shared_ptr<T>> result;
    result.reserve(source.size());
    for (const auto& item : source)
        result.push_back(item ? item->Clone() : nullptr);
    return result;
}

template <class T>
bool equalArrays(const std::vector<std::shared_ptr<T>>& left, const std::vector<std::shared_ptr<T>>& right)
{
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](const auto& a, const auto& b) { return a && b ? a->Equal(*b) : !a && !b; });
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

// The first unequal field decides; fields compare by UTF-16 unit.
int compareFields(std::initializer_list<std::pair<QString, QString>> fields)
{
    for (const auto& [left, right] : fields) {
        if (const int c = QString::compare(left, right, Qt::CaseSensitive); c != 0)
            return sign(c);
    }
    return 0;
}

template <class T, class CompareEntries>
int compareArrays(const std::vector<std::shared_ptr<T>>& left, const std::vector<std::shared_ptr<T>>& right,
                  CompareEntries compareEntries)
{
    if (left.size() != right.size())
        return left.size() < right.size() ? -1 : 1;
    for (std::size_t i = 0; i < left.size(); ++i) {
        const auto& a = left[i];
        const auto& b = right[i];
        if (!a || !b) {
            if (a || b)
                return a ? 1 : -1; // no entry before an entry
            continue;
        }
        if (a->Equal(*b))
            continue;
        return compareEntries(*a, *b);
    }
    return 0;
}

// Keys and values of a section in the order they are written.
using TEntries = std::vector<std::pair<QString, QString>>;

void addPairs(TEntries& entries, const QString& prefix, const TMailAddressPairDynArray& pairs)
{
    entries.emplace_back(prefix + QStringLiteral("Count"), QString::number(pairs.size()));
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        entries.emplace_back(prefix + QStringLiteral("Name") + QString::number(i), pairs[i]->GetName());
        entries.emplace_back(prefix + QStringLiteral("Address") + QString::number(i), pairs[i]->GetAddress());
    }
}

// The keys of one settings section, looked up without regard to case as ReadString does them,
// after one look through the file: looked up one by one, each would be searched for through the
// whole file, and a section of many entries would take the square of its size.
class TSectionKeys
{
public:
    TSectionKeys(const TMemIniFile& ini, const QString& section) : FKeys(ini.ReadSectionValues(section)) {}

    bool Has(const QString& key) { return FKeys.Find(key) != nullptr; }

    QString Read(const QString& key)
    {
        const TNameValues::TName* found = FKeys.Find(key);
        return found ? found->Value : QString();
    }

    // As ReadInteger with the default 0.
    qint32 ReadInteger(const QString& key)
    {
        bool ok = false;
        const qint32 value = Read(key).toInt(&ok, 10);
        return ok ? value : 0;
    }

    // The numbers i below the count key's value for which the section holds the key prefix + i,
    // ascending. The other numbers name keys that are not there and read as empty, so going
    // through these alone gives what going through every number below the count gives, also for
    // a count near the largest number, with entries anywhere below it.
    std::vector<qint32> EntryNumbers(const QString& countKey, const QString& prefix)
    {
        const qint32 count = ReadInteger(countKey);
        std::vector<qint32> numbers;
        for (const TNameValues::TName& key : FKeys.Names()) {
            if (!key.Spelling.startsWith(prefix, Qt::CaseInsensitive))
                continue;
            const QString digits = key.Spelling.mid(prefix.size());
            bool ok = false;
            const qint32 i = digits.toInt(&ok, 10);
            // Only the number as it is written when the key is looked up: "3", not "03" or "+3".
            if (ok && i >= 0 && i < count && digits == QString::number(i))
                numbers.push_back(i);
        }
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }

    TMailAddressPairDynArray ReadPairs(const QString& prefix)
    {
        TMailAddressPairDynArray pairs;
        const QString addressKey = prefix + QStringLiteral("Address");
        for (const qint32 i : EntryNumbers(prefix + QStringLiteral("Count"), addressKey)) {
            const QString address = Read(addressKey + QString::number(i));
            if (address.isEmpty())
                continue;
            pairs.push_back(
                CreateMailAddressPair(Read(prefix + QStringLiteral("Name") + QString::number(i)), address));
        }
        return pairs;
    }

private:
    TNameValues FKeys;
};

void fillList(TIdEMailAddressList& list, const TMailAddressPairDynArray& pairs)
{
    list.Clear();
    for (const auto& pair : pairs)
        list.Add(pair->GetName(), pair->GetAddress());
}

QString trimRightBlanks(const QString& s)
{
    qsizetype end = s.size();
    while (end > 0 && s[end - 1].unicode() <= 0x20)
        --end;
    return s.left(end);
}

} // namespace

TMailAddressPair::TMailAddressPair(QString Name, QString Address)
    : FName(std::move(Name)), FAddress(oneLineAddress(Address))
{
}

void TMailAddressPair::SetAddress(const QString& Value)
{
    FAddress = oneLineAddress(Value);
}

QString TMailAddressPair::GetText() const
{
    return TIdEMailAddressItem(FName, FAddress).GetText();
}

void TMailAddressPair::SetText(const QString& Value)
{
    const TIdEMailAddressItem item(Value);
    FAddress = oneLineAddress(item.Address);
    FName = item.Name;
}

std::shared_ptr<IMailAddressPair> TMailAddressPair::Clone() const
{
    return std::make_shared<TMailAddressPair>(FName, FAddress);
}

bool TMailAddressPair::Equal(const IMailAddressPair& Other) const
{
    return FName == Other.GetName() && FAddress == Other.GetAddress();
}

std::shared_ptr<IMailDataAttached> TMailDataAttached::Clone() const
{
    return std::make_shared<TMailDataAttached>(FPath, FName, FContentType);
}

bool TMailDataAttached::Equal(const IMailDataAttached& Other) const
{
    return FPath == Other.GetPath() && FName == Other.GetName() && FContentType == Other.GetContentType();
}

TMailData::TMailData() : FFrom(CreateMailAddressPair(QString(), QString())) {}

void TMailData::SetFrom(const std::shared_ptr<IMailAddressPair>& Value)
{
    FFrom = Value ? Value : CreateMailAddressPair(QString(), QString());
}

void TMailData::SetTo(const TMailAddressPairDynArray& Value)
{
    FTo = withoutNull(Value);
}

void TMailData::SetCc(const TMailAddressPairDynArray& Value)
{
    FCc = withoutNull(Value);
}

void TMailData::SetBcc(const TMailAddressPairDynArray& Value)
{
    FBcc = withoutNull(Value);
}

void TMailData::SetAttached(const TMailDataAttachedDynArray& Value)
{
    FAttached = withoutNull(Value);
}

QString TMailData::GetRecipientsText() const
{
    return MailData::ToText(FTo);
}

void TMailData::SetRecipientsText(const QString& Value)
{
    FTo = MailData::ToMailAddressList(Value);
}

void TMailData::SetCcText(const QString& Value)
{
    FCc = MailData::ToMailAddressList(Value);
}

QString TMailData::GetCcText() const
{
    return MailData::ToText(FCc);
}

QString TMailData::GetBccText() const
{
    return MailData::ToText(FBcc);
}

void TMailData::SetBccText(const QString& Value)
{
    FBcc = MailData::ToMailAddressList(Value);
}

void TMailData::AddRecipients(const QString& Name, const QString& Address)
{
    FTo.push_back(CreateMailAddressPair(Name, Address));
}

void TMailData::AddRecipients(const QString& Text)
{
    FTo.push_back(CreateMailAddressPair(Text));
}

void TMailData::AddCc(const QString& Name, const QString& Address)
{
    FCc.push_back(CreateMailAddressPair(Name, Address));
}

void TMailData::AddCc(const QString& Text)
{
    FCc.push_back(CreateMailAddressPair(Text));
}

void TMailData::AddBcc(const QString& Name, const QString& Address)
{
    FBcc.push_back(CreateMailAddressPair(Name, Address));
}

void TMailData::AddBcc(const QString& Text)
{
    FBcc.push_back(CreateMailAddressPair(Text));
}

void TMailData::AddAttached(const std::shared_ptr<IMailDataAttached>& Attached)
{
    if (Attached)
        FAttached.push_back(Attached);
}

void TMailData::SetHeader(const QStringList& Value)
{
    for (const QString& line : Value)
        oneLineHeader(line);
    FHeader = Value;
}

void TMailData::SetMessageId(const QString& Value)
{
    FMessageId = oneLine(Value, u"Message-Idに改行を含めることはできません。");
}

void TMailData::AddHeader(const QString& Header, const QString& Data)
{
    setValue(FHeader, oneLineHeader(Header), oneLineHeader(Data));
}

void TMailData::SaveToIni(TMemIniFile& IniFile, const QString& Section) const
{
    TEntries entries{{QStringLiteral("FromName"), FFrom->GetName()},
                     {QStringLiteral("FromAddress"), FFrom->GetAddress()}};
    addPairs(entries, QStringLiteral("To"), FTo);
    addPairs(entries, QStringLiteral("Cc"), FCc);
    addPairs(entries, QStringLiteral("Bcc"), FBcc);
    entries.emplace_back(QStringLiteral("AttachedCount"), QString::number(FAttached.size()));
    for (std::size_t i = 0; i < FAttached.size(); ++i) {
        const QString n = QString::number(i);
        entries.emplace_back(QStringLiteral("AttachedPath") + n, FAttached[i]->GetPath());
        entries.emplace_back(QStringLiteral("AttachedName") + n, FAttached[i]->GetName());
        entries.emplace_back(QStringLiteral("AttachedContentType") + n, FAttached[i]->GetContentType());
    }
    entries.emplace_back(QStringLiteral("Subject"), settingsCommaText(textLines(FSubject)));
    entries.emplace_back(QStringLiteral("Body"), settingsCommaText(textLines(FBody)));
    entries.emplace_back(QStringLiteral("Header"), settingsCommaText(FHeader));
    entries.emplace_back(QStringLiteral("MessageID"), FMessageId);
    // All or nothing: a value refused halfway would leave the section half old, half new.
    TMemIniFile::RequireOneLine(Section);
    for (const auto& [key, value] : entries)
        TMemIniFile::RequireOneLine(value);
    for (const auto& [key, value] : entries)
        IniFile.WriteString(Section, key, value);
}

void TMailData::LoadFromIni(const TMemIniFile& IniFile, const QString& Section)
{
    TSectionKeys keys(IniFile, Section);
    const auto read = [&](const QString& key) {
        return keys.Read(key);
    };
    FFrom = CreateMailAddressPair(read(QStringLiteral("FromName")), read(QStringLiteral("FromAddress")));

    if (keys.Has(QStringLiteral("ToCount")))
        FTo = keys.ReadPairs(QStringLiteral("To"));
    else // one To entry, its keys without a number
        FTo = {CreateMailAddressPair(read(QStringLiteral("ToName")), read(QStringLiteral("ToAddress")))};
    FCc = keys.ReadPairs(QStringLiteral("Cc"));
    FBcc = keys.ReadPairs(QStringLiteral("Bcc"));

    FAttached.clear();
    for (const qint32 i :
         keys.EntryNumbers(QStringLiteral("AttachedCount"), QStringLiteral("AttachedPath"))) {
        const QString n = QString::number(i);
        const QString path = read(QStringLiteral("AttachedPath") + n);
        if (path.isEmpty())
            continue;
        FAttached.push_back(CreateMailDataAttached(path, read(QStringLiteral("AttachedName") + n),
                                                   read(QStringLiteral("AttachedContentType") + n)));
    }

    FSubject = trimRightBlanks(joinLines(TCsvUtility::SplitCommaText(read(QStringLiteral("Subject")))));
    FBody = joinLines(TCsvUtility::SplitCommaText(read(QStringLiteral("Body"))));
    setValues(FHeader, TCsvUtility::SplitCommaText(read(QStringLiteral("Header"))));
    FMessageId = read(QStringLiteral("MessageID"));
}

void TMailData::SetMessage(TIdMessage& IdMessage, bool RequireAttachedFile) const
{
    IdMessage.From = TIdEMailAddressItem(FFrom->GetName(), FFrom->GetAddress());
    fillList(IdMessage.Recipients, FTo);
    fillList(IdMessage.CCList, FCc);
    fillList(IdMessage.BccList, FBcc);
    if (RequireAttachedFile) {
        for (const auto& attached : FAttached)
            IdMessage.MessageParts.push_back(TIdMessagePart::AttachmentFile(attached->GetPath()));
    }
    IdMessage.Subject = FSubject;
    IdMessage.Body = textLines(FBody);
    IdMessage.Headers.clear();
    setValues(IdMessage.Headers, FHeader);
    if (!FMessageId.isEmpty())
        setValue(IdMessage.ExtraHeaders, QStringLiteral("Message-Id"), FMessageId);
}

bool TMailData::Check()
{
    FErrorMessage.clear();
    if (FFrom->GetAddress().isEmpty())
        FErrorMessage = QStringLiteral("差出人のメールアドレスが設定されていません。");
    if (FTo.empty()) {
        if (!FErrorMessage.isEmpty())
            FErrorMessage += u'\n';
        FErrorMessage += QStringLiteral("宛先のメールアドレスが設定されていません。");
    }
    return FErrorMessage.isEmpty();
}

std::shared_ptr<IMailData> TMailData::Clone() const
{
    auto clone = std::make_shared<TMailData>();
    clone->FFrom = FFrom->Clone();
    clone->FTo = cloneAll(FTo);
    clone->FCc = cloneAll(FCc);
    clone->FBcc = cloneAll(FBcc);
    clone->FAttached = cloneAll(FAttached);
    clone->FHeader = FHeader;
    clone->FSubject = FSubject;
    clone->FBody = FBody;
    clone->FErrorMessage = FErrorMessage;
    clone->FMessageId = FMessageId;
    return clone;
}

bool TMailData::Equal(const IMailData& Left, const IMailData& Right)
{
    return Left.GetFrom()->Equal(*Right.GetFrom()) && EMail::Equal(Left.GetTo(), Right.GetTo()) &&
           Left.GetSubject() == Right.GetSubject() && Left.GetBody() == Right.GetBody() &&
           EMail::Equal(Left.GetCc(), Right.GetCc()) && EMail::Equal(Left.GetBcc(), Right.GetBcc()) &&
           EMail::Equal(Left.GetAttached(), Right.GetAttached()) &&
           joinLines(Left.GetHeader()) == joinLines(Right.GetHeader()) &&
           Left.GetMessageId() == Right.GetMessageId();
}

std::shared_ptr<IMailAddressPair> CreateMailAddressPair(const QString& Text)
{
    return std::make_shared<TMailAddressPair>(Text);
}

std::shared_ptr<IMailAddressPair> CreateMailAddressPair(const QString& Name, const QString& Address)
{
    return std::make_shared<TMailAddressPair>(Name, Address);
}

std::shared_ptr<IMailDataAttached> CreateMailDataAttached(const QString& Path, const QString& Name,
                                                          const QString& ContentType)
{
    return std::make_shared<TMailDataAttached>(Path, Name, ContentType);
}

std::shared_ptr<IMailData> CreateMailData()
{
    return std::make_shared<TMailData>();
}

bool Equal(const TMailAddressPairDynArray& Left, const TMailAddressPairDynArray& Right)
{
    return equalArrays(Left, Right);
}

bool Equal(const TMailDataAttachedDynArray& Left, const TMailDataAttachedDynArray& Right)
{
    return equalArrays(Left, Right);
}

QString MailAddressPair::ToCommaText(const TMailAddressPairDynArray& Address)
{
    return MailData::ToText(Address);
}

QString MailAddressPair::ToCommaText(const TMailAddressPairDynArray& Address, const QString& Sep)
{
    if (Sep == QStringLiteral(","))
        return ToCommaText(Address);
    TStringDynArray texts;
    for (const auto& pair : withoutNull(Address))
        texts.push_back(pair->GetText());
    return Utility::Common::TStringUtils::Join(texts, Sep);
}

TMailAddressPairDynArray MailAddressPairDynArray::Clone(const TMailAddressPairDynArray& Source)
{
    return cloneAll(Source);
}

TMailDataAttachedDynArray MailDataAttachedDynArray::Clone(const TMailDataAttachedDynArray& Source)
{
    return cloneAll(Source);
}

QString MailDataAttached::GetFileContentType(const QString& FileName)
{
    static const QHash<QString, QString> types = [] {
        const std::pair<const char*, const char*> table[] = {
            {".txt", "text/plain"},
            {".csv", "text/csv"},
            {".xml", "text/xml"},
            {".htm", "text/html"},
            {".html", "text/html"},
            {".gif", "image/gif"},
            {".jpg", "image/jpeg"},
            {".jpeg", "image/jpeg"},
            {".png", "image/png"},
            {".tif", "image/tiff"},
            {".tiff", "image/tiff"},
            {".bmp", "image/x-bmp"},
            {".ps", "application/postscript"},
            {".eps", "application/postscript"},
            {".epsf", "application/postscript"},
            {".ai", "application/postscript"},
            {".zip", "application/zip"},
            {".lzh", "application/x-lzh"},
            {".tar", "application/x-tar"},
            {".gzip", "application/x-tar"},
            {".cpt", "application/mac-compactpro"},
            {".doc", "application/msword"},
            {".xls", "application/vnd.ms-excel"},
            {".ppt", "application/vnd.ms-powerpoint"},
            {".rtf", "application/rtf"},
            {".pdf", "application/pdf"},
            {".css", "application/css"},
            {".au", "audio/basic"},
            {".rpm", "audio/x-pn-realaudio-plugin"},
            {".swa", "application/x-director"},
            {".mp3", "audio/mpeg"},
            {".mp4", "audio/mp4"},
            {".wav", "audio/x-wav"},
            {".midi", "audio/midi"},
            {".avi", "video/x-msvideo"},
            {".mpeg", "video/mpeg"},
            {".mpg", "video/mpeg"},
            {".wmv", "video/x-ms-wmv"},
            {".flash", "application/x-shockwave-flash"},
            {".mmf", "application/x-smaf"},
            {".smaf", "application/x-smaf"},
            {".hdml", "text/x-hdml"},
            {".3gpp2", "video/3gpp2"},
            {".3g2", "video/3gpp2"},
            {".amc", "video/3gpp2"},
            {".kjx", "application/x-kjx"},
            {".3gpp", "video/3gpp"},
            {".3gp", "video/3gpp"},
            {".amr", "video/3gpp"},
            {".asf", "video/3gpp"},
            {".jam", "application/x-jam"},
            {".jar", "application/java-archive"},
            {".jad", "text/vnd.sun.j2me.app-descriptor"},
        };
        QHash<QString, QString> hash;
        for (const auto& [extension, type] : table)
            hash.insert(QString::fromLatin1(extension), QString::fromLatin1(type));
        return hash;
    }();
    const qsizetype dot = FileName.lastIndexOf(u'.');
    QString extension = dot < 0 ? QString() : FileName.mid(dot);
    for (QChar& c : extension) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return types.value(extension, QStringLiteral("application/octet-stream"));
}

TMailAddressPairDynArray MailData::ToMailAddressList(const QString& Text)
{
    TIdEMailAddressList list;
    list.SetEMailAddresses(Text);
    TMailAddressPairDynArray pairs;
    for (const TIdEMailAddressItem& item : list)
        pairs.push_back(CreateMailAddressPair(item.Name, item.Address));
    return pairs;
}

QString MailData::ToText(const TMailAddressPairDynArray& AddressList)
{
    TIdEMailAddressList list;
    fillList(list, withoutNull(AddressList));
    return list.GetEMailAddresses();
}

int TMailAddressPairDynArrayComparer::Compare(const TMailAddressPairDynArray& Left,
                                              const TMailAddressPairDynArray& Right) const
{
    return compareArrays(Left, Right, [](const IMailAddressPair& a, const IMailAddressPair& b) {
        return compareFields({{a.GetName(), b.GetName()}, {a.GetAddress(), b.GetAddress()}});
    });
}

int TMailDataAttachedDynArrayComparer::Compare(const TMailDataAttachedDynArray& Left,
                                               const TMailDataAttachedDynArray& Right) const
{
    return compareArrays(Left, Right, [](const IMailDataAttached& a, const IMailDataAttached& b) {
        return compareFields({{a.GetPath(), b.GetPath()},
                              {a.GetName(), b.GetName()},
                              {a.GetContentType(), b.GetContentType()}});
    });
}

} // namespace EMail
