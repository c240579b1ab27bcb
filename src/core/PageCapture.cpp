#include "PageCapture.h"

#include "Exceptions.h"
#include "PathDelimiter.h"
#include "StringUtility.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

// The browser draws in another process and the view shows its frames some time later. Which
// frame is on show is known only from what the frames report back: the page's scroll position and
// contents size (a page in a new renderer reports an empty size until its first frame). So the
// capture makes both tell it something: before loading it parks the view on a blank page scrolled
// far down, so that no earlier frame can pass for one of the new page; and before growing the view
// it scrolls the page to its end, so that a frame at the full size reports it back at the top.

namespace {

const QString ConnectFailedMessage = u"ランキングページに接続できませんでした。"_s;

constexpr QSize ViewportBeforeLoading(1024, 800);
// A page taller than this would give a picture no viewer opens (and JPEG stops at 65500).
constexpr int MaxPictureSide = 32767;
constexpr int PollMs = 10;
// After the view shows the frame it waited for, it must stay quiet this long.
constexpr int QuietMs = 250;
// Frames a resize needs to reach the view when nothing reports it (a page that cannot scroll).
constexpr int FramesAfterResize = 2;
// Hard caps: after these the capture goes on with whatever the view shows.
constexpr int ParkCapMs = 5000;
constexpr int StopCapMs = 5000;
constexpr int DrawCapMs = 10000;
constexpr int ScriptWaitMs = 10000;
// Keeps the settle time in milliseconds within an int.
constexpr int MaxSettleSeconds = 86400;

// 20000 px of nothing, scrolled to 10000 as soon as it is parsed. The text makes the browser paint
// at once (it holds back the first frames of a page that has nothing contentful to show).
const QString ParkingPage = u"<!DOCTYPE html><html><body style=\"margin:0\">"
                            "<div style=\"height:20000px;color:#fff\">.</div>"
                            "<script>window.scrollTo(0, 10000);</script></body></html>"_s;
constexpr QPointF ParkedScroll(0, 10000);

// The capture never shows the page's own dialogs or console output.
class TSilentPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override
    {
    }
};

QWebEnginePage* silentPageOf(QWebEngineView* view)
{
    if (auto* page = dynamic_cast<TSilentPage*>(view->page()))
        return page;
    view->setPage(new TSilentPage(view));
    return view->page();
}

const QString ViewClosedMessage = u"ブラウザーが閉じられたため、キャプチャを中止しました。"_s;
const QString StoppedMessage = u"キャプチャを中止しました。"_s;
const QString QuittingMessage = u"プログラムが終了するため、キャプチャを中止しました。"_s;

// What every wait of one capture watches besides its own condition: the message queue is pumped
// while the capture waits, so the window may go away or the caller may give up meanwhile.
struct TCaptureContext
{
    QPointer<QWebEngineView> View;
    std::function<bool()> Stopped;

    void CheckGoOn() const
    {
        if (!View)
            throw EAbort(ViewClosedMessage);
        if (Stopped && Stopped())
            throw EAbort(StoppedMessage);
    }
    bool MustEnd() const { return !View || (Stopped && Stopped()); }
};

// One wait of the capture: a local event loop that runs until Finish is called, Done holds or the
// time is up. The loop and its timers belong to the wait, so none of them outlives it, whichever way
// it ends. The view going away and the caller's stop end it with EAbort, and so does the application
// quitting: QCoreApplication::exit ends every running loop and makes new ones return at once until
// the main loop is left, so a loop that returns for none of the wait's own reasons means that.
class TWait : public QObject
{
public:
    TWait(const TCaptureContext& Context, int TimeoutMs, std::function<bool()> Done = {})
        : FContext(Context), FDone(std::move(Done)), FTimeoutMs(std::max(0, TimeoutMs))
    {
        FPoll.setInterval(PollMs);
        QObject::connect(&FPoll, &QTimer::timeout, this, [this] { Poll(); });
        FDeadline.setSingleShot(true);
        QObject::connect(&FDeadline, &QTimer::timeout, this, [this] { End(TEnd::TimedOut); });
    }

    // Ends the wait as done; for handlers of signals that arrive while it runs.
    void Finish() { End(TEnd::Done); }

    // True when done, false when the time ran out.
    bool Run()
    {
        FContext.CheckGoOn();
        if (FEnd == TEnd::None && FDone && FDone())
            FEnd = TEnd::Done;
        // An exit asked for before the loop runs would be forgotten by it.
        if (FEnd == TEnd::None) {
            FPoll.start();
            FDeadline.start(FTimeoutMs);
            FLoop.exec();
            FPoll.stop();
            FDeadline.stop();
        }
        FContext.CheckGoOn();
        if (FEnd == TEnd::Stopped)
            throw EAbort(StoppedMessage);
        if (FEnd == TEnd::None)
            throw EAbort(QuittingMessage);
        return FEnd == TEnd::Done;
    }

private:
    enum class TEnd { None, Done, TimedOut, Stopped };

    void Poll()
    {
        if (FContext.MustEnd())
            End(TEnd::Stopped);
        else if (FDone && FDone())
            End(TEnd::Done);
    }
    void End(TEnd How)
    {
        if (FEnd != TEnd::None)
            return;
        FEnd = How;
        FLoop.exit();
    }

    const TCaptureContext& FContext;
    std::function<bool()> FDone;
    int FTimeoutMs;
    QEventLoop FLoop;
    QTimer FPoll;
    QTimer FDeadline;
    TEnd FEnd = TEnd::None;
};

// Pumps until Done holds (true) or the deadline passes (false).
bool pumpUntil(const TCaptureContext& context, const QDeadlineTimer& deadline, std::function<bool()> done)
{
    return TWait(context, static_cast<int>(deadline.remainingTime()), std::move(done)).Run();
}

bool near(QPointF a, QPointF b)
{
    return qAbs(a.x() - b.x()) < 1 && qAbs(a.y() - b.y()) < 1;
}

// Stops loading and waits until the page says so; loading events that come later would otherwise
// be taken for those of the next navigation.
void stopLoading(const TCaptureContext& context, QWebEnginePage* page)
{
    if (!page->isLoading())
        return;
    page->triggerAction(QWebEnginePage::Stop);
    pumpUntil(context, QDeadlineTimer(StopCapMs), [page] { return !page->isLoading(); });
}

// Loads Url and waits for the navigation to end. A navigation that is replaced (a redirect by
// script) ends as stopped and is followed by the next one; an error page counts as failure. On
// time-out the loading is stopped.
bool navigate(const TCaptureContext& context, QWebEnginePage* page, const QUrl& url, int timeoutMs)
{
    TWait wait(context, timeoutMs);
    bool succeeded = false;
    QObject::connect(page, &QWebEnginePage::loadingChanged, &wait, [&](const QWebEngineLoadingInfo& info) {
        // The parking page's own events may still be on their way.
        if (info.url().scheme() == u"data"_s)
            return;
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
            succeeded = !info.isErrorPage();
        else if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
            return;
        wait.Finish();
    });
    page->load(url);
    const bool ended = wait.Run();
    if (!ended)
        stopLoading(context, page);
    return ended && succeeded;
}

// Leaves the view showing the parking page, so that no frame of an earlier page can pass for one
// of the next. Best effort: the later waits are capped anyway.
void park(const TCaptureContext& context, QWebEnginePage* page)
{
    stopLoading(context, page);
    if (near(page->scrollPosition(), ParkedScroll))
        return;
    page->setHtml(ParkingPage);
    pumpUntil(context, QDeadlineTimer(ParkCapMs),
              [page] { return near(page->scrollPosition(), ParkedScroll) && !page->isLoading(); });
}

// The answer of a script, or an invalid value when it does not come in time. The callback may
// arrive after this returns, so it only touches shared state.
QVariant evaluate(const TCaptureContext& context, QWebEnginePage* page, const QString& script)
{
    struct TState
    {
        QVariant Result;
        QPointer<TWait> Wait;
    };
    auto state = std::make_shared<TState>();
    TWait wait(context, ScriptWaitMs);
    state->Wait = &wait;
    page->runJavaScript(script, [state](const QVariant& result) {
        state->Result = result;
        if (state->Wait)
            state->Wait->Finish();
    });
    wait.Run();
    return state->Result;
}

struct TDocument
{
    QSize Size;        // full scrolled size, as the page reports it
    QPointF ScrollEnd; // where the page stands after scrolling to its end
};

// Without scroll bars a long page still scrolls; the far end tells when a frame at the full size
// arrives (it is back at the top then).
TDocument measureAndScrollToEnd(const TCaptureContext& context, QWebEnginePage* page)
{
    static const QString script = uR"((function() {
        var b = document.body, d = document.documentElement;
        if (!b) return null;
        var w = Math.max(b.scrollWidth, d ? d.scrollWidth : 0);
        var h = Math.max(b.scrollHeight, d ? d.scrollHeight : 0);
        window.scrollTo({left: w, top: h, behavior: 'instant'});
        return [w, h, window.scrollX, window.scrollY];
    })())"_s;
    const QVariantList values = evaluate(context, page, script).toList();
    if (values.size() != 4)
        throw Exception(u"ページの本文を取得できませんでした。"_s);
    return {QSize(values[0].toInt(), values[1].toInt()), QPointF(values[2].toDouble(), values[3].toDouble())};
}

// Counts the frames the view puts on show (its drawing surface renders on a timer of its own)
// and notes when the last one came.
class TFrameWatch : public QObject
{
public:
    explicit TFrameWatch(QWidget* view)
    {
        FTargets.append(view);
        for (QWidget* child : view->findChildren<QWidget*>())
            FTargets.append(child);
        for (const auto& target : FTargets)
            target->installEventFilter(this);
        FSinceLast.start();
    }
    ~TFrameWatch() override
    {
        for (const auto& target : FTargets)
            if (target)
                target->removeEventFilter(this);
    }

    int Frames() const { return FFrames; }
    qint64 QuietFor() const { return FSinceLast.elapsed(); }
    // The quiet time starts again, as if a frame had just come.
    void RestartQuiet() { FSinceLast.restart(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto type = event->type();
        if (type == QEvent::Timer || type == QEvent::Paint || type == QEvent::UpdateRequest) {
            ++FFrames;
            FSinceLast.restart();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QList<QPointer<QWidget>> FTargets;
    int FFrames = 0;
    QElapsedTimer FSinceLast;
};

// Grows the view to the page's full size and returns that size once a frame of it is on show and
// the view has stayed quiet after it.
QSize showWholePage(const TCaptureContext& context, QWebEnginePage* page)
{
    QWebEngineView* view = context.View;
    const QDeadlineTimer deadline(DrawCapMs);
    // The real page's first frame.
    pumpUntil(context, deadline,
              [&] { return !page->contentsSize().isEmpty() && !near(page->scrollPosition(), ParkedScroll); });

    const TDocument document = measureAndScrollToEnd(context, page);
    const QSize size(std::clamp(document.Size.width(), 1, MaxPictureSide),
                     std::clamp(document.Size.height(), 1, MaxPictureSide));
    const bool scrolled = !near(document.ScrollEnd, QPointF(0, 0));
    if (scrolled)
        pumpUntil(context, deadline, [&] { return near(page->scrollPosition(), document.ScrollEnd); });

    TFrameWatch watch(view);
    const bool changed = view->size() != size;
    if (changed)
        view->resize(size);
    if (scrolled) {
        // What is left to scroll once the view has the new size: nothing, unless the page is
        // taller than a picture may be; then back to the top by hand.
        const QPointF left(std::max(0, document.Size.width() - size.width()),
                           std::max(0, document.Size.height() - size.height()));
        const QPointF end(std::min(document.ScrollEnd.x(), left.x()),
                          std::min(document.ScrollEnd.y(), left.y()));
        pumpUntil(context, deadline, [&] { return near(page->scrollPosition(), end); });
        if (!near(end, QPointF(0, 0))) {
            evaluate(context, page, u"window.scrollTo({left: 0, top: 0, behavior: 'instant'}); 0"_s);
            pumpUntil(context, deadline, [&] { return near(page->scrollPosition(), QPointF(0, 0)); });
        }
    } else if (changed) {
        pumpUntil(context, deadline, [&] { return watch.Frames() >= FramesAfterResize; });
    }
    // The frame that was waited for may have been drawn already, or may be drawn only now.
    const bool framesDue = changed || scrolled;
    if (framesDue)
        watch.RestartQuiet();
    pumpUntil(context, deadline,
              [&] { return (!framesDue || watch.Frames() > 0) && watch.QuietFor() >= QuietMs; });
    return size;
}

QImage grabPicture(QWebEngineView* view, QSize size)
{
    QImage picture = view->grab(QRect(QPoint(0, 0), size)).toImage();
    // A scaled screen draws more device pixels than the page has CSS pixels.
    if (!picture.isNull() && picture.size() != size)
        picture = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
}

} // namespace

std::unique_ptr<TJPEGImage> CapturePage(QWebEngineView* Browser, const QString& Url, int SettleSeconds,
                                        int LoadTimeoutMs, const std::function<bool()>& Stopped)
{
    if (!Browser)
        throw EArgumentException(u"ブラウザーがありません。"_s);
    const TCaptureContext context{Browser, Stopped};
    QWebEnginePage* page = silentPageOf(Browser);
    page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    Browser->resize(ViewportBeforeLoading);
    QImage picture;
    try {
        park(context, page);
        if (!navigate(context, page, QUrl(Url), LoadTimeoutMs))
            throw Exception(ConnectFailedMessage);
        if (SettleSeconds > 0)
            TWait(context, std::min(SettleSeconds, MaxSettleSeconds) * 1000).Run();
        const QSize size = showWholePage(context, page);
        picture = grabPicture(Browser, size);
    } catch (...) {
        // A capture given up half-way leaves the view idle and small for the next one.
        if (context.View) {
            page->triggerAction(QWebEnginePage::Stop);
            Browser->resize(ViewportBeforeLoading);
        }
        throw;
    }
    // A tall view keeps large buffers in the renderer; the next capture starts small anyway.
    Browser->resize(ViewportBeforeLoading);

    auto jpeg = std::make_unique<TJPEGImage>();
    jpeg->Assign(picture);
    picture = QImage();
    jpeg->Compress();
    return jpeg;
}

namespace {

// Linux file systems hold names of at most 255 bytes; a longer page name would make every capture
// of its page fail, so its end is cut (never inside a surrogate pair) until the whole name fits.
QString FitFileNameStem(QString Stem, qsizetype SuffixBytes)
{
    constexpr qsizetype MaxNameBytes = 255;
    while (!Stem.isEmpty() && QFile::encodeName(Stem).size() + SuffixBytes > MaxNameBytes) {
        const bool pair =
            Stem.size() >= 2 && Stem.back().isLowSurrogate() && Stem.at(Stem.size() - 2).isHighSurrogate();
        Stem.chop(pair ? 2 : 1);
    }
    return Stem;
}

} // namespace

QString MakeCaptureFileName(const QString& Dir, const QString& Name, TDateTime LastBuildDate, int PageId)
{
    const QString date = u"_%1"_s.arg(FormatDateTime(u"yyyymmddhhnnss"_s, LastBuildDate));
    const QString extension = u".jpg"_s;
    const QString safeName = StringUtility::TFileUtils::GetUsingFileName(Name);
    QString stem = FitFileNameStem(safeName, QFile::encodeName(date + extension).size());
    if (stem.size() == safeName.size())
        return IncludeTrailingPathDelimiter(Dir) + stem + date + extension;
    // Pages whose names differ only past the cut would share one picture. The mark follows the
    // date, where a name that fits, which always ends in its date, can never have it.
    const QString mark = u"~%1"_s.arg(PageId);
    stem = FitFileNameStem(safeName, QFile::encodeName(date + mark + extension).size());
    return IncludeTrailingPathDelimiter(Dir) + stem + date + mark + extension;
}
