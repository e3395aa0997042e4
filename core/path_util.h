// Path helpers. Paths are UTF-8 bytes; only "/" separates and a leading "/" means absolute.
#pragma once

#include <string>

namespace wqz_nimbrel {

inline const std::wstring DIRECTORY_SEPARATOR = L"/";
inline constexpr char kDirectorySeparatorChar = '/';

// The path made absolute against the working directory, with ".", ".." and repeated
// separators removed (symbolic links are not followed). "" stays "". When the working
// directory cannot be read the input comes back unchanged.
std::string resolveAbsolutePath(const std::string& path);

// The part after the last "/"; the whole path when it has none.
std::wstring extractFilename(const std::wstring& path);

// The part before the last "/"; "/" for a file in the root; "" when the path has no "/".
std::string extractDirectory(const std::string& path);

// The working directory as UTF-8, "" when it cannot be read. (posix_path.cpp)
std::string getCurrentWorkingDirectory();

// Lexical normalisation of an absolute path (used by resolveAbsolutePath).
std::string normalizeAbsolutePath(const std::string& absolutePath);

// Joins a folder and a name with one separator between them.
std::string joinPath(const std::string& folder, const std::string& name);

// The hidden name "." + name + suffix of a file kept beside another, within the 255 bytes a
// folder entry may have: when it is shorter than 255 bytes it is whole; otherwise the name is cut
// to exactly 255 bytes and a hash of the whole name keeps names that share their start apart.
std::string hiddenSiblingName(const std::string& name, const std::string& suffix);

}  // namespace wqz_nimbrel
