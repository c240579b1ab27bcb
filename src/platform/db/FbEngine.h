#pragma once
// The embedded Firebird engine: process-wide set-up and the translation of engine errors.
#include <QByteArray>
#include <QString>

namespace Firebird {
class IMaster;
class IStatus;
class IUtil;
} // namespace Firebird

namespace Db {

// Call before the first attach; safe to call again. Points the engine's lock folder at a folder of
// the user's own unless FIREBIRD_LOCK is already set, so that a normal user never meets another
// user's /tmp/firebird.
void InitializeEngine();

Firebird::IMaster* Master();
Firebird::IUtil* Util();

// The engine's full message for a failed status vector.
QString StatusMessage(Firebird::IStatus* status);
// Throws EDatabaseError with the status's message when it holds an error.
void CheckStatus(Firebird::IStatus* status);

// Attachment options every connection and service uses.
inline constexpr const char* UserName = "sysdba";
inline constexpr const char* ProviderConfig = "Providers=Engine12";

} // namespace Db
