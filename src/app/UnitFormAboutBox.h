#pragma once
// The version box: the application title, the program's version, copyright and comments from its
// version block, and the product's web page.
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class TFormAboutBox : public QDialog
{
    Q_OBJECT

public:
    // Throws Exception "バージョン情報を取得できません" when the program has no version block.
    explicit TFormAboutBox(QWidget* Owner, const QString& ProgramFile = QString());
    ~TFormAboutBox() override;

    QFrame* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Copyright;
    QLabel* Comments;
    QLabel* LabelUrl;
    QPushButton* OKButton;

    // Opens the address the label shows.
    void LabelUrlClick();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};
