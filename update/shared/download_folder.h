// The private folder an update archive is downloaded into: made fresh with mode 0700 under
// the temporary folder, so no other user of the machine can replace the archive between the
// download, its verification and the hand-over.
#pragma once

#include <string>

namespace nimbrel {

// $TMPDIR when it is an absolute path, else "/tmp"; without a trailing "/".
std::string TemporaryFolder();

// A new folder "nimbrel_update_XXXXXX" in the temporary folder; "" when it cannot be made.
std::string CreatePrivateDownloadFolder();

// Removes the folder when it is empty; anything still in it (an archive handed over) stays.
void RemoveFolderIfEmpty(const std::string& folder);

// Removes one file; false when it exists and cannot be removed.
bool RemoveFile(const std::string& path);

// True when the path names a file directly inside a download folder of the temporary folder
// ("<temporary folder>/nimbrel_update_XXXXXX/<name>"), judged by the path alone.
bool IsDownloadedArchivePath(const std::string& path);

// Removes such a file when the folder is still this user's private folder (a real folder, not
// a link, owned by this user, closed to others) and the file a regular file of this user, then
// the folder when that left it empty. False when the file exists and is not removed.
bool RemoveDownloadedArchive(const std::string& path);

// After the archive at such a path went another way (patchkin deletes its source itself): removes
// its download folder when it is empty and still this user's private folder. True when removed.
bool RemoveEmptyDownloadFolderOf(const std::string& archivePath);

}  // namespace nimbrel
