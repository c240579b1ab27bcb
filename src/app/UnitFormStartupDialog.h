#pragma once
// The start-up database dialog: creates a new database file (with its first shop) or opens an
// existing one on the data module's connection. It is accepted only when a database is open.
#include <QDialog>
#include <QString>

class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TFormStartupDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TFormStartupDialog(QWidget* Owner = nullptr);
    ~TFormStartupDialog() override;

    // <Documents>/<application name>/data/ランキングデータ.RVDB
    static QString DefaultDatabasePath();

    QRadioButton* RadioButtonCreate;
    QLabel* LabelDatabaseCreate;
    QLineEdit* EditDatabaseCreate;
    QPushButton* BtnSelectCreate;
    QRadioButton* RadioButtonOpen;
    QLabel* LabelDatabaseOpen;
    QLineEdit* EditDatabaseOpen;
    QPushButton* BtnSelectOpen;
    QPushButton* BitBtnOk;
    QPushButton* BitBtn2;
    QFileDialog* SaveDialogRrdb;
    QFileDialog* OpenDialogRrdb;

    void BtnSelectCreateClick();
    void BtnSelectOpenClick();
    void BitBtnOkClick();
    bool CreateNewDatabase();
    bool OpenExistingDatabase();

protected:
    // Shows a file dialog modally; true when the user confirmed a file.
    virtual bool ExecuteFileDialog(QFileDialog& Dialog);

private:
    // Shows the shop dialog for a new shop, owned by this dialog; true when it stored one.
    bool ExecuteNewShopDialog();
    void SelectFile(QFileDialog& Dialog, QLineEdit& Edit);
};
