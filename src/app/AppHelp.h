#pragma once
// The help pages and the addresses the program opens. Every window's Help button and F1 ask for
// the topic of their help context; the main window installs the viewer, and until it does, asking
// for a topic does nothing. The viewer opens the topic's HTML page in the user's browser.
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

using THelpContextHandler = std::function<void(int Context)>;

void SetHelpContextHandler(THelpContextHandler Handler);
void ShowHelpContext(int Context);
// F1 in the window asks for the topic.
void InstallHelpKey(QWidget* Window, int Context);

// The table of contents.
inline constexpr int HelpContentsContext = 0;

// The folder that holds the help pages: beside the program, in the install prefix's share folder,
// or the source tree's pages when the program runs from its build folder.
QString HelpFolder();
// The page of a help context, as a file name in the help folder; the contents for an unknown one.
QString HelpTopicFileName(int Context);
QString HelpTopicPath(int Context);
// The viewer the main window installs: opens the topic's page.
void OpenHelpTopic(int Context);

// Hands an address to the desktop's default program. Where the desktop cannot open it, a warning
// names the page's file or address, so that the user can open it by hand. Tests put an opener of
// their own in place.
using TUrlOpener = std::function<void(const QUrl& Url)>;
void SetUrlOpener(TUrlOpener Opener);
void OpenUrl(const QUrl& Url);
