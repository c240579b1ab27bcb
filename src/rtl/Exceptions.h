#pragma once
// The exception classes every library throws. Messages are user-facing text.
#include <QByteArray>
#include <QString>
#include <exception>

class Exception : public std::exception
{
public:
    explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}
    const QString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

#define RAVEL_DECLARE_EXCEPTION(Name, Base)                                                                  \
    class Name : public Base                                                                                 \
    {                                                                                                        \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
    };

RAVEL_DECLARE_EXCEPTION(EArgumentException, Exception)
RAVEL_DECLARE_EXCEPTION(EArgumentOutOfRangeException, EArgumentException)
RAVEL_DECLARE_EXCEPTION(EConvertError, Exception)
RAVEL_DECLARE_EXCEPTION(EStreamError, Exception)
RAVEL_DECLARE_EXCEPTION(EFOpenError, EStreamError)
RAVEL_DECLARE_EXCEPTION(EFCreateError, EStreamError)
RAVEL_DECLARE_EXCEPTION(EAbort, Exception)
RAVEL_DECLARE_EXCEPTION(ENotSupportedException, Exception)
// An index outside a list, or a key a dictionary does not hold (or already holds).
RAVEL_DECLARE_EXCEPTION(EListError, Exception)
// A code page or encoding that no converter handles.
RAVEL_DECLARE_EXCEPTION(EEncodingError, Exception)
// Errors of the database engine; the message is the engine's full text.
RAVEL_DECLARE_EXCEPTION(EDatabaseError, Exception)
// Network failures (HTTP, FTP); the message says what failed and why.
RAVEL_DECLARE_EXCEPTION(ENetworkError, Exception)

// An operating-system input/output failure; ErrorCode is errno where one is known.
class EInOutError : public Exception
{
public:
    explicit EInOutError(QString message, int errorCode = 0)
        : Exception(std::move(message)), ErrorCode(errorCode)
    {
    }
    int ErrorCode;
};

// A file could not be made because its folder does not exist; ErrorCode is ENOENT or ENOTDIR.
RAVEL_DECLARE_EXCEPTION(EDirectoryNotFoundException, EInOutError)

// Text of the last operating-system error, as the user should read it.
QString SysErrorMessage(int errorCode);

// The message of any exception: ours, a standard one's text, or empty for anything else.
QString ExceptionMessage(const std::exception_ptr& error);
