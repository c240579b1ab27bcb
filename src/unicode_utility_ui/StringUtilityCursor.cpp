// The facade's cursor member lives with the cursor it forwards to, so that the text library
// stays free of widgets.
#include "StringUtility.h"
#include "UtilityVclUtils.h"

namespace StringUtility {

std::shared_ptr<Utility::VclUtils::ICursorHourGlass> TUtility::CreateCursorHourGlass(Qt::CursorShape Cursor)
{
    return Utility::VclUtils::CreateCursorHourGlass(Cursor);
}

} // namespace StringUtility
