/*
 * Tests the shop settings dialog, which edits one shop: its URL, FTP password, rank and size
 * limits, and HTML head, item and tail templates. The dialog is built with a shop ID, where -1
 * means a new shop, and loads that shop or the defaults when constructed. On OK it either shows
 * one refusal box and stays open, or saves to the shop table and closes. Boxes and file pickers
 * are answered through ModalScript, and results are read back with GetShopList.
 */
#include "DialogTestSupport.h"
#include "THtmlMaker.h"
#include "TShop.h"
#include "UnitFormConfigShop.h"

#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Unlike the general-settings fixture, this one only creates the database and does not initialize
// it; each test starts with no shops.
class ConfigShopTest : public DialogDbTest
{
protected:
    void SetUp() override
    {
        DialogDbTest::SetUp();
        CreateDatabaseAt(TempPath(u"shops.RVDB"_s), 6);
    }

    // Presses OK on a shown dialog; the message boxes it opens are answered with OK and recorded.
    QStringList PressOk(TFormConfigShop& dialog, int expectedBoxes)
    {
        // Uses the same scripting as the general dialog's PressOk, except that OK here is
        // BitBtnOk.
        ModalScript script;
        for (int i = 0; i < expectedBoxes; ++i)
            script.ExpectBox(QMessageBox::Ok);
        dialog.BitBtnOk->click();
        EXPECT_TRUE(script.Done());
        return script.Messages;
    }
    // Reads the shops fresh from the database each time, in the order GetShopList returns them.
    std::vector<TShop> Shops() { return GetShopList(Conn()); }
};

// Collects the text of every QLabel under the widget, so captions can be checked without knowing
// which label holds them.
QStringList LabelTexts(const QWidget& widget)
{
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

TEST_F(ConfigShopTest, ANewShopStartsWithTheDefaults)
{
    // An ID of -1 asks for a new shop, and FShopId keeps that value.
    TFormConfigShop dialog(nullptr, -1);
    EXPECT_EQ(dialog.windowTitle(), u"店舗設定"_s);
    EXPECT_EQ(dialog.FShopId, -1);
    EXPECT_EQ(dialog.EditShopUrl->text(), QString());
    EXPECT_EQ(dialog.EditFtpPassword->text(), QString());
    // The password is shown in plain text, not masked.
    EXPECT_EQ(dialog.EditFtpPassword->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(dialog.EditOutputRank->text(), u"5"_s);
    EXPECT_EQ(dialog.EditOutputSize->text(), u"20"_s);
    // A length limit of 2 caps the output size at two digits, which TheNumberEditsTakeDigitsOnly
    // relies on.
    EXPECT_EQ(dialog.EditOutputSize->maxLength(), 2);
    EXPECT_EQ(dialog.EditHtmlHeadFile->FileName(), QString());
    EXPECT_EQ(dialog.EditHtmlTailFile->FileName(), QString());
    // The memos hold \n line ends; turning them back into \r\n must give the default templates
    // exactly, so those defaults use CRLF.
    EXPECT_EQ(dialog.MemoHtmlHead->toPlainText().replace(u"\n"_s, u"\r\n"_s), DefaultHtmlHead());
    EXPECT_EQ(dialog.MemoHtmlItem->toPlainText().replace(u"\n"_s, u"\r\n"_s), DefaultHtmlItem());
    EXPECT_EQ(dialog.MemoHtmlTail->toPlainText().replace(u"\n"_s, u"\r\n"_s), DefaultHtmlTail());
    EXPECT_EQ(dialog.GroupBoxHtml->title(), u"出力HTML設定"_s);
    EXPECT_TRUE(dialog.BitBtnOk->isDefault());

    // Only the presence of each caption is checked, not the order or number of labels.
    const QStringList labels = LabelTexts(dialog);
    for (const QString& text :
         {u"店舗URL http://www.rakuten.co.jp/"_s, u"/"_s, u"楽天GoldのFTPのパスワード"_s,
          u"ランキングデータのアップロード条件"_s, u"位以上"_s, u"最大出力件数"_s, u"上部HTMLファイル名"_s,
          u"上部代替HTML"_s, u"商品部HTML"_s, u"下部HTMLファイル名"_s, u"下部代替HTML"_s})
        EXPECT_TRUE(labels.contains(text)) << text.toStdString();

    struct Hint
    {
        QWidget* widget;
        QString text;
    };
    // Each listed widget must carry the same text as both its tooltip and its status tip; the file
    // edits are checked on their inner Edit.
    const Hint hints[] = {
        {dialog.EditShopUrl, u"ランキングページからランキングデータを取得する店舗のURLを入力します。"_s},
        {dialog.EditFtpPassword,
         u"楽天GoldのFTPのパスワードを入力します。  パスワードを入力すると、作成したHTMLファイルを楽天GoldのFTPサーバーにアップロードすることができます。"_s},
        {dialog.EditOutputRank, u"指定順位以上のデータのみHTMLファイルに登録します"_s},
        {dialog.EditOutputSize, u"HTMLファイルに出力する件数を入力します。"_s},
        {dialog.EditHtmlHeadFile->Edit, u"出力するHTMLファイルの上部に使用するHTMLファイルを指定します。"_s},
        {dialog.MemoHtmlHead, u"上部HTMLファイルが見つからないときに使用するHTML"_s},
        {dialog.EditHtmlTailFile->Edit, u"出力するHTMLファイルの下部に使用するHTMLファイルを指定します。"_s},
        {dialog.MemoHtmlTail, u"下部HTMLファイルが見つからないときに使用するHTML"_s},
    };
    for (const Hint& hint : hints) {
        EXPECT_EQ(hint.widget->toolTip(), hint.text);
        EXPECT_EQ(hint.widget->statusTip(), hint.text);
    }
    // Only the head picker sets a default extension; the tail picker leaves it empty.
    EXPECT_EQ(dialog.EditHtmlHeadFile->DialogTitle, u"上部HTMLファイル"_s);
    EXPECT_EQ(dialog.EditHtmlHeadFile->DefaultExtension, u".html"_s);
    EXPECT_EQ(dialog.EditHtmlTailFile->DialogTitle, u"下部HTMLファイル"_s);
    EXPECT_EQ(dialog.EditHtmlTailFile->DefaultExtension, QString());
}

TEST_F(ConfigShopTest, SavesANewShopAsTyped)
{
    TFormConfigShop dialog(nullptr, -1);
    dialog.show();
    dialog.EditShopUrl->setText(u"my-shop_1"_s);
    // Characters such as %, ~ and ' must be stored unchanged.
    dialog.EditFtpPassword->setText(u"pa%~'ss"_s);
    dialog.EditOutputRank->setText(u"12"_s);
    dialog.EditOutputSize->setText(u"30"_s);
    dialog.EditHtmlHeadFile->SetFileName(u"/templates/head file.html"_s);
    dialog.EditHtmlTailFile->SetFileName(u"/templates/tail.html"_s);
    dialog.MemoHtmlHead->setPlainText(u"<head>\n<title>店舗</title>"_s);
    dialog.MemoHtmlItem->setPlainText(u"<#p param=\"RANK\">"_s);
    dialog.MemoHtmlTail->setPlainText(u"</body>\n</html>"_s);
    EXPECT_TRUE(PressOk(dialog, 0).isEmpty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    const auto shops = Shops();
    ASSERT_EQ(shops.size(), 1u);
    const TShop& shop = shops[0];
    EXPECT_EQ(shop.ShopUrl, u"my-shop_1"_s);
    EXPECT_EQ(shop.FtpPassword, u"pa%~'ss"_s);
    EXPECT_EQ(shop.OutputRank, 12);
    EXPECT_EQ(shop.OutputSize, 30);
    EXPECT_EQ(shop.HtmlHeadFile, u"/templates/head file.html"_s);
    // Newlines typed in the memos are stored as \r\n.
    EXPECT_EQ(shop.HtmlHead, u"<head>\r\n<title>店舗</title>"_s);
    EXPECT_EQ(shop.HtmlItem, u"<#p param=\"RANK\">"_s);
    EXPECT_EQ(shop.HtmlTailFile, u"/templates/tail.html"_s);
    EXPECT_EQ(shop.HtmlTail, u"</body>\r\n</html>"_s);
}

TEST_F(ConfigShopTest, EmptyNumbersSaveTheirDefaults)
{
    TFormConfigShop dialog(nullptr, -1);
    dialog.show();
    dialog.EditShopUrl->setText(u"shop"_s);
    // Cleared number edits save 5 and 20, the same values a new dialog shows, and the untouched
    // head memo saves the default template.
    dialog.EditOutputRank->clear();
    dialog.EditOutputSize->clear();
    PressOk(dialog, 0);
    const auto shops = Shops();
    ASSERT_EQ(shops.size(), 1u);
    EXPECT_EQ(shops[0].OutputRank, 5);
    EXPECT_EQ(shops[0].OutputSize, 20);
    EXPECT_EQ(shops[0].HtmlHead, DefaultHtmlHead());
}

TEST_F(ConfigShopTest, RefusedValuesShowTheirMessageAndKeepWhatWasTyped)
{
    // Each case fills all four fields and expects one box with the given text.
    struct Case
    {
        QString shopUrl;
        QString password;
        QString rank;
        QString size;
        QString message;
    };
    const QString badShop = u"店舗URLに使用できない文字が含まれています。"_s;
    // The empty URL is reported ahead of rank 0. Blanks, inner spaces and non-ASCII letters in the
    // URL are refused without trimming, as is a non-ASCII password. Rank 0 is reported ahead of
    // size 0, and "00" counts as zero.
    const Case cases[] = {
        {QString(), QString(), u"0"_s, u"20"_s, u"店舗URLが入力されていません。"_s},
        {u" myshop "_s, QString(), u"5"_s, u"20"_s, badShop},
        {u"my shop"_s, QString(), u"5"_s, u"20"_s, badShop},
        {u"楽天ショップ"_s, QString(), u"5"_s, u"20"_s, badShop},
        {u"myshop"_s, u"pässwörd"_s, u"5"_s, u"20"_s, u"FTPパスワードに使用できない文字が含まれています。"_s},
        {u"myshop"_s, QString(), u"0"_s, u"0"_s,
         u"ランキングデータのアップロード条件の順位は1以上の整数を入力してください。"_s},
        {u"myshop"_s, QString(), u"5"_s, u"00"_s,
         u"ランキングデータのアップロード条件の出力件数は1以上の整数を入力してください。"_s},
    };
    // One dialog serves every case, since each refusal leaves it open and the next case overwrites
    // all four fields.
    TFormConfigShop dialog(nullptr, -1);
    dialog.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString() + " for " + c.shopUrl.toStdString());
        dialog.EditShopUrl->setText(c.shopUrl);
        dialog.EditFtpPassword->setText(c.password);
        dialog.EditOutputRank->setText(c.rank);
        dialog.EditOutputSize->setText(c.size);
        EXPECT_EQ(PressOk(dialog, 1), QStringList{c.message});
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(dialog.isVisible());
        // A refusal keeps every edit exactly as typed.
        EXPECT_EQ(dialog.EditShopUrl->text(), c.shopUrl);
        EXPECT_EQ(dialog.EditFtpPassword->text(), c.password);
        EXPECT_EQ(dialog.EditOutputRank->text(), c.rank);
    }
    // No refused case wrote a shop.
    EXPECT_TRUE(Shops().empty());
}

TEST_F(ConfigShopTest, TheNumberEditsTakeDigitsOnly)
{
    TFormConfigShop dialog(nullptr, -1);
    dialog.show();
    dialog.EditOutputRank->clear();
    // Letters, the minus sign and blanks are dropped as they are typed, leaving only the digits.
    QTest::keyClicks(dialog.EditOutputRank, u"1a-2 3"_s);
    EXPECT_EQ(dialog.EditOutputRank->text(), u"123"_s);
    dialog.EditOutputSize->clear();
    QTest::keyClicks(dialog.EditOutputSize, u"456"_s);
    // The third digit is cut off by the two-character limit.
    EXPECT_EQ(dialog.EditOutputSize->text(), u"45"_s);
}

TEST_F(ConfigShopTest, EditsAStoredShopAndSavesItUnderItsId)
{
    const int other = AddShop(u"other"_s, 3);
    // SaveShop with -1 adds a shop and returns its ID, which the dialog then opens.
    const int id = SaveShop(Conn(), -1, u"mine"_s, u"secret"_s, 7, 15, u"/h.html"_s, u"H1\r\nH2"_s, u"I"_s,
                            u"/t.html"_s, u"T"_s);
    TFormConfigShop dialog(nullptr, id);
    dialog.show();
    EXPECT_EQ(dialog.FShopId, id);
    EXPECT_EQ(dialog.EditShopUrl->text(), u"mine"_s);
    EXPECT_EQ(dialog.EditFtpPassword->text(), u"secret"_s);
    EXPECT_EQ(dialog.EditOutputRank->text(), u"7"_s);
    EXPECT_EQ(dialog.EditOutputSize->text(), u"15"_s);
    EXPECT_EQ(dialog.EditHtmlHeadFile->FileName(), u"/h.html"_s);
    EXPECT_EQ(dialog.EditHtmlTailFile->FileName(), u"/t.html"_s);
    // Stored \r\n line ends appear as \n in the memo and come back as \r\n on save.
    EXPECT_EQ(dialog.MemoHtmlHead->toPlainText(), u"H1\nH2"_s);
    EXPECT_EQ(dialog.MemoHtmlItem->toPlainText(), u"I"_s);

    dialog.EditOutputRank->setText(u"9"_s);
    PressOk(dialog, 0);
    const auto shops = Shops();
    ASSERT_EQ(shops.size(), 2u);
    // The other shop is untouched and the edited one keeps its ID, so OK updated it in place
    // instead of adding a row.
    EXPECT_EQ(shops[0].ID, other);
    EXPECT_EQ(shops[0].OutputRank, 3);
    EXPECT_EQ(shops[1].ID, id);
    EXPECT_EQ(shops[1].OutputRank, 9);
    EXPECT_EQ(shops[1].HtmlHead, u"H1\r\nH2"_s);
    // Fields left unedited are saved back with the values that were loaded.
    EXPECT_EQ(shops[1].FtpPassword, u"secret"_s);
}

TEST_F(ConfigShopTest, AShopThatIsGoneOpensAsANewOne)
{
    const int id = AddShop(u"gone"_s);
    DeleteShop(Conn(), id);
    // The ID no longer exists, so the dialog falls back to a new shop: FShopId becomes -1, the
    // defaults are shown, and OK adds a shop under a fresh ID.
    TFormConfigShop dialog(nullptr, id);
    dialog.show();
    EXPECT_EQ(dialog.FShopId, -1);
    EXPECT_EQ(dialog.EditShopUrl->text(), QString());
    EXPECT_EQ(dialog.EditOutputRank->text(), u"5"_s);
    dialog.EditShopUrl->setText(u"again"_s);
    PressOk(dialog, 0);
    const auto shops = Shops();
    ASSERT_EQ(shops.size(), 1u);
    EXPECT_NE(shops[0].ID, id);
    EXPECT_EQ(shops[0].ShopUrl, u"again"_s);
}

TEST_F(ConfigShopTest, ADatabaseErrorIsShownAndTheDialogStays)
{
    TFormConfigShop dialog(nullptr, -1);
    dialog.show();
    // A 300-character URL passes the character checks but is refused on save; one box appears and
    // both the dialog and the text stay.
    dialog.EditShopUrl->setText(QString(300, u'a'));
    const QStringList messages = PressOk(dialog, 1);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_FALSE(messages[0].isEmpty());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.EditShopUrl->text(), QString(300, u'a'));
    EXPECT_TRUE(Shops().empty());
}

TEST_F(ConfigShopTest, TheBrowseButtonPutsTheChosenFileUnquoted)
{
    // The chosen name contains a blank, which must reach the edit without quotes around it.
    QDir().mkpath(TempPath(u"tpl"_s));
    const QString chosen = TempPath(u"tpl/my head.html"_s);
    WriteFileBytes(chosen, "<html>");
    TFormConfigShop dialog(nullptr, -1);
    dialog.show();
    ModalScript script;
    script.ExpectWindow<QFileDialog>([chosen](QFileDialog* files) {
        EXPECT_EQ(files->windowTitle(), u"上部HTMLファイル"_s);
        // The picker offers two filters, with the HTML one first.
        EXPECT_EQ(files->nameFilters().size(), 2);
        EXPECT_TRUE(files->nameFilters().constFirst().startsWith(u"HTMLファイル(*.HTML)"_s));
        ChooseFile(files, chosen);
    });
    // The click is queued and the results below are polled for up to ten seconds, so the picker is
    // handled whether it opens during or after this call.
    QueueClick(dialog.EditHtmlHeadFile->Button);
    QTRY_VERIFY_WITH_TIMEOUT(script.Done(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(dialog.EditHtmlHeadFile->FileName(), chosen, 10000);
}

} // namespace
