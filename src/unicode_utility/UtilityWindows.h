#pragma once
// Shell services: the user's special folders and opening an address in the default browser.
#include <QString>

namespace Utility::Windows {

// Folder numbers the program asks for, with the values callers pass.
constexpr int CSIDL_PERSONAL = 5; // documents
constexpr int CSIDL_STARTUP = 7;  // autostart
constexpr int CSIDL_APPDATA = 26; // per-user application data (settings)

struct TShell
{
    // The folder's path without a trailing delimiter; empty when the folder is unknown.
    // Handle is accepted for callers written against window handles and not used.
    static QString GetSpecialFolderLocation(int CSIDL, quintptr Handle = 0);
    // Opens the address with the desktop's default handler; a failure is silent.
    static void OpenWebSite(const QString& URL, quintptr Handle = 0);
};

} // namespace Utility::Windows
