#pragma once
// The help topics of the windows' Help buttons. The main window installs the viewer; until it
// does, asking for a topic does nothing.
#include <functional>

using THelpContextHandler = std::function<void(int Context)>;

void SetHelpContextHandler(THelpContextHandler Handler);
void ShowHelpContext(int Context);
