#include "UnitFormConfigShop.h"

#include "AppHelp.h"
#include "Exceptions.h"
#include "FileDialogFilter.h"
#include "MessageDlg.h"
#include "Model.h"
#include "THtmlMaker.h"
#include "TShop.h"
#include "UnitDataModule.h"
#include "UtilityVclUtils.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString HtmlFileFilter = u"HTMLファイル(*.HTML)|*.HTM*|すべてのファイル(*.*)|*.*"_s;

void SetHint(QWidget* widget, const QString& hint)
{
    widget->setToolTip(hint);
    widget->setStatusTip(hint);
}

QLabel* BuddyLabel(const QString& text, QWidget* buddy)
{
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

QLineEdit* DigitsEdit(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), edit));
    return edit;
}

// A memo holds lines; a trailing line break makes no line of its own.
void SetMemoText(QPlainTextEdit* memo, QString text)
{
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    if (text.endsWith(u'\n'))
        text.chop(1);
    memo->setPlainText(text);
}

QString MemoText(const QPlainTextEdit* memo)
{
    return memo->toPlainText().replace(u'\n', u"\r\n"_s);
}

int IntOrDefault(const QString& text, int defaultValue)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : defaultValue;
}

} // namespace

TFileNameEdit::TFileNameEdit(QWidget* Parent)
    : QWidget(Parent), Edit(new QLineEdit(this)), Button(new QPushButton(u"..."_s, this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(Edit, 1);
    layout->addWidget(Button);
    Button->setFocusPolicy(Qt::NoFocus);
    Button->setFixedWidth(Button->fontMetrics().horizontalAdvance(u"..."_s) + 16);
    setFocusProxy(Edit);
    connect(Button, &QPushButton::clicked, this, &TFileNameEdit::ButtonClick);
}

QString TFileNameEdit::FileName() const
{
    return Edit->text();
}

void TFileNameEdit::SetFileName(const QString& FileName)
{
    Edit->setText(FileName);
}

void TFileNameEdit::ButtonClick()
{
    const QString chosen = ExecuteDialog();
    if (!chosen.isEmpty())
        SetFileName(chosen);
}

QString TFileNameEdit::ExecuteDialog()
{
    QFileDialog dialog(this, DialogTitle);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(FileDialogNameFilters(Filter));
    dialog.setDefaultSuffix(DefaultExtension);
    const QString current = FileName();
    if (!current.isEmpty()) {
        dialog.setDirectory(QFileInfo(current).path());
        dialog.selectFile(current);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

TFormConfigShop::TFormConfigShop(QWidget* Owner, int ShopId)
    : QDialog(Owner), FShopId(ShopId), EditShopUrl(new QLineEdit), EditFtpPassword(new QLineEdit),
      EditOutputRank(DigitsEdit(nullptr)), EditOutputSize(DigitsEdit(nullptr)),
      GroupBoxHtml(new QGroupBox(u"出力HTML設定"_s)), EditHtmlHeadFile(new TFileNameEdit),
      MemoHtmlHead(new QPlainTextEdit), MemoHtmlItem(new QPlainTextEdit), EditHtmlTailFile(new TFileNameEdit),
      MemoHtmlTail(new QPlainTextEdit), BitBtnOk(new QPushButton(u"OK"_s)),
      BitBtnCancel(new QPushButton(u"キャンセル"_s)), BitBtnHelp(new QPushButton(u"ヘルプ"_s))
{
    setWindowTitle(u"店舗設定"_s);

    SetHint(EditShopUrl, u"ランキングページからランキングデータを取得する店舗のURLを入力します。"_s);
    SetHint(
        EditFtpPassword,
        u"楽天GoldのFTPのパスワードを入力します。  パスワードを入力すると、作成したHTMLファイルを楽天GoldのFTPサーバーにアップロードすることができます。"_s);
    SetHint(EditOutputRank, u"指定順位以上のデータのみHTMLファイルに登録します"_s);
    EditOutputSize->setMaxLength(2);
    SetHint(EditOutputSize, u"HTMLファイルに出力する件数を入力します。"_s);
    SetHint(EditHtmlHeadFile->Edit, u"出力するHTMLファイルの上部に使用するHTMLファイルを指定します。"_s);
    SetHint(MemoHtmlHead, u"上部HTMLファイルが見つからないときに使用するHTML"_s);
    SetHint(EditHtmlTailFile->Edit, u"出力するHTMLファイルの下部に使用するHTMLファイルを指定します。"_s);
    SetHint(MemoHtmlTail, u"下部HTMLファイルが見つからないときに使用するHTML"_s);

    EditHtmlHeadFile->Filter = HtmlFileFilter;
    EditHtmlHeadFile->DefaultExtension = u".html"_s;
    EditHtmlHeadFile->DialogTitle = u"上部HTMLファイル"_s;
    EditHtmlTailFile->Filter = HtmlFileFilter;
    EditHtmlTailFile->DialogTitle = u"下部HTMLファイル"_s;
    for (QPlainTextEdit* memo : {MemoHtmlHead, MemoHtmlItem, MemoHtmlTail}) {
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        memo->setTabChangesFocus(true);
    }

    auto* shopRow = new QHBoxLayout;
    shopRow->addWidget(EditShopUrl, 1);
    shopRow->addWidget(new QLabel(u"/"_s));
    auto* rankRow = new QHBoxLayout;
    rankRow->addWidget(EditOutputRank);
    rankRow->addWidget(new QLabel(u"位以上"_s));
    rankRow->addStretch();
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(EditOutputSize);
    sizeRow->addStretch();
    EditOutputRank->setFixedWidth(60);
    EditOutputSize->setFixedWidth(60);

    auto* fields = new QGridLayout;
    fields->addWidget(BuddyLabel(u"店舗URL "_s + DefaultShopHost + u'/', EditShopUrl), 0, 0);
    fields->addLayout(shopRow, 0, 1);
    fields->addWidget(BuddyLabel(u"楽天GoldのFTPのパスワード"_s, EditFtpPassword), 1, 0);
    fields->addWidget(EditFtpPassword, 1, 1);
    fields->addWidget(BuddyLabel(u"ランキングデータのアップロード条件"_s, EditOutputRank), 2, 0);
    fields->addLayout(rankRow, 2, 1);
    fields->addWidget(BuddyLabel(u"最大出力件数"_s, EditOutputSize), 3, 0);
    fields->addLayout(sizeRow, 3, 1);
    fields->setColumnStretch(1, 1);

    auto* html = new QGridLayout(GroupBoxHtml);
    html->addWidget(BuddyLabel(u"上部HTMLファイル名"_s, EditHtmlHeadFile->Edit), 0, 0);
    html->addWidget(EditHtmlHeadFile, 0, 1);
    html->addWidget(BuddyLabel(u"上部代替HTML"_s, MemoHtmlHead), 1, 0, Qt::AlignTop);
    html->addWidget(MemoHtmlHead, 1, 1);
    html->addWidget(BuddyLabel(u"商品部HTML"_s, MemoHtmlItem), 2, 0, Qt::AlignTop);
    html->addWidget(MemoHtmlItem, 2, 1);
    html->addWidget(BuddyLabel(u"下部HTMLファイル名"_s, EditHtmlTailFile->Edit), 3, 0);
    html->addWidget(EditHtmlTailFile, 3, 1);
    html->addWidget(BuddyLabel(u"下部代替HTML"_s, MemoHtmlTail), 4, 0, Qt::AlignTop);
    html->addWidget(MemoHtmlTail, 4, 1);
    html->setColumnStretch(1, 1);
    html->setRowStretch(1, 1);
    html->setRowStretch(2, 2);
    html->setRowStretch(4, 1);

    BitBtnOk->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOk);
    buttons->addWidget(BitBtnCancel);
    buttons->addWidget(BitBtnHelp);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(GroupBoxHtml, 1);
    layout->addLayout(buttons);
    resize(640, 600);

    connect(BitBtnOk, &QPushButton::clicked, this, &TFormConfigShop::BitBtnOkClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtnHelp, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
    InstallHelpKey(this, HelpContext);

    EditOutputRank->setText(u"5"_s);
    EditOutputSize->setText(u"20"_s);
    SetMemoText(MemoHtmlHead, DefaultHtmlHead());
    SetMemoText(MemoHtmlItem, DefaultHtmlItem());
    SetMemoText(MemoHtmlTail, DefaultHtmlTail());
    if (FShopId == -1)
        return;

    const TShop shop = GetShop(DataModule1->FDConnection1, FShopId);
    if (shop.ID == -1) {
        FShopId = -1;
        return;
    }
    EditShopUrl->setText(shop.ShopUrl);
    EditFtpPassword->setText(shop.FtpPassword);
    EditOutputRank->setText(QString::number(shop.OutputRank));
    EditOutputSize->setText(QString::number(shop.OutputSize));
    SetMemoText(MemoHtmlHead, shop.HtmlHead);
    SetMemoText(MemoHtmlItem, shop.HtmlItem);
    SetMemoText(MemoHtmlTail, shop.HtmlTail);
    EditHtmlHeadFile->SetFileName(shop.HtmlHeadFile);
    EditHtmlTailFile->SetFileName(shop.HtmlTailFile);
}

TFormConfigShop::~TFormConfigShop() = default;

void TFormConfigShop::BitBtnOkClick()
{
    setResult(0);
    try {
        const auto cursor = Utility::VclUtils::CreateCursorHourGlass(Qt::WaitCursor);
        SaveShop(DataModule1->FDConnection1, FShopId, EditShopUrl->text(), EditFtpPassword->text(),
                 IntOrDefault(EditOutputRank->text(), 5), IntOrDefault(EditOutputSize->text(), 20),
                 EditHtmlHeadFile->FileName(), MemoText(MemoHtmlHead), MemoText(MemoHtmlItem),
                 EditHtmlTailFile->FileName(), MemoText(MemoHtmlTail));
    } catch (const Exception& e) {
        ShowWarning(this, e.Message());
        return;
    }
    accept();
}
