#include "EMail.h"
#include "Exceptions.h"
#include "MailAddress.h"
#include "StringUtilityMail.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <vector>

using EMail::TMailUtils;

namespace {

// What Python's email package makes of a header value: the words decoded and joined.
QString decodedByPython(const QString& header)
{
    QProcess python;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
    python.setProcessEnvironment(env);
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys\nfrom email.header import decode_header, make_header\n"
                                 "sys.stdout.write(str(make_header(decode_header(sys.stdin.read()))))")});
    if (!python.waitForStarted(10000))
        return QStringLiteral("<python3 did not start>");
    python.write(header.toUtf8());
    python.closeWriteChannel();
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return QStringLiteral("<python3 failed: %1>").arg(QString::fromUtf8(python.readAllStandardError()));
    return QString::fromUtf8(python.readAllStandardOutput());
}

QStringList words(const QString& header)
{
    return header.split(QStringLiteral("\r\n "));
}

} // namespace

TEST(MailHeader, JapaneseSubjectsRoundTripThroughPythonsDecoder)
{
    const QString subjects[] = {
        QStringLiteral("【重要】ご注文ありがとうございます"),
        QStringLiteral("楽天ランキング１位獲得記念セール開催中！送料無料でお届けします。"
                       "在庫がなくなり次第終了となりますので、お早めにお買い求めください。"),
        QStringLiteral("Order 12345: 北海道産 じゃがいも 5kg (ABC)"),
    };
    const struct
    {
        int CodePage;
        const char* Charset;
    } codePages[] = {{50220, "ISO-2022-JP"}, {932, "SHIFT_JIS"}, {65001, "UTF-8"}};
    for (const auto& cp : codePages) {
        for (const QString& subject : subjects) {
            const QString header = TMailUtils::B64HeaderEncode(subject, cp.CodePage);
            EXPECT_EQ(decodedByPython(header), subject) << cp.Charset << ' ' << header.toStdString();
            for (const QString& word : words(header)) {
                EXPECT_TRUE(word.startsWith(QStringLiteral("=?%1?B?").arg(QLatin1String(cp.Charset))))
                    << word.toStdString();
                EXPECT_TRUE(word.endsWith(QStringLiteral("?=")));
                // "=?", charset, "?B?", Base64, "?="
                EXPECT_LE(word.size() - 7 - qstrlen(cp.Charset), 76);
            }
        }
    }
    // A character outside the BMP is never cut between two words.
    const QString wide = QString(30, u'あ') + QString::fromUtf8("𠮷野家") + QString(10, u'い');
    const QString header = TMailUtils::B64HeaderEncode(wide, 65001);
    EXPECT_GT(words(header).size(), 1);
    EXPECT_EQ(decodedByPython(header), wide);
}

TEST(MailHeader, EncodedWordsAreNeededOnlyBeyondLettersDigitsAndFourMarks)
{
    EXPECT_EQ(TMailUtils::B64HeaderEncode(QStringLiteral("Order12345"), 50220), QStringLiteral("Order12345"));
    EXPECT_EQ(TMailUtils::B64HeaderEncode(QStringLiteral("a_b-c=d?"), 50220), QStringLiteral("a_b-c=d?"));
    EXPECT_EQ(TMailUtils::B64HeaderEncode(QString(), 50220), QString());
    // A blank needs a word; so does a line break after safe text, which would end the header.
    EXPECT_EQ(TMailUtils::B64HeaderEncode(QStringLiteral("a b"), 65001), QStringLiteral("=?UTF-8?B?YSBi?="));
    EXPECT_EQ(TMailUtils::B64HeaderEncode(QStringLiteral("abc\n"), 65001),
              QStringLiteral("=?UTF-8?B?YWJjCg==?="));
    // 57 bytes fill one word exactly; the 58th starts the second.
    const QString twoWords = QString(58, u'x') + u' ';
    const QStringList parts = words(TMailUtils::B64HeaderEncode(twoWords, 65001));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[1], QStringLiteral("=?UTF-8?B?eCA=?="));
    // A code page no charset name stands for would lose the text.
    EXPECT_THROW(TMailUtils::B64HeaderEncode(QStringLiteral("件名"), 12345), EEncodingError);
    EXPECT_EQ(TMailUtils::B64HeaderEncode(QStringLiteral("abc"), 12345), QStringLiteral("abc"));
}

TEST(MailHeader, CharsetConversionOnlyForIso2022Jp)
{
    const QString wave = QStringLiteral("\uFF5E");
    EXPECT_EQ(TMailUtils::ConvertCharSet(wave, 50220), QStringLiteral("\u301C"));
    EXPECT_EQ(TMailUtils::ConvertCharSet(wave, 932), wave);
    EXPECT_EQ(TMailUtils::ConvertJis(wave), QStringLiteral("\u301C"));
    EXPECT_EQ(TMailUtils::ToBodyStringArray({QStringLiteral("\u301C"), QStringLiteral("a")}),
              (TStringDynArray{QStringLiteral("\uFF5E"), QStringLiteral("a")}));
}

TEST(MailHeader, MessageIds)
{
    const TDateTime when = EncodeDateTime(2015, 2, 8, 7, 6, 5, 43);
    EXPECT_EQ(TMailUtils::GenerateMessageId(QStringLiteral("Taro <taro@example.jp>"), 10, when),
              QStringLiteral("<20150208070605043.000A.dGFybw==@example.jp>"));
    EXPECT_EQ(TMailUtils::GenerateMessageId(QStringLiteral("taro@example.jp"), 0x12345, when),
              QStringLiteral("<20150208070605043.12345.dGFybw==@example.jp>"));
    EXPECT_EQ(StringUtility::TMailUtils::GenerateMessageId(QStringLiteral("花子@example.jp"), 1, when),
              QStringLiteral("<20150208070605043.0001.6Iqx5a2Q@example.jp>"));
}

TEST(MailHeader, IsMailAddress)
{
    const struct
    {
        const char16_t* Text;
        bool Expected;
    } cases[] = {
        {u"a@b", true},
        {u"taro.yamada+shop@example.co.jp", true},
        {u"@b", false},
        {u"a@", false},
        {u"a b@c", false},
        {u"a@b@c", false},
        {u"", false},
        {u"   ", false},
        {u"taro", false},
        {u"\"taro\"@example.jp", false},
        {u"太郎@example.jp", false},
        {u"\u0131@example.jp", false}, // a dotless i upper-cases to I, but is no ASCII letter
        {u"a@b.c d", false},
        {u"Taro <a@b>", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TMailUtils::IsMailAddress(QString::fromUtf16(c.Text)), c.Expected)
            << QString::fromUtf16(c.Text).toStdString();
}

TEST(MailHeader, AddressesAndNamesFoundInText)
{
    const struct
    {
        const char16_t* Text;
        const char16_t* Address;
        const char16_t* Name;
    } cases[] = {
        {u"Taro Yamada <taro@example.jp>", u"taro@example.jp", u"Taro Yamada"},
        {u"\"山田 太郎\" <taro@example.jp>", u"taro@example.jp", u"山田 太郎"},
        {u"taro@example.jp (山田太郎)", u"taro@example.jp", u"山田太郎"},
        {u"<taro@example.jp>", u"taro@example.jp", u""},
        {u"taro@example.jp", u"taro@example.jp", u""},
        {u"no address here", u"", u""},
        {u"first line\r\nhanako@example.jp", u"hanako@example.jp", u"first line"},
        {u"\"quoted\"@example.jp", u"\"quoted\"@example.jp", u""},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.Text);
        EXPECT_EQ(TMailUtils::GetMailAddress(text), QString::fromUtf16(c.Address)) << text.toStdString();
        EXPECT_EQ(TMailUtils::GetMailName(text), QString::fromUtf16(c.Name)) << text.toStdString();
    }

    QStringList list{QStringLiteral("Hanako@Example.jp")};
    TMailUtils::GetMailAddressAll(QStringLiteral("a@x.jp, b@y.jp; a@x.jp\nhanako@example.jp"), list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("Hanako@Example.jp"), QStringLiteral("a@x.jp"),
                                 QStringLiteral("b@y.jp")}));
}

// Each address once, ignoring case, in the order of the text; an address never spans a line
// break, and the search goes on right after each address found.
TEST(MailHeader, EveryAddressOfATextOnceInOrder)
{
    const struct
    {
        QString Text;
        QStringList Before;
        QStringList After;
    } cases[] = {
        {QString(), {}, {}},
        {QStringLiteral("no address here"), {QStringLiteral("x@y.z")}, {QStringLiteral("x@y.z")}},
        {QStringLiteral("a@b.c"), {}, {QStringLiteral("a@b.c")}},
        {QStringLiteral("A@B.C a@b.c\nA@b.C"), {}, {QStringLiteral("A@B.C")}},
        {QStringLiteral("a@b.c\r\nd@e.f\rg@h.i\n\nj@k.l\n"),
         {},
         {QStringLiteral("a@b.c"), QStringLiteral("d@e.f"), QStringLiteral("g@h.i"),
          QStringLiteral("j@k.l")}},
        {QStringLiteral("a@b.c;d@e.f,a@b.c"), {}, {QStringLiteral("a@b.c"), QStringLiteral("d@e.f")}},
        // What follows an address is searched on its own: "@d.e" has no local part left.
        {QStringLiteral("a@b.c@d.e x@y"), {}, {QStringLiteral("a@b.c"), QStringLiteral("x@y")}},
        {QStringLiteral("a@b-c@d"), {}, {QStringLiteral("a@b-c")}},
        {QStringLiteral("\"quoted\"@example.jp, \"山田 太郎\" <taro@example.jp>"),
         {},
         {QStringLiteral("\"quoted\"@example.jp"), QStringLiteral("taro@example.jp")}},
        {QStringLiteral("太郎@example.jp a@.b.c @x.y"), {}, {}},
        {QStringLiteral("\U0001F600x@y.z\u3000\u0000w@v.u"),
         {},
         {QStringLiteral("x@y.z"), QStringLiteral("w@v.u")}},
        {QStringLiteral("Hanako@Example.jp, hanako@example.JP, \u212Aei@x.y, kei@X.Y"),
         {QStringLiteral("hanako@example.jp"), QString::fromUtf16(u"\u212Aei@x.y")},
         {QStringLiteral("hanako@example.jp"), QString::fromUtf16(u"\u212Aei@x.y"),
          QStringLiteral("ei@x.y")}},
    };
    for (const auto& c : cases) {
        QStringList list = c.Before;
        TMailUtils::GetMailAddressAll(c.Text, list);
        EXPECT_EQ(list, c.After) << c.Text.toStdString();
        QStringList forwarded = c.Before;
        StringUtility::TMailUtils::GetMailAddressAll(c.Text, forwarded);
        EXPECT_EQ(forwarded, c.After) << c.Text.toStdString();
    }
}

// The same list as taking the first address of the rest of the text, and the text after it,
// over and over, on texts mixing addresses, near-addresses and line breaks.
TEST(MailHeader, EveryAddressMatchesTheFirstAddressOfEachRest)
{
    const QString pieces[] = {QStringLiteral("a@b.c"), QStringLiteral("A@B.C"), QStringLiteral("@"),
                              QStringLiteral("x"),     QStringLiteral("."),     QStringLiteral("\""),
                              QStringLiteral(" "),     QStringLiteral("\r\n"),  QStringLiteral("\r"),
                              QStringLiteral("-"),     QStringLiteral("日"),    QStringLiteral("<"),
                              QStringLiteral("q@r"),   QStringLiteral(","),     QStringLiteral("_")};
    quint32 seed = 2026;
    for (int round = 0; round < 500; ++round) {
        QString text;
        for (int i = 0; i < 24; ++i) {
            seed = seed * 1103515245u + 12345u;
            text += pieces[(seed >> 16) % std::size(pieces)];
        }
        QStringList expected;
        QString rest = text;
        while (!rest.isEmpty()) {
            const QString address = TMailUtils::GetMailAddress(rest);
            if (address.isEmpty())
                break;
            if (!expected.contains(address, Qt::CaseInsensitive))
                expected.append(address);
            rest = rest.mid(rest.indexOf(address) + address.size());
        }
        QStringList list;
        TMailUtils::GetMailAddressAll(text, list);
        ASSERT_EQ(list, expected) << text.toStdString();
    }
}

TEST(MailAddress, MailboxTextForms)
{
    const struct
    {
        const char16_t* Name;
        const char16_t* Address;
        const char16_t* Text;
    } cases[] = {
        {u"", u"taro@example.jp", u"taro@example.jp"},
        {u"Taro Yamada", u"taro@example.jp", u"Taro Yamada <taro@example.jp>"},
        {u"TARO@example.jp", u"taro@example.jp", u"<taro@example.jp>"},
        {u"Yamada, Taro", u"taro@example.jp", u"\"Yamada, Taro\" <taro@example.jp>"},
        {u"T. \"Taro\" Y\\", u"taro@example.jp", u"\"T. \\\"Taro\\\" Y\\\\\" <taro@example.jp>"},
        {u"山田 太郎", u"taro@example.jp", u"山田 太郎 <taro@example.jp>"},
    };
    for (const auto& c : cases) {
        const TIdEMailAddressItem item(QString::fromUtf16(c.Name), QString::fromUtf16(c.Address));
        EXPECT_EQ(item.GetText(), QString::fromUtf16(c.Text));
        // What is written reads back as it was, except a name that only repeats the address.
        const TIdEMailAddressItem back(item.GetText());
        EXPECT_EQ(back.Address, item.Address) << item.GetText().toStdString();
        if (item.Name.compare(item.Address, Qt::CaseInsensitive) != 0) {
            EXPECT_EQ(back.Name, item.Name) << item.GetText().toStdString();
        }
    }
    const TIdEMailAddressItem commented(QStringLiteral(" taro@example.jp (Taro (the shop)) "));
    EXPECT_EQ(commented.Address, QStringLiteral("taro@example.jp"));
    EXPECT_EQ(commented.Name, QStringLiteral("Taro (the shop)"));
    const TIdEMailAddressItem bare(QStringLiteral("taro"));
    EXPECT_EQ(bare.Address, QStringLiteral("taro"));
    EXPECT_EQ(bare.GetUser(), QStringLiteral("taro"));
    EXPECT_EQ(bare.GetDomain(), QString());
}

TEST(MailAddress, ListsSplitOnlyAtCommasBetweenMailboxes)
{
    TIdEMailAddressList list;
    list.SetEMailAddresses(
        QStringLiteral("\"Yamada, Taro\" <taro@example.jp>, hanako@example.jp (Hanako, H.),"
                       " , <odd,name@example.jp>"));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0],
              TIdEMailAddressItem(QStringLiteral("Yamada, Taro"), QStringLiteral("taro@example.jp")));
    EXPECT_EQ(list[1],
              TIdEMailAddressItem(QStringLiteral("Hanako, H."), QStringLiteral("hanako@example.jp")));
    EXPECT_EQ(list[2].Address, QStringLiteral("odd,name@example.jp"));
    list.SetEMailAddresses(
        QStringLiteral("\"Yamada, Taro\" <taro@example.jp>, hanako@example.jp (Hanako, H.)"));
    EXPECT_EQ(list.GetEMailAddresses(),
              QStringLiteral("\"Yamada, Taro\" <taro@example.jp>, \"Hanako, H.\" <hanako@example.jp>"));
    list.SetEMailAddresses(QString());
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.GetEMailAddresses(), QString());
}
