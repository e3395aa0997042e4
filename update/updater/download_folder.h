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

}  // namespace nimbrel
