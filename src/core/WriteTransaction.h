#pragma once
// The table operations' write rule: commit when the work succeeds; on any error roll the
// connection's transaction back and let the error go on.
#include "Connection.h"

#include <exception>
#include <type_traits>

// Runs the work; on any error rolls the connection's transaction back and raises the error again.
template <typename Work> auto RollbackOnError(Db::Connection& Connection, Work&& work) -> decltype(work())
{
    try {
        return work();
    } catch (...) {
        // A failing rollback must not hide the error that caused it.
        try {
            Connection.Rollback();
        } catch (const std::exception&) {
        }
        throw;
    }
}

// As RollbackOnError, and commits when the work succeeded.
template <typename Work> auto CommitOrRollback(Db::Connection& Connection, Work&& work) -> decltype(work())
{
    return RollbackOnError(Connection, [&]() -> decltype(work()) {
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            Connection.Commit();
        } else {
            auto result = work();
            Connection.Commit();
            return result;
        }
    });
}
