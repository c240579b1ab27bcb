#pragma once
// Temporary files and folders that remove themselves: the handle owns the file or folder, and
// releasing its last reference deletes it (a folder with everything in it, to the trash when
// asked). Removal at release never raises.
#include <QString>
#include <memory>

namespace Utility::Common {

class ITempFile
{
public:
    virtual ~ITempFile() = default;
    virtual QString GetFileName() const = 0;
};

class ITempDirectory
{
public:
    virtual ~ITempDirectory() = default;
    // The folder's full name, ending in "/".
    virtual QString GetPath() const = 0;
};

// A new empty file with a unique name in the user's temporary folder; with Ext (".csv" or "csv")
// its name ends in that extension. Throws EInOutError when it cannot be created.
std::shared_ptr<ITempFile> CreateTempFile(const QString& Ext = QString());
// Copies SourceFileName to DestFileName, replacing an existing file, and owns DestFileName.
// Throws EInOutError when the copy fails.
std::shared_ptr<ITempFile> CreateTempFile(const QString& SourceFileName, const QString& DestFileName);

// A new empty folder with a unique name in Directory (the user's temporary folder when empty).
// Throws EInOutError when it cannot be created.
std::shared_ptr<ITempDirectory> CreateTempDirectory(bool GoTrashBox);
std::shared_ptr<ITempDirectory> CreateTempDirectory(const QString& Directory, bool GoTrashBox);
// A folder name given alone would silently pick the Boolean overload.
std::shared_ptr<ITempDirectory> CreateTempDirectory(const char*) = delete;

} // namespace Utility::Common
