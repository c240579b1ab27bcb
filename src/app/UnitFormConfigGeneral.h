#pragma once
// The general settings: the folders of the page captures and of the shops' HTML pages. Both must
// exist when OK is pressed; they are stored exactly as typed.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

class TFormConfigGeneral : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 3;

    explicit TFormConfigGeneral(QWidget* Owner);
    ~TFormConfigGeneral() override;

    QLabel* LabelCaptureDir;
    QLineEdit* EditCaptureDir;
    QPushButton* BtnSelectCaptureDir;
    QLabel* LabelHtmlDir;
    QLineEdit* EditHtmlDir;
    QPushButton* BtnSelectHtmlDir;
    QWidget* JvFooter1;
    QPushButton* JvFooterBtn1; // help
    QPushButton* JvFooterBtn2; // OK
    QPushButton* JvFooterBtn3; // cancel

    // Asks for the folder of one edit, starting at its text; Kind names the files kept there.
    void SelectFolder(QLineEdit* Edit, const QString& Kind);
    void BtnSelectCaptureDirClick();
    void BtnSelectHtmlDirClick();
    void JvFooterBtn2Click();
};
