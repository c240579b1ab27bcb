#include "AppHelp.h"

#include <utility>

namespace {

THelpContextHandler& Handler()
{
    static THelpContextHandler handler;
    return handler;
}

} // namespace

void SetHelpContextHandler(THelpContextHandler NewHandler)
{
    Handler() = std::move(NewHandler);
}

void ShowHelpContext(int Context)
{
    if (Handler())
        Handler()(Context);
}
