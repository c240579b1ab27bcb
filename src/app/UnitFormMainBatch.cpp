// The main window's batch commands: the entry points, the timer, the chain and the wrappers that
// show the steps' progress; the steps themselves run in the batch object.
#include "UnitFormMain.h"

#include "TApplication.h"

#include "DateTime.h"
#include "MessageDlg.h"
#include "PageCapture.h"
#include "TRankingBatch.h"
#include "UtilityVclUtils.h"

#include <QAction>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <iterator>

namespace {

// Holds the busy flag for the lifetime of one entry point, also when an exception leaves it.
class TBusyGuard
{
public:
    explicit TBusyGuard(TFormMain& Form) : FForm(Form) { FForm.FBusy = true; }
    ~TBusyGuard() { FForm.BatchEnded(); }
    TBusyGuard(const TBusyGuard&) = delete;
    TBusyGuard& operator=(const TBusyGuard&) = delete;

private:
    TFormMain& FForm;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Entry points

void TFormMain::ConnectBatchActions()
{
    const auto wire = [this](QAction* Action, void (TFormMain::*Handler)()) {
        connect(Action, &QAction::triggered, this, Handler);
        Action->setEnabled(true);
    };
    wire(ActionRssStart, &TFormMain::ActionRssStartExecute);
    wire(ActionRssMakeHtml, &TFormMain::ActionRssMakeHtmlExecute);
    wire(ActionRssUpload, &TFormMain::ActionRssUploadExecute);
    wire(ActionRssAll, &TFormMain::ActionRssAllExecute);
    wire(ActionTimer, &TFormMain::ActionTimerExecute);
    connect(TimerGetRss, &QTimer::timeout, this, &TFormMain::TimerGetRssTimer);
}

void TFormMain::ActionRssStartExecute()
{
    if (FBusy)
        return;
    const TBusyGuard busy(*this);
    FetchRankingData(FRankingPages);
}

void TFormMain::ActionRssMakeHtmlExecute()
{
    if (FBusy)
        return;
    const TBusyGuard busy(*this);
    MakeHtmlFiles();
}

void TFormMain::ActionRssUploadExecute()
{
    if (FBusy)
        return;
    const TBusyGuard busy(*this);
    UploadHtmlFiles();
}

void TFormMain::ActionRssAllExecute()
{
    if (FBusy)
        return;
    const TBusyGuard busy(*this);
    ProcessAll(FRankingPages);
}

void TFormMain::TimerGetRssTimer()
{
    if (FBusy)
        return;
    std::exception_ptr failure;
    {
        const TBusyGuard busy(*this);
        try {
            const TDateTime now = Now();
            std::vector<TRss> due;
            std::copy_if(FRankingPages.begin(), FRankingPages.end(), std::back_inserter(due),
                         [now](const TRss& Page) { return Page.Schedule.IsDue(now); });
            ProcessAll(std::move(due));
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!failure)
        return;
    // The timer waits while the error is shown: a lasting fault must not open one more box
    // inside the last on every tick of an unattended run.
    TimerGetRss->stop();
    TApplication::ShowException(TApplication::ExceptionMessage(failure));
    if (ActionTimer->isChecked())
        TimerGetRss->start();
}

void TFormMain::ActionTimerExecute()
{
    // The check mark mirrors the timer; a click has already flipped the mark itself.
    const bool on = !TimerGetRss->isActive();
    ActionTimer->setChecked(on);
    if (on)
        TimerGetRss->start();
    else
        TimerGetRss->stop();
}

bool TFormMain::ProcessAll(std::vector<TRss> Pages)
{
    bool r = FetchRankingData(std::move(Pages));
    if (r)
        r = MakeHtmlFiles();
    if (r)
        r = UploadHtmlFiles();
    return r;
}

bool TFormMain::FetchRankingData(std::vector<TRss> Pages)
{
    const auto cursor = Utility::VclUtils::CreateCursorHourGlass(Qt::WaitCursor);
    BeginProgress(static_cast<int>(Pages.size()));
    bool r = false;
    try {
        r = FetchRankingDataCore(Pages);
    } catch (...) {
        // The step's own error is the one to report.
        try {
            EndProgress();
        } catch (...) {
        }
        throw;
    }
    EndProgress();
    return r;
}

bool TFormMain::UploadHtmlFiles()
{
    FCancel = false;
    bool r = false;
    try {
        r = UploadHtmlFilesCore();
    } catch (...) {
        PanelProgress->hide();
        throw;
    }
    PanelProgress->hide();
    return r;
}

// ---------------------------------------------------------------------------------------------
// Progress

void TFormMain::BeginProgress(int Count)
{
    CloseRankingData();
    FCancel = false;
    ProgressBarRss->setValue(0);
    ProgressBarRss->setRange(0, Count);
    PanelProgress->show();
}

void TFormMain::EndProgress()
{
    PanelProgress->hide();
    LoadRankingPages(-1);
}

// ---------------------------------------------------------------------------------------------
// Steps

TRankingBatch& TFormMain::Batch()
{
    if (FBatch)
        return *FBatch;
    FBatch = new TRankingBatch(
        Connection(), [this] { return StopRequested(); },
        [this](const QString& Url, const QString& FileName) { CaptureRankingPage(Url, FileName); }, this);
    connect(FBatch, &TRankingBatch::StatusChanged, StatusBar1,
            [this](const QString& Text) { StatusBar1->showMessage(Text); });
    connect(FBatch, &TRankingBatch::ProgressStarted, ProgressBarRss, [this](int Count) {
        ProgressBarRss->setValue(0);
        ProgressBarRss->setRange(0, Count);
        PanelProgress->show();
    });
    connect(FBatch, &TRankingBatch::ProgressAdvanced, ProgressBarRss,
            [this] { ProgressBarRss->setValue(ProgressBarRss->value() + 1); });
    connect(FBatch, &TRankingBatch::Warning, this, [this](const QString& Text) { ShowWarning(this, Text); });
    return *FBatch;
}

bool TFormMain::FetchRankingDataCore(const std::vector<TRss>& Pages)
{
    return Batch().FetchRankingDataCore(Pages);
}

void TFormMain::CaptureRankingPage(const QString& Url, const QString& FileName)
{
    const std::unique_ptr<TJPEGImage> image = CapturePage(
        GetWebBrowser(), Url, CaptureSettleSeconds, CaptureLoadTimeoutMs, [this] { return StopRequested(); });
    image->SaveToFile(FileName);
}

bool TFormMain::MakeHtmlFiles()
{
    const auto cursor = Utility::VclUtils::CreateCursorHourGlass(Qt::WaitCursor);
    return Batch().MakeHtmlFiles();
}

bool TFormMain::UploadHtmlFilesCore()
{
    return Batch().UploadHtmlFilesCore();
}
