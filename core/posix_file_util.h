// Helpers that the POSIX file layers share (posix_file.cpp, posix_save_journal_file.cpp): not
// for portable code.
#pragma once

#include <string>

namespace wqz_nimbrel::posix_file_util {

// The file that a symbolic link finally names; the path itself when it is no link.
std::string followLinks(const std::string& path);
// The folder of a path; "." for a bare name.
std::string folderOf(const std::string& target);
// The hidden temporary names of a target: "." + its name + ".nimbrel-", then six characters
// that mkostemp chooses (the name cut and hashed when too long).
std::string temporaryPrefix(const std::string& target);
// Makes the folder's entries (a rename, a removal) durable: 0, or the errno of the failure.
int syncFolder(const std::string& folder);
// Creates, opens and locks (flock) a new temporary file for the target, mode 0600; -1 on
// failure with errno set.
int createLockedTemporary(const std::string& folder, const std::string& target, std::string& tmpPath);

}  // namespace wqz_nimbrel::posix_file_util
