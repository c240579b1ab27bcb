#pragma once
// The shop dialog: edits one shop (id -1: a new one) and stores it on OK.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QGroupBox;

// A file-name edit with a browse button beside it.
class TFileNameEdit : public QWidget
{
    Q_OBJECT

public:
    explicit TFileNameEdit(QWidget* Parent = nullptr);

    QString FileName() const;
    void SetFileName(const QString& FileName);

    QString Filter;           // "text|pattern|text|pattern"
    QString DefaultExtension; // with or without the dot; empty: none
    QString DialogTitle;

    QLineEdit* Edit;
    QPushButton* Button;

    void ButtonClick();

protected:
    // Asks for a file starting from the current name; empty when the user gave up.
    virtual QString ExecuteDialog();
};

class TFormConfigShop : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 6;

    TFormConfigShop(QWidget* Owner, int ShopId);
    ~TFormConfigShop() override;

    int FShopId;

    QLineEdit* EditShopUrl;
    QLineEdit* EditFtpPassword;
    QLineEdit* EditOutputRank;
    QLineEdit* EditOutputSize;
    QGroupBox* GroupBoxHtml;
    TFileNameEdit* EditHtmlHeadFile;
    QPlainTextEdit* MemoHtmlHead;
    QPlainTextEdit* MemoHtmlItem;
    TFileNameEdit* EditHtmlTailFile;
    QPlainTextEdit* MemoHtmlTail;
    QPushButton* BitBtnOk;
    QPushButton* BitBtnCancel;
    QPushButton* BitBtnHelp;

    void BitBtnOkClick();
};
