#pragma once
// Pictures of ranking web pages: the page is loaded into the main window's browser view, left to
// settle, grown to its full scrolled size and drawn into a JPEG image.
#include "DateTime.h"
#include "Jpeg.h"

#include <QString>
#include <functional>
#include <memory>

class QWebEngineView;

// How long the page may take to load before the capture gives up.
inline constexpr int CaptureLoadTimeoutMs = 30000;

// Loads Url into Browser (which must live in a shown window; a hidden view draws nothing), waits
// until it has loaded, then SettleSeconds more, and returns the whole scrolled page (at most
// 32767 px a side) as a compressed JPEG image, baseline, quality 90. The caller saves it
// (TJPEGImage::SaveToFile). Throws Exception "ランキングページに接続できませんでした。" when the
// page has not loaded within LoadTimeoutMs (loading is stopped) or cannot be loaded at all (refused,
// error status); Exception when the document has no body.
// Every wait pumps the message queue and ends at once, with EAbort, when the view is destroyed,
// when Stopped (asked every few milliseconds) returns true, or when the application quits (its
// nested event loops no longer wait then); the view's loading is stopped and no timer of the
// capture is left behind.
// The view's page is replaced by one that shows no dialogs of its own.
std::unique_ptr<TJPEGImage> CapturePage(QWebEngineView* Browser, const QString& Url, int SettleSeconds,
                                        int LoadTimeoutMs = CaptureLoadTimeoutMs,
                                        const std::function<bool()>& Stopped = {});

// Dir (with a trailing '/') + "<safe page name>_<yyyymmddhhnnss>.jpg"; a page name too long for
// the file system is cut at its end and "~<PageId>" follows the date, so that the name fits in 255
// bytes and stays the page's own.
QString MakeCaptureFileName(const QString& Dir, const QString& Name, TDateTime LastBuildDate, int PageId);
