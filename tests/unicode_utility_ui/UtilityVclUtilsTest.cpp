#include "UtilityVclUtils.h"
#include "StringUtility.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Utility::VclUtils;

namespace {

// The shape Qt shows: the top override entry, Arrow when there is none.
Qt::CursorShape ShownCursor()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}

class HourGlassTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SetScreenCursor(Qt::ArrowCursor);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "an override entry was left behind";
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }
};

TEST_F(HourGlassTest, TheFacadeHandsOutTheSameHourGlass)
{
    {
        auto hourGlass = StringUtility::TUtility::CreateCursorHourGlass();
        EXPECT_EQ(ShownCursor(), Qt::WaitCursor);
    }
    EXPECT_EQ(ShownCursor(), Qt::ArrowCursor);
}

TEST_F(HourGlassTest, ShowsTheCursorWhileHeldAndRestoresTheDefault)
{
    {
        auto hourGlass = CreateCursorHourGlass(Qt::WaitCursor);
        EXPECT_EQ(ShownCursor(), Qt::WaitCursor);
        EXPECT_EQ(GetScreenCursor(), Qt::WaitCursor);
    }
    EXPECT_EQ(ShownCursor(), Qt::ArrowCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(HourGlassTest, TheLastReferenceRestores)
{
    auto first = CreateCursorHourGlass();
    auto copy = first;
    first.reset();
    EXPECT_EQ(ShownCursor(), Qt::WaitCursor);
    copy.reset();
    EXPECT_EQ(ShownCursor(), Qt::ArrowCursor);
}

TEST_F(HourGlassTest, ReleaseOrderDecidesTheCursorLeft)
{
    struct Case
    {
        const char* name;
        bool reverseOrder;
        Qt::CursorShape left;
    };
    const Case cases[] = {
        {"reverse order restores the cursor of before the first", true, Qt::ArrowCursor},
        {"creation order leaves what the last released handle found", false, Qt::WaitCursor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto outer = CreateCursorHourGlass(Qt::WaitCursor);
        auto inner = CreateCursorHourGlass(Qt::WaitCursor);
        if (c.reverseOrder) {
            inner.reset();
            outer.reset();
        } else {
            outer.reset();
            inner.reset();
        }
        EXPECT_EQ(ShownCursor(), c.left);
        SetScreenCursor(Qt::ArrowCursor);
    }
}

TEST_F(HourGlassTest, NestedHandlesOfDifferentCursorsUnwindStepByStep)
{
    auto busy = CreateCursorHourGlass(Qt::WaitCursor);
    {
        auto cross = CreateCursorHourGlass(Qt::CrossCursor);
        EXPECT_EQ(ShownCursor(), Qt::CrossCursor);
    }
    EXPECT_EQ(ShownCursor(), Qt::WaitCursor);
    busy.reset();
    EXPECT_EQ(ShownCursor(), Qt::ArrowCursor);
}

TEST_F(HourGlassTest, AnOverrideOfSomeoneElseIsLeftInPlace)
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::IBeamCursor));
    {
        auto hourGlass = CreateCursorHourGlass();
        EXPECT_EQ(ShownCursor(), Qt::WaitCursor);
    }
    EXPECT_EQ(ShownCursor(), Qt::IBeamCursor);
    QGuiApplication::restoreOverrideCursor();
}

TEST_F(HourGlassTest, PumpsWaitingEventsBeforeReturning)
{
    bool handled = false;
    QTimer::singleShot(0, [&handled] { handled = true; });
    auto hourGlass = CreateCursorHourGlass();
    EXPECT_TRUE(handled);
}

} // namespace
