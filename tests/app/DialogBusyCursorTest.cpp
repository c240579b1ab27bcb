// The dialogs' database commands run under the busy cursor, and the cursor is back before any
// message box: each case makes its command fail, so that a box follows it.
#include "DialogTestSupport.h"
#include "TRss.h"
#include "UnitFormConfigGeneral.h"
#include "UnitFormConfigShop.h"
#include "UnitFormConfigShops.h"
#include "UnitFormStartupDialog.h"
#include "UnitFormUrl.h"

#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

Qt::CursorShape ScreenCursor()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}

class DialogBusyCursorTest;

struct BusyCase
{
    const char* Name;
    // Arranges a failing command, answers the boxes through the script and presses the button.
    std::function<void(DialogBusyCursorTest&, ModalScript&)> Run;
};

void PrintTo(const BusyCase& c, std::ostream* os)
{
    *os << c.Name;
}

class DialogBusyCursorTest : public DialogDbTest, public ::testing::WithParamInterface<BusyCase>
{
public:
    using DialogDbTest::AddShop;
    using DialogDbTest::Module;
    using TempHomeTest::TempPath;

    void OpenDatabase()
    {
        CreateDatabaseAt(TempPath(u"busy.RVDB"_s), 6);
        InitializeNewDatabase(Conn(), 6);
    }
    // A message box, answered with Button; the screen cursor is recorded as it shows.
    void ExpectBox(ModalScript& script, QMessageBox::StandardButton button)
    {
        script.ExpectWindow<QMessageBox>([this, button](QMessageBox* box) {
            AtBoxes << ScreenCursor();
            QueueClick(box->button(button));
        });
    }

    QList<Qt::CursorShape> AtBoxes;
};

TEST_P(DialogBusyCursorTest, TheCommandRunsUnderTheBusyCursorAndNoBoxDoes)
{
    // Sees the cursor whenever the queue is pumped; the hourglass pumps once as it shows.
    QList<Qt::CursorShape> seen;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&seen] {
        if (seen.isEmpty() || seen.constLast() != ScreenCursor())
            seen << ScreenCursor();
    });
    {
        ModalScript script;
        probe.start();
        GetParam().Run(*this, script);
        probe.stop();
        EXPECT_TRUE(script.Done());
    }
    EXPECT_TRUE(seen.contains(Qt::WaitCursor)) << ::testing::PrintToString(seen);
    ASSERT_FALSE(AtBoxes.isEmpty());
    for (const Qt::CursorShape shape : AtBoxes)
        EXPECT_EQ(shape, Qt::ArrowCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Commands, DialogBusyCursorTest,
                         ::testing::Values(BusyCase{"PageDialogSaving",
                                                    [](DialogBusyCursorTest& t, ModalScript& script) {
                                                        t.OpenDatabase();
                                                        TFormUrl dialog(nullptr, -1);
                                                        dialog.show();
                                                        dialog.EditUrl->setText(u"http://p/"_s);
                                                        dialog.EditName->setText(QString(2001, u'n'));
                                                        dialog.EditRssUrl->setText(u"http://p/rss/"_s);
                                                        t.ExpectBox(script, QMessageBox::Ok);
                                                        dialog.BtnOk->click();
                                                    }},
                                           BusyCase{"ShopDialogSaving",
                                                    [](DialogBusyCursorTest& t, ModalScript& script) {
                                                        t.OpenDatabase();
                                                        TFormConfigShop dialog(nullptr, -1);
                                                        dialog.show();
                                                        dialog.EditShopUrl->setText(QString(300, u'a'));
                                                        t.ExpectBox(script, QMessageBox::Ok);
                                                        dialog.BitBtnOk->click();
                                                    }},
                                           BusyCase{"ShopListDeleting",
                                                    [](DialogBusyCursorTest& t, ModalScript& script) {
                                                        t.OpenDatabase();
                                                        t.AddShop(u"alpha"_s);
                                                        t.AddShop(u"beta"_s);
                                                        TFormConfigShops list;
                                                        list.show();
                                                        t.Module.SetDatabaseName(t.TempPath(u"gone.RVDB"_s));
                                                        t.ExpectBox(script, QMessageBox::Yes);
                                                        t.ExpectBox(script, QMessageBox::Ok);
                                                        list.BtnDelete->click();
                                                    }},
                                           BusyCase{"OutputFoldersSaving",
                                                    [](DialogBusyCursorTest& t, ModalScript& script) {
                                                        t.OpenDatabase();
                                                        const QString folder = t.TempPath(u"out"_s);
                                                        QDir().mkpath(folder);
                                                        TFormConfigGeneral dialog(nullptr);
                                                        dialog.EditCaptureDir->setText(folder);
                                                        // Longer than the column holds.
                                                        dialog.EditHtmlDir->setText(folder +
                                                                                    u"/"_s.repeated(1000));
                                                        dialog.show();
                                                        t.ExpectBox(script, QMessageBox::Ok);
                                                        dialog.JvFooterBtn2->click();
                                                    }},
                                           BusyCase{"StartupCreating",
                                                    [](DialogBusyCursorTest& t, ModalScript& script) {
                                                        const QString path = t.TempPath(u"a folder.RVDB"_s);
                                                        QDir().mkpath(path + u"/inside"_s);
                                                        TFormStartupDialog dialog;
                                                        dialog.show();
                                                        dialog.EditDatabaseCreate->setText(path);
                                                        t.ExpectBox(script, QMessageBox::Ok);
                                                        dialog.BitBtnOk->click();
                                                    }},
                                           BusyCase{"StartupOpening",
                                                    [](DialogBusyCursorTest& t, ModalScript& script) {
                                                        const QString path = t.TempPath(u"notes.RVDB"_s);
                                                        WriteFileBytes(path, QByteArray(4096, 'x'));
                                                        TFormStartupDialog dialog;
                                                        dialog.show();
                                                        dialog.RadioButtonOpen->setChecked(true);
                                                        dialog.EditDatabaseOpen->setText(path);
                                                        t.ExpectBox(script, QMessageBox::Ok);
                                                        dialog.BitBtnOk->click();
                                                    }}),
                         [](const ::testing::TestParamInfo<BusyCase>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
