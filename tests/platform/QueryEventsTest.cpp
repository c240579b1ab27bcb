// The query's open and close handlers, and a close that meets an open running on another thread.
#include "Connection.h"
#include "Exceptions.h"
#include "Query.h"
#include "TestEnv.h"

#include <QStringList>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

class QueryEventsTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        Conn.Params().SetValue(u"Database"_s, TempPath(u"events.fdb"_s));
        Conn.Params().SetValue(u"User_Name"_s, u"sysdba"_s);
        Conn.Params().SetValue(u"Password"_s, u"pondlatch"_s);
        Conn.Params().SetValue(u"CreateDatabase"_s, u"Yes"_s);
        Conn.Open();
        Conn.ExecSQL(u"CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY)"_s);
        Conn.ExecSQL(u"INSERT INTO T VALUES (1)"_s);
    }

    Db::Connection Conn;
};

TEST_F(QueryEventsTest, HandlersRunAroundAnOpenAndAfterAClose)
{
    Db::Transaction readOnly(Conn, true);
    Db::Query q(Conn, &readOnly);
    q.SetSQL(u"select ID from T"_s);
    QStringList events;
    q.BeforeOpen = [&] {
        events << (q.Active() ? u"before-open while open"_s : u"before-open"_s);
        readOnly.StartTransaction();
    };
    q.AfterClose = [&] {
        events << u"after-close"_s;
        readOnly.Rollback();
    };

    q.Close(); // not open: no handler
    q.Open();
    EXPECT_TRUE(readOnly.Active());
    q.Close();
    EXPECT_FALSE(readOnly.Active());
    EXPECT_EQ(events, (QStringList{u"before-open"_s, u"after-close"_s}));

    // A failing handler leaves the query closed.
    q.BeforeOpen = [] {
        throw EDatabaseError(u"refused"_s);
    };
    EXPECT_THROW(q.Open(), EDatabaseError);
    EXPECT_FALSE(q.Active());
    q.Close();
    EXPECT_EQ(events.size(), 2);
}

TEST_F(QueryEventsTest, ACloseWaitsForAnOpenOnAnotherThread)
{
    Db::Query q(Conn);
    q.SetSQL(u"select ID from T"_s);
    std::atomic<bool> inOpen{false};
    std::atomic<bool> go{false};
    q.BeforeOpen = [&] {
        inOpen = true;
        while (!go)
            std::this_thread::yield();
    };
    std::thread opener([&] { q.Open(); });
    while (!inOpen)
        std::this_thread::yield();
    std::thread closer([&] { q.Close(); });
    // Time for the close to reach the query while the open still runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    go = true;
    opener.join();
    closer.join();
    // The close came after the whole open, so nothing of it is left.
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(q.RecordCount(), 0u);
}

} // namespace
