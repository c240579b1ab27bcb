#include "UtilityVclUtils.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

namespace Utility::VclUtils {

namespace {

// The screen cursor is one entry of our own on Qt's override stack; entries that others push are
// left alone. Arrow means no entry.
Qt::CursorShape ScreenCursor = Qt::ArrowCursor;

} // namespace

Qt::CursorShape GetScreenCursor()
{
    return ScreenCursor;
}

void SetScreenCursor(Qt::CursorShape Cursor)
{
    if (Cursor == ScreenCursor)
        return;
    if (Cursor == Qt::ArrowCursor)
        QGuiApplication::restoreOverrideCursor();
    else if (ScreenCursor == Qt::ArrowCursor)
        QGuiApplication::setOverrideCursor(QCursor(Cursor));
    else
        QGuiApplication::changeOverrideCursor(QCursor(Cursor));
    ScreenCursor = Cursor;
}

TCursorHourGlass::TCursorHourGlass(Qt::CursorShape Cursor) : FCursor(GetScreenCursor())
{
    SetScreenCursor(Cursor);
}

TCursorHourGlass::~TCursorHourGlass()
{
    SetScreenCursor(FCursor);
}

std::shared_ptr<ICursorHourGlass> CreateCursorHourGlass(Qt::CursorShape Cursor)
{
    auto result = std::make_shared<TCursorHourGlass>(Cursor);
    QCoreApplication::processEvents();
    return result;
}

} // namespace Utility::VclUtils
