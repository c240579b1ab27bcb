#pragma once
// The busy cursor as an owned handle: while a handle lives the screen shows its cursor, and
// releasing the handle puts back the cursor it found. The screen cursor is an entry of this unit's
// own on Qt's override-cursor stack; the default cursor (Qt::ArrowCursor) is no entry, under which
// widgets show their own cursors.
#include <Qt>
#include <memory>

namespace Utility::VclUtils {

class ICursorHourGlass
{
public:
    virtual ~ICursorHourGlass() = default;
};

class TCursorHourGlass : public ICursorHourGlass
{
public:
    explicit TCursorHourGlass(Qt::CursorShape Cursor);
    ~TCursorHourGlass() override;
    TCursorHourGlass(const TCursorHourGlass&) = delete;
    TCursorHourGlass& operator=(const TCursorHourGlass&) = delete;

private:
    Qt::CursorShape FCursor; // the screen cursor found at construction
};

// Sets the screen cursor and pumps the event queue once so that it shows before the caller's work
// starts (other handlers may run during the call). Main thread only.
std::shared_ptr<ICursorHourGlass> CreateCursorHourGlass(Qt::CursorShape Cursor = Qt::WaitCursor);

// The screen cursor this unit set; Qt::ArrowCursor when it set none.
Qt::CursorShape GetScreenCursor();
// Qt::ArrowCursor removes this unit's override entry; any other shape installs or changes it.
void SetScreenCursor(Qt::CursorShape Cursor);

} // namespace Utility::VclUtils
