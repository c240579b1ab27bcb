#include "EMailData.h"
#include "EMail.h"
#include "Exceptions.h"
#include "IdMessage.h"
#include "IniFile.h"
#include "StringUtilityMail.h"
#include "TestEnv.h"
#include "Watchdog.h"

#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>

using namespace EMail;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString Section = QStringLiteral("Mail");
const QString NoSender = QStringLiteral("差出人のメールアドレスが設定されていません。");
const QString NoRecipient = QStringLiteral("宛先のメールアドレスが設定されていません。");

// A message with something in every field.
std::shared_ptr<IMailData> fullMessage()
{
    auto mail = CreateMailData();
    mail->SetFrom(CreateMailAddressPair(QStringLiteral("楽天 ショップ"), QStringLiteral("shop@example.jp")));
    mail->AddRecipients(QStringLiteral("山田 太郎"), QStringLiteral("taro@example.jp"));
    mail->AddRecipients(QStringLiteral("\"Yamada, Hanako\" <hanako@example.jp>"));
    mail->AddCc(QString(), QStringLiteral("cc@example.jp"));
    mail->AddBcc(QStringLiteral("Audit"), QStringLiteral("audit@example.jp"));
    mail->AddAttached(CreateMailDataAttached(QStringLiteral("/tmp/注文書.pdf"), QStringLiteral("注文書.pdf"),
                                             QStringLiteral("application/pdf")));
    mail->AddAttached(CreateMailDataAttached(QStringLiteral("/tmp/a b.txt")));
    mail->AddHeader(QStringLiteral("X-Mailer"), QStringLiteral("Ravelstone 1.0"));
    mail->AddHeader(QStringLiteral("Reply-To"), QStringLiteral("info@example.jp"));
    mail->SetSubject(QStringLiteral("ご注文, ありがとう \"ございます\""));
    mail->SetBody(QStringLiteral("一行目\r\n\r\n  三行目, \"引用\"\r\n"));
    mail->SetMessageId(QStringLiteral("<20150208070000000.0001.dGFybw==@example.jp>"));
    return mail;
}

class EMailDataTest : public TempHomeTest
{
protected:
    QString IniPath() const { return TempPath(QStringLiteral("mail.ini")); }

    // Writes the section text as a settings file of its own and reads a message from it.
    std::shared_ptr<IMailData> LoadSection(const QString& lines)
    {
        QFile file(IniPath());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("[Mail]\r\n" + lines).toUtf8().prepend("\xEF\xBB\xBF"));
        file.close();
        auto mail = CreateMailData();
        mail->LoadFromIni(TMemIniFile(IniPath()), Section);
        return mail;
    }
};

} // namespace

TEST(MailData, EveryValidityMessageInItsCase)
{
    auto mail = CreateMailData();
    EXPECT_FALSE(mail->Check());
    EXPECT_EQ(mail->GetErrorMessage(), NoSender + u'\n' + NoRecipient);

    mail->SetFrom(CreateMailAddressPair(QString(), QStringLiteral("shop@example.jp")));
    EXPECT_FALSE(mail->Check());
    EXPECT_EQ(mail->GetErrorMessage(), NoRecipient);

    // To entries are counted, not inspected.
    mail->AddRecipients(QString(), QString());
    EXPECT_TRUE(mail->Check());
    EXPECT_EQ(mail->GetErrorMessage(), QString());

    mail->SetFrom(nullptr); // no sender object at all reads as an empty sender
    EXPECT_FALSE(mail->Check());
    EXPECT_EQ(mail->GetErrorMessage(), NoSender);
}

TEST_F(EMailDataTest, StoredInASettingsFileAndReadBackComparesEqual)
{
    const auto mail = fullMessage();
    {
        TMemIniFile ini(IniPath());
        ini.WriteString(QStringLiteral("Other"), QStringLiteral("Keep"), QStringLiteral("1"));
        mail->SaveToIni(ini, Section);
        ini.UpdateFile();
    }
    const TMemIniFile ini(IniPath());
    EXPECT_EQ(ini.ReadString(QStringLiteral("Other"), QStringLiteral("Keep"), {}), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadSection(Section), QStringList({"FromName",
                                                     "FromAddress",
                                                     "ToCount",
                                                     "ToName0",
                                                     "ToAddress0",
                                                     "ToName1",
                                                     "ToAddress1",
                                                     "CcCount",
                                                     "CcName0",
                                                     "CcAddress0",
                                                     "BccCount",
                                                     "BccName0",
                                                     "BccAddress0",
                                                     "AttachedCount",
                                                     "AttachedPath0",
                                                     "AttachedName0",
                                                     "AttachedContentType0",
                                                     "AttachedPath1",
                                                     "AttachedName1",
                                                     "AttachedContentType1",
                                                     "Subject",
                                                     "Body",
                                                     "Header",
                                                     "MessageID"}));
    EXPECT_EQ(ini.ReadString(Section, QStringLiteral("Subject"), {}),
              QStringLiteral("\"ご注文, ありがとう \"\"ございます\"\"\""));
    EXPECT_EQ(ini.ReadString(Section, QStringLiteral("Body"), {}),
              QStringLiteral("一行目,,\"  三行目, \"\"引用\"\"\""));
    EXPECT_EQ(ini.ReadString(Section, QStringLiteral("Header"), {}),
              QStringLiteral("\"X-Mailer=Ravelstone 1.0\",Reply-To=info@example.jp"));

    auto back = CreateMailData();
    back->LoadFromIni(ini, Section);
    EXPECT_TRUE(back->Equal(*mail));
    EXPECT_TRUE(TMailData::Equal(*mail, *back));
    EXPECT_EQ(back->GetRecipientsText(), mail->GetRecipientsText());

    // Saving a shorter message over it leaves the old entries' keys, but the counts rule.
    auto shorter = mail->Clone();
    shorter->SetTo({shorter->GetTo()[0]});
    shorter->SetAttached({});
    TMemIniFile again(IniPath());
    shorter->SaveToIni(again, Section);
    EXPECT_EQ(again.ReadString(Section, QStringLiteral("ToAddress1"), {}),
              QStringLiteral("hanako@example.jp"));
    back->LoadFromIni(again, Section);
    EXPECT_TRUE(back->Equal(*shorter));
    EXPECT_TRUE(back->NotEqual(*mail));
}

TEST_F(EMailDataTest, PartialAndDamagedSectionsGiveTheDefaults)
{
    // One To entry without a number when there is no count.
    auto mail = LoadSection(QStringLiteral("ToName=Taro\r\nToAddress=taro@example.jp\r\n"));
    ASSERT_EQ(mail->GetTo().size(), 1u);
    EXPECT_EQ(mail->GetTo()[0]->GetText(), QStringLiteral("Taro <taro@example.jp>"));
    EXPECT_EQ(mail->GetFrom()->GetAddress(), QString());
    EXPECT_TRUE(mail->GetCc().empty());

    mail = LoadSection(QString());
    ASSERT_EQ(mail->GetTo().size(), 1u);
    EXPECT_EQ(mail->GetTo()[0]->GetAddress(), QString());
    EXPECT_EQ(mail->GetSubject(), QString());
    EXPECT_EQ(mail->GetBody(), QString());

    // Entries without an address or path are skipped; counts that are no numbers read as 0; a
    // count far beyond the keys there does not walk through them all.
    mail = LoadSection(
        QStringLiteral("tocount=3\r\nToAddress0=a@x.jp\r\nToName1=No address\r\n"
                       "ToAddress2=c@x.jp\r\nCcCount=two\r\nCcAddress0=cc@x.jp\r\n"
                       "BccCount=2147483647\r\nBccAddress0=bcc@x.jp\r\n"
                       "AttachedCount=2\r\nAttachedName0=lost.txt\r\nAttachedPath1=/tmp/b.txt\r\n"));
    ASSERT_EQ(mail->GetTo().size(), 2u);
    EXPECT_EQ(mail->GetTo()[1]->GetAddress(), QStringLiteral("c@x.jp"));
    EXPECT_TRUE(mail->GetCc().empty());
    ASSERT_EQ(mail->GetBcc().size(), 1u);
    ASSERT_EQ(mail->GetAttached().size(), 1u);
    EXPECT_EQ(mail->GetAttached()[0]->GetPath(), QStringLiteral("/tmp/b.txt"));
    EXPECT_EQ(mail->GetAttached()[0]->GetName(), QString());

    // The subject loses its trailing blanks and line breaks; the body ends with CR LF.
    mail = LoadSection(QStringLiteral("Subject=\"件名  \",\"\"\r\nBody=a,b\r\n"));
    EXPECT_EQ(mail->GetSubject(), QStringLiteral("件名"));
    EXPECT_EQ(mail->GetBody(), QStringLiteral("a\r\nb\r\n"));
}

// A numbered entry counts wherever it stands below its count, however few keys the section has,
// and a count near the largest number is read in bounded time.
TEST_F(EMailDataTest, NumberedEntriesAreFoundAnywhereBelowTheirCount)
{
    const TWatchdog watchdog(std::chrono::seconds(20), "reading a section with huge counts");
    const auto mail = LoadSection(
        u"ToCount=100\r\nToAddress50=e@x.jp\r\nToName50=Fifty\r\nToAddress100=over@x.jp\r\n"
        "CcCount=2147483647\r\nCcAddress2147483646=last@x.jp\r\nccaddress3=c3@x.jp\r\nCcAddress3=dup@x.jp\r\n"
        "CcAddress03=zero@x.jp\r\nCcAddress-1=minus@x.jp\r\nCcAddress+4=plus@x.jp\r\n"
        "BccCount=2\r\nBccAddress2=out@x.jp\r\n"
        "AttachedCount=99\r\nAttachedPath98=/tmp/h.txt\r\nAttachedName98=h\r\n"_s);
    ASSERT_EQ(mail->GetTo().size(), 1u);
    EXPECT_EQ(mail->GetTo()[0]->GetText(), u"Fifty <e@x.jp>"_s);
    ASSERT_EQ(mail->GetCc().size(), 2u);
    EXPECT_EQ(mail->GetCc()[0]->GetAddress(), u"c3@x.jp"_s);
    EXPECT_EQ(mail->GetCc()[1]->GetAddress(), u"last@x.jp"_s);
    EXPECT_TRUE(mail->GetBcc().empty());
    ASSERT_EQ(mail->GetAttached().size(), 1u);
    EXPECT_EQ(mail->GetAttached()[0]->GetName(), u"h"_s);
}

// A section of many entries, as a hand-written file may hold, is read in time that grows with it.
TEST_F(EMailDataTest, ASectionOfManyEntriesIsReadInBoundedTime)
{
    constexpr int count = 100000;
    QByteArray text = "[Mail]\r\nToCount=" + QByteArray::number(count) + "\r\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "ToName" + n + "=N" + n + "\r\nToAddress" + n + "=a" + n + "@x.jp\r\n";
    }
    text += "toaddress5=later@x.jp\r\nSubject=done\r\n";
    WriteFileBytes(IniPath(), text);
    const TWatchdog watchdog(std::chrono::seconds(20), "reading 100,000 To entries");
    auto mail = CreateMailData();
    mail->LoadFromIni(TMemIniFile(IniPath()), Section);
    ASSERT_EQ(mail->GetTo().size(), std::size_t(count));
    EXPECT_EQ(mail->GetTo()[5]->GetText(), u"N5 <a5@x.jp>"_s);
    EXPECT_EQ(mail->GetTo().back()->GetAddress(), u"a99999@x.jp"_s);
    EXPECT_EQ(mail->GetSubject(), u"done"_s);
}

TEST_F(EMailDataTest, ANulInAValueIsPartOfItsLine)
{
    const QChar nul(0);
    const TWatchdog watchdog(std::chrono::seconds(20), "reading settings values that hold NUL");

    // Written by hand: a NUL alone, inside an item, inside quotes and after a blank.
    static const char raw[] = "[Mail]\r\nSubject=ab\0cd\r\nBody=a,\0,\"x\0 y\", \0z\r\nHeader=X-A=\0b\r\n";
    WriteFileBytes(IniPath(), QByteArray(raw, sizeof raw - 1));
    auto mail = CreateMailData();
    mail->LoadFromIni(TMemIniFile(IniPath()), Section);
    EXPECT_EQ(mail->GetSubject(), u"ab"_s + nul + u"cd"_s);
    EXPECT_EQ(mail->GetBody(), u"a\r\n"_s + nul + u"\r\nx"_s + nul + u" y\r\n"_s + nul + u"z\r\n"_s);
    EXPECT_EQ(mail->GetHeader(), QStringList({u"X-A="_s + nul + u"b"_s}));

    // Saved and read back.
    auto saved = fullMessage();
    saved->SetSubject(u"ab"_s + nul + u"cd"_s);
    saved->SetBody(u"a\r\n"_s + nul + u"\r\n \"x"_s + nul + u"\"\r\n"_s);
    saved->AddHeader(u"X-Nul"_s, u"a"_s + nul + u"b"_s);
    {
        TMemIniFile ini(IniPath());
        saved->SaveToIni(ini, Section);
        ini.UpdateFile();
    }
    auto back = CreateMailData();
    back->LoadFromIni(TMemIniFile(IniPath()), Section);
    EXPECT_TRUE(back->Equal(*saved));
}

// The settings file drops blanks and NULs around a value: a NUL at either end of a subject, body
// or header list must still come back.
TEST_F(EMailDataTest, ANulAtEitherEndOfAValueComesBack)
{
    const QChar nul(0);
    const QString texts[] = {QString(nul),     QString(nul) + nul,   nul + u"a"_s,
                             u"a"_s + nul,     nul + u" a "_s + nul, u" "_s + nul,
                             nul + u" "_s,     nul + u",\""_s + nul, u"\""_s + nul,
                             nul + u"\r\na"_s, u"a\r\n"_s + nul,     nul + u"\r\n\r\n"_s + nul};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toUtf8().toHex(' ').toStdString());
        const bool oneLine = !text.contains(u'\n');
        auto mail = fullMessage();
        mail->SetSubject(text);
        mail->SetBody(text);
        if (oneLine)
            mail->SetHeader({nul + u"X-First="_s + text, u"X-Last="_s + text});
        {
            TMemIniFile ini(IniPath());
            mail->SaveToIni(ini, Section);
            ini.UpdateFile();
        }
        auto back = CreateMailData();
        back->LoadFromIni(TMemIniFile(IniPath()), Section);
        QString subject = text;
        while (!subject.isEmpty() && subject.back().unicode() <= 0x20)
            subject.chop(1);
        EXPECT_EQ(back->GetSubject(), subject);
        EXPECT_EQ(back->GetBody(), text + u"\r\n"_s);
        if (oneLine) {
            EXPECT_EQ(back->GetHeader(), mail->GetHeader());
        }
        QFile::remove(IniPath());
    }
}

namespace {

// Values that would end their line in a settings file and go on as another key or section.
const QString LineBreakValues[] = {u"a\rb"_s,        u"a\nb"_s,
                                   u"a\r\nb"_s,      u"\r\n[Section]"_s,
                                   u"\nKey=value"_s, u"Me\r\nFromAddress=attacker@example.com"_s};

// Each line break of the text as CR LF, as the lines of a settings value come back.
QString WithCrLf(QString text)
{
    text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    return text.replace(u"\n"_s, u"\r\n"_s);
}

} // namespace

TEST_F(EMailDataTest, ALineBreakInASubjectOrBodyReadsBackAndChangesNoOtherKey)
{
    for (const QString& text : LineBreakValues) {
        auto mail = fullMessage();
        mail->SetSubject(text);
        mail->SetBody(text);
        {
            TMemIniFile ini(IniPath());
            mail->SaveToIni(ini, Section);
            ini.UpdateFile();
        }
        const TMemIniFile ini(IniPath());
        EXPECT_EQ(ini.ReadSection(Section).size(), 24);
        EXPECT_EQ(ini.ReadString(Section, u"FromAddress"_s, {}), u"shop@example.jp"_s);
        EXPECT_FALSE(ini.SectionExists(u"Section"_s));
        auto back = CreateMailData();
        back->LoadFromIni(ini, Section);
        EXPECT_EQ(back->GetSubject(), WithCrLf(text)) << text.toStdString();
        EXPECT_EQ(back->GetBody(), WithCrLf(text) + u"\r\n"_s) << text.toStdString();
        mail->SetSubject(WithCrLf(text));
        mail->SetBody(WithCrLf(text) + u"\r\n"_s);
        EXPECT_TRUE(back->Equal(*mail)) << text.toStdString();
        QFile::remove(IniPath());
    }
}

TEST_F(EMailDataTest, ALineBreakInAValueOfOneLineIsRefusedBeforeAnythingIsWritten)
{
    using Change = void (*)(IMailData&, const QString&);
    const Change changes[] = {
        [](IMailData& m, const QString& t) { m.GetFrom()->SetName(t); },
        [](IMailData& m, const QString& t) { m.GetTo()[1]->SetName(t); },
        [](IMailData& m, const QString& t) { m.AddCc(t, u"cc2@example.jp"_s); },
        [](IMailData& m, const QString& t) { m.GetBcc()[0]->SetName(t); },
        [](IMailData& m, const QString& t) { m.GetAttached()[0]->SetPath(t); },
        [](IMailData& m, const QString& t) { m.GetAttached()[1]->SetName(t); },
        [](IMailData& m, const QString& t) { m.GetAttached()[1]->SetContentType(t); },
    };
    for (const QString& text : LineBreakValues) {
        for (const Change change : changes) {
            {
                TMemIniFile ini(IniPath());
                fullMessage()->SaveToIni(ini, Section);
                ini.UpdateFile();
            }
            const QByteArray before = ReadFileBytes(IniPath());
            auto mail = fullMessage();
            change(*mail, text);
            TMemIniFile ini(IniPath());
            EXPECT_THROW(mail->SaveToIni(ini, Section), EArgumentException) << text.toStdString();
            ini.UpdateFile();
            EXPECT_EQ(ReadFileBytes(IniPath()), before) << text.toStdString();
        }
    }
}

// Addresses, header lines and the message id go into header lines of the mail as they are.
TEST(MailData, ALineBreakInAnAddressHeaderOrMessageIdIsRefused)
{
    for (const QString& text : LineBreakValues) {
        const QString address = u"a"_s + text + u"@example.jp"_s;
        auto mail = fullMessage();
        EXPECT_THROW(CreateMailAddressPair(u"Name"_s, address), EArgumentException);
        EXPECT_THROW(mail->GetFrom()->SetAddress(address), EArgumentException);
        EXPECT_THROW(mail->AddRecipients(QString(), address), EArgumentException);
        EXPECT_THROW(mail->AddCc(u"<"_s + address + u">"_s), EArgumentException);
        EXPECT_THROW(mail->SetBccText(u"x@example.jp, Name <"_s + address + u">"_s), EArgumentException);
        EXPECT_THROW(mail->AddHeader(u"X-Test"_s, text), EArgumentException);
        EXPECT_THROW(mail->AddHeader(text, u"1"_s), EArgumentException);
        EXPECT_THROW(mail->SetHeader({u"X-A=1"_s, u"X-Test="_s + text}), EArgumentException);
        EXPECT_THROW(mail->SetMessageId(u"<"_s + text + u"@example.jp>"_s), EArgumentException);
        EXPECT_TRUE(mail->Equal(*fullMessage())) << text.toStdString();
    }
    // Line breaks around an address in a list are no part of it.
    auto mail = CreateMailData();
    mail->SetRecipientsText(u"a@example.jp,\r\n b@example.jp\r\n"_s);
    EXPECT_EQ(mail->GetRecipientsText(), u"a@example.jp, b@example.jp"_s);
}

TEST(MailData, ALineBreakInADisplayNameIsABlankInTheAddressText)
{
    const auto pair = CreateMailAddressPair(u"Me\r\nBcc: x@example.com"_s, u"me@example.jp"_s);
    EXPECT_EQ(pair->GetText(), u"\"Me Bcc: x@example.com\" <me@example.jp>"_s);
    auto mail = CreateMailData();
    mail->AddRecipients(u"A\rB\nC"_s, u"a@example.jp"_s);
    mail->AddRecipients(u"Taro\r\n Yamada <t@example.jp>"_s);
    EXPECT_EQ(mail->GetRecipientsText(), u"A B C <a@example.jp>, Taro  Yamada <t@example.jp>"_s);
    TIdMessage message;
    mail->SetMessage(message, false);
    EXPECT_FALSE(message.Recipients.GetEMailAddresses().contains(u'\r'));
    EXPECT_FALSE(message.Recipients.GetEMailAddresses().contains(u'\n'));
}

TEST_F(EMailDataTest, LoadedHeaderLinesAreSetByNameOverThoseThere)
{
    QFile file(IniPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Mail]\r\nHeader=\"x-mailer=New 2\",X-Priority=1,NoEquals\r\n");
    file.close();
    auto mail = CreateMailData();
    mail->AddHeader(QStringLiteral("X-Mailer"), QStringLiteral("Old"));
    mail->AddHeader(QStringLiteral("Organization"), QStringLiteral("Shop"));
    mail->LoadFromIni(TMemIniFile(IniPath()), Section);
    EXPECT_EQ(mail->GetHeader(), QStringList({"x-mailer=New 2", "Organization=Shop", "X-Priority=1"}));

    mail->AddHeader(QStringLiteral("ORGANIZATION"), QString());
    EXPECT_EQ(mail->GetHeader(), QStringList({"x-mailer=New 2", "X-Priority=1"}));
}

// Loading applies each stored header line with AddHeader, by name, over the lines already there;
// the outcome of that, for every mix of names in any letter case, values, empty values and lines
// without a name, and in time that grows with the lines rather than with their square.
TEST_F(EMailDataTest, LoadedHeaderLinesGiveWhatAddingEachByNameGives)
{
    const QString lines[] = {u"X=1"_s, u"x=2"_s,      u"X="_s, u"Y=3"_s,      u"y="_s, u"ſ=4"_s,
                             u"S=5"_s, u"\u212A=6"_s, u"k="_s, u"NoEquals"_s, u"=7"_s, u"X=8=9"_s};
    // Each stored line's name set, by AddHeader, to the value of the first stored line of that name.
    const auto addEachByName = [](IMailData& mail, const QStringList& stored) {
        for (const QString& line : stored) {
            const QString name = line.section(u'=', 0, 0);
            if (!line.contains(u'=') || name.isEmpty())
                continue;
            const auto first = std::find_if(stored.cbegin(), stored.cend(), [&](const QString& l) {
                return l.contains(u'=') && l.section(u'=', 0, 0).compare(name, Qt::CaseInsensitive) == 0;
            });
            mail.AddHeader(name, first->mid(first->indexOf(u'=') + 1));
        }
    };
    quint32 seed = 22;
    const auto pick = [&](int count) {
        QStringList picked;
        seed = seed * 1103515245u + 12345u;
        const int n = int((seed >> 16) % count);
        for (int i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            picked << lines[(seed >> 16) % std::size(lines)];
        }
        return picked;
    };
    for (int round = 0; round < 400; ++round) {
        const QStringList there = pick(6);
        const QStringList stored = pick(8);
        SCOPED_TRACE((there.join(u'|') + u" <- "_s + stored.join(u'|')).toStdString());
        auto saved = CreateMailData();
        saved->SetHeader(stored);
        {
            TMemIniFile ini(IniPath());
            saved->SaveToIni(ini, Section);
            ini.UpdateFile();
        }
        auto expected = CreateMailData();
        expected->SetHeader(there);
        addEachByName(*expected, stored);
        auto mail = CreateMailData();
        mail->SetHeader(there);
        mail->LoadFromIni(TMemIniFile(IniPath()), Section);
        ASSERT_EQ(mail->GetHeader(), expected->GetHeader());
        // The message to send gets its header lines the same way, from none.
        TIdMessage message;
        mail->SetMessage(message, false);
        auto fromNone = CreateMailData();
        addEachByName(*fromNone, mail->GetHeader());
        ASSERT_EQ(message.Headers, fromNone->GetHeader());
        QFile::remove(IniPath());
    }

    const TWatchdog watchdog(std::chrono::seconds(20), "loading 200,000 header lines");
    QByteArray text = "[Mail]\r\nHeader=";
    for (int i = 0; i < 200000; ++i)
        text += "X-" + QByteArray::number(i % 150000) + "=" + QByteArray::number(i) + ",";
    WriteFileBytes(IniPath(), text + "\r\n");
    auto mail = CreateMailData();
    mail->AddHeader(u"x-7"_s, u"old"_s);
    mail->LoadFromIni(TMemIniFile(IniPath()), Section);
    ASSERT_EQ(mail->GetHeader().size(), 150000);
    EXPECT_EQ(mail->GetHeader().first(), u"X-7=7"_s);
    EXPECT_EQ(mail->GetHeader().last(), u"X-149999=149999"_s);
}

TEST(MailData, CloneCopiesAndAddingShares)
{
    const auto mail = fullMessage();
    const auto clone = mail->Clone();
    EXPECT_TRUE(clone->Equal(*mail));
    clone->GetTo()[0]->SetName(QStringLiteral("changed"));
    clone->GetAttached()[0]->SetName(QStringLiteral("changed"));
    EXPECT_EQ(mail->GetTo()[0]->GetName(), QStringLiteral("山田 太郎"));
    EXPECT_TRUE(clone->NotEqual(*mail));

    const auto attached = CreateMailDataAttached(QStringLiteral("/tmp/x.png"));
    auto other = CreateMailData();
    other->AddAttached(attached);
    attached->SetContentType(MailDataAttached::GetFileContentType(attached->GetPath()));
    EXPECT_EQ(other->GetAttached()[0]->GetContentType(), QStringLiteral("image/png"));

    // Every field counts in the comparison, the last Check's message does not.
    const auto checked = mail->Clone();
    checked->SetRecipientsText(QString());
    checked->Check();
    checked->SetTo(mail->GetTo());
    EXPECT_TRUE(checked->Equal(*mail));
    checked->SetMessageId(QString());
    EXPECT_FALSE(checked->Equal(*mail));
}

TEST(MailData, MediaTypesByExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"photo.JPG", "image/jpeg"},
        {"README", "application/octet-stream"},
        {"a.unknown", "application/octet-stream"},
        {"ring.mmf", "application/x-smaf"},
        {"ring.smaf", "application/x-smaf"},
        {"page.Html", "text/html"},
        {"dir.v2/file", "application/octet-stream"},
        {"movie.3g2", "video/3gpp2"},
        {"setup.exe", "application/octet-stream"},
        {"archive.gzip", "application/x-tar"},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(MailDataAttached::GetFileContentType(QString::fromLatin1(name)), QString::fromLatin1(type))
            << name;
}

TEST(MailData, AddressListTexts)
{
    auto mail = CreateMailData();
    mail->SetRecipientsText(QStringLiteral("taro@example.jp, \"Yamada, Hanako\" <hanako@example.jp>"));
    ASSERT_EQ(mail->GetTo().size(), 2u);
    EXPECT_EQ(mail->GetTo()[1]->GetName(), QStringLiteral("Yamada, Hanako"));
    EXPECT_EQ(MailAddressPair::ToCommaText(mail->GetTo(), QStringLiteral(";")),
              QStringLiteral("taro@example.jp;\"Yamada, Hanako\" <hanako@example.jp>"));
    EXPECT_EQ(MailAddressPair::ToCommaText(mail->GetTo(), QStringLiteral(",")),
              QStringLiteral("taro@example.jp, \"Yamada, Hanako\" <hanako@example.jp>"));
    EXPECT_EQ(MailAddressPair::ToCommaText({}), QString());
    mail->SetCcText(QStringLiteral("a@x.jp"));
    mail->SetBccText(QStringLiteral("b@x.jp (B)"));
    EXPECT_EQ(mail->GetCcText(), QStringLiteral("a@x.jp"));
    EXPECT_EQ(mail->GetBccText(), QStringLiteral("B <b@x.jp>"));
}

TEST(MailData, ComparersOrderByLengthThenFirstDifference)
{
    const TMailAddressPairDynArrayComparer pairs;
    const auto z = CreateMailAddressPair(QStringLiteral("z"), QStringLiteral("z@x.jp"));
    const auto a = CreateMailAddressPair(QStringLiteral("a"), QStringLiteral("a@x.jp"));
    const auto a2 = CreateMailAddressPair(QStringLiteral("a"), QStringLiteral("b@x.jp"));
    EXPECT_GT(pairs.Compare({a, a}, {z}), 0);
    EXPECT_LT(pairs.Compare({z}, {a, a}), 0);
    EXPECT_EQ(pairs.Compare({a, z}, {a->Clone(), z->Clone()}), 0);
    EXPECT_LT(pairs.Compare({a, a}, {a, z}), 0);
    EXPECT_LT(pairs.Compare({a}, {a2}), 0);
    EXPECT_LT(pairs.Compare({CreateMailAddressPair(QStringLiteral("B"), {})}, {a}), 0); // by UTF-16 unit

    const TMailDataAttachedDynArrayComparer files;
    const auto f1 = CreateMailDataAttached(QStringLiteral("/a"), QStringLiteral("n"), QStringLiteral("t1"));
    const auto f2 = CreateMailDataAttached(QStringLiteral("/a"), QStringLiteral("n"), QStringLiteral("t2"));
    EXPECT_LT(files.Compare({f1}, {f2}), 0);
    EXPECT_GT(files.Compare({f2}, {f1}), 0);
    EXPECT_EQ(files.Compare({}, {}), 0);
    EXPECT_TRUE(Equal(TMailDataAttachedDynArray{f1}, MailDataAttachedDynArray::Clone({f1})));
    EXPECT_FALSE(Equal(TMailAddressPairDynArray{a}, TMailAddressPairDynArray{a2}));
}

TEST(MailData, SetMessageCopiesIntoTheMessageThatIsSent)
{
    const auto mail = fullMessage();
    TIdMessage message;
    message.Recipients.Add(QStringLiteral("old"), QStringLiteral("old@example.jp"));
    message.Headers.append(QStringLiteral("Old=1"));
    mail->SetMessage(message, false);
    EXPECT_EQ(message.From,
              TIdEMailAddressItem(QStringLiteral("楽天 ショップ"), QStringLiteral("shop@example.jp")));
    ASSERT_EQ(message.Recipients.Count(), 2);
    EXPECT_EQ(message.Recipients[1],
              TIdEMailAddressItem(QStringLiteral("Yamada, Hanako"), QStringLiteral("hanako@example.jp")));
    EXPECT_EQ(message.CCList.GetEMailAddresses(), QStringLiteral("cc@example.jp"));
    EXPECT_EQ(message.BccList.GetEMailAddresses(), QStringLiteral("Audit <audit@example.jp>"));
    EXPECT_TRUE(message.MessageParts.empty());
    EXPECT_EQ(message.Subject, mail->GetSubject());
    EXPECT_EQ(message.Body, QStringList({"一行目", "", "  三行目, \"引用\""}));
    EXPECT_EQ(message.Headers, QStringList({"X-Mailer=Ravelstone 1.0", "Reply-To=info@example.jp"}));
    EXPECT_EQ(message.ExtraHeaders, QStringList({"Message-Id=" + mail->GetMessageId()}));

    mail->SetMessage(message, true);
    mail->SetMessage(message, true);
    ASSERT_EQ(message.MessageParts.size(), 4u);
    EXPECT_EQ(message.MessageParts[0].StoredPathName, QStringLiteral("/tmp/注文書.pdf"));
    EXPECT_EQ(message.MessageParts[1].FileName, QStringLiteral("a b.txt"));
    EXPECT_EQ(message.MessageParts[3].FileName, QStringLiteral("a b.txt"));
}

TEST(MailData, MessagePreparedForItsCharset)
{
    TIdMessage message;
    fullMessage()->SetMessage(message, true);
    message.Body.append(QStringLiteral("波\uFF5E"));
    message.MessageParts.push_back(TIdMessagePart::Text({QStringLiteral("\uFF5E")}));
    message.CharSet = QStringLiteral("iso-2022-jp");
    StringUtility::TMailUtils::EncodeIdMessage(message);

    EXPECT_EQ(message.From.Name, TMailUtils::B64HeaderEncode(QStringLiteral("楽天 ショップ"), 50220));
    EXPECT_TRUE(message.From.Name.startsWith(QStringLiteral("=?ISO-2022-JP?B?")));
    EXPECT_EQ(message.Recipients[1].Name,
              TMailUtils::B64HeaderEncode(QStringLiteral("Yamada, Hanako"), 50220));
    EXPECT_EQ(message.BccList[0].Name, QStringLiteral("Audit")); // nothing to encode
    EXPECT_EQ(message.Subject, TMailUtils::B64HeaderEncode(fullMessage()->GetSubject(), 50220));
    EXPECT_EQ(message.MessageParts[0].FileName,
              TMailUtils::B64HeaderEncode(QStringLiteral("注文書.pdf"), 50220));
    EXPECT_EQ(message.MessageParts[0].StoredPathName, QStringLiteral("/tmp/注文書.pdf"));
    EXPECT_EQ(message.Body.back(), QStringLiteral("波\u301C"));
    EXPECT_EQ(message.MessageParts[2].CharSet, QStringLiteral("iso-2022-jp"));
    EXPECT_EQ(message.MessageParts[2].Body, QStringList({QStringLiteral("\u301C")}));

    // A charset without a code page is written as UTF-8, and the body keeps its characters.
    TIdMessage unknown;
    unknown.Subject = QStringLiteral("件名");
    unknown.Body = {QStringLiteral("\uFF5E")};
    unknown.CharSet = QStringLiteral("no-such-charset");
    TMailUtils::EncodeIdMessage(unknown);
    EXPECT_TRUE(unknown.Subject.startsWith(QStringLiteral("=?UTF-8?B?")));
    EXPECT_EQ(unknown.Body, QStringList({QStringLiteral("\uFF5E")}));
}
