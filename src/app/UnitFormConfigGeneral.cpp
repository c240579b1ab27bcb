#include "UnitFormConfigGeneral.h"

#include "AppHelp.h"
#include "Exceptions.h"
#include "MessageDlg.h"
#include "TShop.h"
#include "UnitDataModule.h"
#include "UtilityVclUtils.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Followed through links, as typed: a trailing blank names another folder.
bool DirectoryExists(const QString& Dir)
{
    return !Dir.isEmpty() && QFileInfo(Dir).isDir();
}

} // namespace

TFormConfigGeneral::TFormConfigGeneral(QWidget* Owner)
    : QDialog(Owner), LabelCaptureDir(new QLabel(u"キャプチャ画像の保存フォルダー"_s, this)),
      EditCaptureDir(new QLineEdit(this)), BtnSelectCaptureDir(new QPushButton(u"参照"_s, this)),
      LabelHtmlDir(new QLabel(u"HTMLファイルの保存フォルダー"_s, this)), EditHtmlDir(new QLineEdit(this)),
      BtnSelectHtmlDir(new QPushButton(u"参照"_s, this)), JvFooter1(new QWidget(this)),
      JvFooterBtn1(new QPushButton(u"ヘルプ"_s, JvFooter1)),
      JvFooterBtn2(new QPushButton(u"OK"_s, JvFooter1)),
      JvFooterBtn3(new QPushButton(u"キャンセル"_s, JvFooter1))
{
    setObjectName(u"FormConfigGeneral"_s);
    setWindowTitle(u"全般設定"_s);
    EditCaptureDir->setObjectName(u"EditCaptureDir"_s);
    EditHtmlDir->setObjectName(u"EditHtmlDir"_s);
    BtnSelectCaptureDir->setObjectName(u"BtnSelectCaptureDir"_s);
    BtnSelectHtmlDir->setObjectName(u"BtnSelectHtmlDir"_s);
    LabelCaptureDir->setBuddy(EditCaptureDir);
    LabelHtmlDir->setBuddy(EditHtmlDir);

    auto* fields = new QGridLayout;
    fields->addWidget(LabelCaptureDir, 0, 0, 1, 2);
    fields->addWidget(EditCaptureDir, 1, 0);
    fields->addWidget(BtnSelectCaptureDir, 1, 1);
    fields->setRowMinimumHeight(2, 8);
    fields->addWidget(LabelHtmlDir, 3, 0, 1, 2);
    fields->addWidget(EditHtmlDir, 4, 0);
    fields->addWidget(BtnSelectHtmlDir, 4, 1);
    fields->setColumnStretch(0, 1);

    auto* footer = new QHBoxLayout(JvFooter1);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->addWidget(JvFooterBtn1);
    footer->addStretch(1);
    footer->addWidget(JvFooterBtn2);
    footer->addWidget(JvFooterBtn3);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch(1);
    layout->addWidget(JvFooter1);
    resize(500, std::max(220, sizeHint().height()));

    JvFooterBtn2->setDefault(true);
    connect(BtnSelectCaptureDir, &QPushButton::clicked, this, &TFormConfigGeneral::BtnSelectCaptureDirClick);
    connect(BtnSelectHtmlDir, &QPushButton::clicked, this, &TFormConfigGeneral::BtnSelectHtmlDirClick);
    connect(JvFooterBtn1, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
    connect(JvFooterBtn2, &QPushButton::clicked, this, &TFormConfigGeneral::JvFooterBtn2Click);
    connect(JvFooterBtn3, &QPushButton::clicked, this, &QDialog::reject);
    InstallHelpKey(this, HelpContext);

    const TDBConfig config = LoadDbConfig(DataModule1->FDConnection1);
    EditCaptureDir->setText(config.CaptureDir);
    EditHtmlDir->setText(config.WebPageDir);
}

TFormConfigGeneral::~TFormConfigGeneral() = default;

void TFormConfigGeneral::SelectFolder(QLineEdit* Edit, const QString& Kind)
{
    QString dir;
    if (Utility::VclUtils::SelectDirectory(this, Kind + u"の保存フォルダ"_s,
                                           Kind + u"の保存フォルダを選択してください。"_s, Edit->text(), dir))
        Edit->setText(dir);
}

void TFormConfigGeneral::BtnSelectCaptureDirClick()
{
    SelectFolder(EditCaptureDir, u"キャプチャ画像"_s);
}

void TFormConfigGeneral::BtnSelectHtmlDirClick()
{
    SelectFolder(EditHtmlDir, u"HTMLファイル"_s);
}

void TFormConfigGeneral::JvFooterBtn2Click()
{
    setResult(QDialog::Rejected);
    if (!DirectoryExists(EditCaptureDir->text())) {
        ShowWarning(this, u"キャプチャ画像の保存フォルダが存在しません。"_s);
        return;
    }
    if (!DirectoryExists(EditHtmlDir->text())) {
        ShowWarning(this, u"HTMLファイルの保存フォルダが存在しません。"_s);
        return;
    }
    try {
        const auto cursor = Utility::VclUtils::CreateCursorHourGlass(Qt::WaitCursor);
        SaveDbConfig(DataModule1->FDConnection1, TDBConfig(EditCaptureDir->text(), EditHtmlDir->text()));
    } catch (const Exception& e) {
        ShowWarning(this, e.Message());
        return;
    }
    accept();
}
