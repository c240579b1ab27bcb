#pragma once
// The tool bar's pictures: the desktop theme's icon where the desktop has one, else a small
// drawing of our own, so that the tool bar is never blank on a bare machine.
#include <QIcon>
#include <QString>

enum class TToolIcon { Open, Fetch, MakeHtml, Upload, ProcessAll, Timer };

// The icon the tool bar shows.
QIcon ToolIcon(TToolIcon Kind);
// The theme name looked up first.
QString ToolIconThemeName(TToolIcon Kind);
// Our own drawing, whatever the theme.
QIcon DrawnToolIcon(TToolIcon Kind);
