// The editor's side of the hand-over to patchkin: tells whether the program folder can be
// written, and starts patchkin on a verified archive. patchkin is moved to "patchkin_old" and
// that copy is started detached (its own session, no inherited descriptors), so that the
// archive can bring a new "patchkin"; the editor then quits and patchkin waits for it.
#pragma once

#include <string>

namespace nimbrel {

class UpdateInstaller {
public:
    std::string lastError;

    // The running program's full path; "" when it cannot be read.
    std::string GetCurrentAppPath() const;
    // That path up to its last "/"; the whole path when it has none.
    std::string GetAppDirectory() const;
    // Creates and removes "update_test.tmp" in the program folder.
    bool CanUpdate() const;
    // Opens an http or https address in the user's browser; anything else is refused.
    static bool OpenUrl(const std::string& url);

    // targetDir empty: the program folder.
    bool Install(const std::string& archivePath, const std::string& targetDir);
    bool LaunchHelper(const std::string& archivePath, const std::string& targetDir, const std::string& exeName);
};

// True when a file can be created in the folder (the file is removed again).
bool CanWriteFolder(const std::string& folder);

// True for an address beginning with "http://" or "https://", letters in any case.
bool IsWebAddress(const std::string& url);

// Hands the address to the desktop's default handler (gio_open_url.cpp).
bool LaunchDefaultBrowser(const std::string& url);

}  // namespace nimbrel
