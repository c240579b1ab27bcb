#include "PageCapture.h"

#include "Exceptions.h"
#include "StringUtility.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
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
constexpr int SettlePollMs = 1000;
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

// The message queue is pumped while the capture waits, so the window may go away meanwhile.
void checkAlive(const QPointer<QWebEngineView>& view)
{
    if (!view)
        throw EAbort(u"ブラウザーが閉じられたため、キャプチャを中止しました。"_s);
}

void pumpFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Pumps until Done holds (true) or the deadline passes (false).
bool pumpUntil(const QPointer<QWebEngineView>& view, const QDeadlineTimer& deadline,
               const std::function<bool()>& done)
{
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        pumpFor(PollMs);
        checkAlive(view);
    }
    return true;
}

bool near(QPointF a, QPointF b)
{
    return qAbs(a.x() - b.x()) < 1 && qAbs(a.y() - b.y()) < 1;
}

// Stops loading and waits until the page says so; loading events that come later would otherwise
// be taken for those of the next navigation.
void stopLoading(const QPointer<QWebEngineView>& view, QWebEnginePage* page)
{
    if (!page->isLoading())
        return;
    page->triggerAction(QWebEnginePage::Stop);
    pumpUntil(view, QDeadlineTimer(StopCapMs), [&] { return !page->isLoading(); });
}

// Loads Url and waits for the navigation to end. A navigation that is replaced (a redirect by
// script) ends as stopped and is followed by the next one; an error page counts as failure. On
// time-out the loading is stopped.
bool navigate(const QPointer<QWebEngineView>& view, QWebEnginePage* page, const QUrl& url, int timeoutMs)
{
    QEventLoop loop;
    bool succeeded = false;
    const auto connection = QObject::connect(
        page, &QWebEnginePage::loadingChanged, &loop, [&](const QWebEngineLoadingInfo& info) {
            // The parking page's own events may still be on their way.
            if (info.url().scheme() == u"data"_s)
                return;
            if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
                succeeded = !info.isErrorPage();
            else if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
                return;
            loop.exit(1);
        });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    page->load(url);
    const bool ended = loop.exec() == 1;
    QObject::disconnect(connection);
    checkAlive(view);
    if (!ended)
        stopLoading(view, page);
    return ended && succeeded;
}

// Leaves the view showing the parking page, so that no frame of an earlier page can pass for one
// of the next. Best effort: the later waits are capped anyway.
void park(const QPointer<QWebEngineView>& view, QWebEnginePage* page)
{
    stopLoading(view, page);
    if (near(page->scrollPosition(), ParkedScroll))
        return;
    page->setHtml(ParkingPage);
    pumpUntil(view, QDeadlineTimer(ParkCapMs),
              [&] { return near(page->scrollPosition(), ParkedScroll) && !page->isLoading(); });
}

// The answer of a script, or an invalid value when it does not come in time. The callback may
// arrive after this returns, so it only touches shared state.
QVariant evaluate(const QPointer<QWebEngineView>& view, QWebEnginePage* page, const QString& script)
{
    struct TState
    {
        QVariant Result;
        QPointer<QEventLoop> Loop;
    };
    auto state = std::make_shared<TState>();
    QEventLoop loop;
    state->Loop = &loop;
    page->runJavaScript(script, [state](const QVariant& result) {
        state->Result = result;
        if (state->Loop)
            state->Loop->quit();
    });
    QTimer::singleShot(ScriptWaitMs, &loop, &QEventLoop::quit);
    QObject::connect(page, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    checkAlive(view);
    return state->Result;
}

struct TDocument
{
    QSize Size;        // full scrolled size, as the page reports it
    QPointF ScrollEnd; // where the page stands after scrolling to its end
};

// Without scroll bars a long page still scrolls; the far end tells when a frame at the full size
// arrives (it is back at the top then).
TDocument measureAndScrollToEnd(const QPointer<QWebEngineView>& view, QWebEnginePage* page)
{
    static const QString script = uR"((function() {
        var b = document.body, d = document.documentElement;
        if (!b) return null;
        var w = Math.max(b.scrollWidth, d ? d.scrollWidth : 0);
        var h = Math.max(b.scrollHeight, d ? d.scrollHeight : 0);
        window.scrollTo({left: w, top: h, behavior: 'instant'});
        return [w, h, window.scrollX, window.scrollY];
    })())"_s;
    const QVariantList values = evaluate(view, page, script).toList();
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
QSize showWholePage(const QPointer<QWebEngineView>& view, QWebEnginePage* page)
{
    const QDeadlineTimer deadline(DrawCapMs);
    // The real page's first frame.
    pumpUntil(view, deadline,
              [&] { return !page->contentsSize().isEmpty() && !near(page->scrollPosition(), ParkedScroll); });

    const TDocument document = measureAndScrollToEnd(view, page);
    const QSize size(std::clamp(document.Size.width(), 1, MaxPictureSide),
                     std::clamp(document.Size.height(), 1, MaxPictureSide));
    const bool scrolled = !near(document.ScrollEnd, QPointF(0, 0));
    if (scrolled)
        pumpUntil(view, deadline, [&] { return near(page->scrollPosition(), document.ScrollEnd); });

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
        pumpUntil(view, deadline, [&] { return near(page->scrollPosition(), end); });
        if (!near(end, QPointF(0, 0))) {
            evaluate(view, page, u"window.scrollTo({left: 0, top: 0, behavior: 'instant'}); 0"_s);
            pumpUntil(view, deadline, [&] { return near(page->scrollPosition(), QPointF(0, 0)); });
        }
    } else if (changed) {
        pumpUntil(view, deadline, [&] { return watch.Frames() >= FramesAfterResize; });
    }
    // The frame that was waited for may have been drawn already, or may be drawn only now.
    const bool framesDue = changed || scrolled;
    if (framesDue)
        watch.RestartQuiet();
    pumpUntil(view, deadline,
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

QString includeTrailingPathDelimiter(const QString& dir)
{
    return dir.endsWith(u'/') ? dir : dir + u'/';
}

} // namespace

std::unique_ptr<TJPEGImage> CapturePage(QWebEngineView* Browser, const QString& Url, int SettleSeconds,
                                        int LoadTimeoutMs)
{
    if (!Browser)
        throw EArgumentException(u"ブラウザーがありません。"_s);
    const QPointer<QWebEngineView> view(Browser);
    QWebEnginePage* page = silentPageOf(view);
    page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    view->resize(ViewportBeforeLoading);
    park(view, page);

    if (!navigate(view, page, QUrl(Url), LoadTimeoutMs))
        throw Exception(ConnectFailedMessage);

    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < qint64(SettleSeconds) * 1000) {
        pumpFor(SettlePollMs);
        checkAlive(view);
    }

    const QSize size = showWholePage(view, page);
    QImage picture = grabPicture(view, size);
    // A tall view keeps large buffers in the renderer; the next capture starts small anyway.
    view->resize(ViewportBeforeLoading);

    auto jpeg = std::make_unique<TJPEGImage>();
    jpeg->Assign(picture);
    picture = QImage();
    jpeg->Compress();
    return jpeg;
}

QString MakeCaptureFileName(const QString& Dir, const QString& Name, TDateTime LastBuildDate)
{
    return includeTrailingPathDelimiter(Dir) +
           u"%1_%2.jpg"_s.arg(StringUtility::TFileUtils::GetUsingFileName(Name),
                              FormatDateTime(u"yyyymmddhhnnss"_s, LastBuildDate));
}
