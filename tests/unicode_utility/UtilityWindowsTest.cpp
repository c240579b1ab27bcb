#include "UtilityWindows.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

using Utility::Windows::TShell;

class ShellFoldersTest : public TempHomeTest
{
};

TEST_F(ShellFoldersTest, SpecialFoldersFollowTheUsersFoldersWithoutTrailingDelimiter)
{
    const QString home = TempPath(QStringLiteral("home"));
    EXPECT_EQ(TShell::GetSpecialFolderLocation(26, 0), home + QStringLiteral("/.config"));
    EXPECT_EQ(TShell::GetSpecialFolderLocation(5, 0), home + QStringLiteral("/Documents"));
    qputenv("XDG_DOCUMENTS_DIR", QFile::encodeName(home + QStringLiteral("/Docs/")));
    EXPECT_EQ(TShell::GetSpecialFolderLocation(5, 0), home + QStringLiteral("/Docs"));
    EXPECT_EQ(TShell::GetSpecialFolderLocation(12345, 0), QString());
}

TEST_F(ShellFoldersTest, OpeningAnAddressNothingCanOpenIsSilent)
{
    EXPECT_NO_THROW(TShell::OpenWebSite(QStringLiteral("nosuchscheme://nowhere"), 0));
}
