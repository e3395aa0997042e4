// The Python runtime that the plug-ins run on: a standalone CPython 3.13 build installed into
// the user's local data folder. PythonDownloader knows where it lives, downloads the archive
// over verified HTTPS, checks its SHA-256 before anything is unpacked, and unpacks it into a
// staging folder that is moved into place only when complete.
#pragma once

#include <functional>
#include <string>

namespace wqz_nimbrel {

using PythonProgressCallback = std::function<void(uint64_t done, uint64_t total)>;

class PythonDownloader {
public:
    PythonDownloader() = default;

    void setInstallDir(const std::string& dir) { installDir = dir; }
    // The install folder: installDir, or the default folder when it is empty.
    std::string getInstallDir() const;
    void setDownloadUrl(const std::string& url) { downloadUrl = url; }
    // downloadUrl, or the default address when it is empty.
    std::string getDownloadUrl() const;
    // "<local data folder>/Nimbrel"; "" when there is no usable folder.
    static std::string getDefaultInstallDir();
    std::string getPythonHome() const;
    // The runtime library in the home.
    std::string getLibraryPath() const;
    bool isInstalled() const;
    std::string getArchivePath() const;
    bool hasSystemPython() const { return false; }

    // The checksum file published with the release ("<digest>  <file name>" lines); empty: the
    // file SHA256SUMS beside the archive.
    void setChecksumUrl(const std::string& url) { checksumUrl = url; }
    std::string getChecksumUrl() const;
    // A digest that replaces the checksum file (64 hexadecimal digits); empty: the build's
    // pinned digest, if any.
    void setExpectedSha256(const std::string& digest) { expectedSha256 = digest; }
    // A PEM file trusted beside the system's certificates (tests use their own server's).
    void setCaFile(const std::string& file) { caFile = file; }

    // Installs the runtime; the progress callback is not called. False with a text.
    bool download(std::string& error, const PythonProgressCallback& progress);
    // Unpacks the archive into folder through a staging folder; refuses an archive with an
    // entry that would land outside it. False with a text.
    bool extractArchive(const std::string& archive, const std::string& folder, std::string& error);
    // Deletes the Python home with everything in it.
    bool remove(std::string& error);

private:
    bool fetchExpectedDigest(const std::string& url, std::string& digest, std::string& error) const;

    std::string installDir;
    std::string downloadUrl;
    std::string checksumUrl;
    std::string expectedSha256;
    std::string caFile;
};

// The name the release lists for url: the last path step with %XX escapes decoded.
std::string ArchiveNameOfUrl(const std::string& url);

// The digest that a "<digest>  <name>" (or "<digest> *<name>") checksum file lists for name,
// in lower case; "" when it lists none.
std::string FindChecksum(const std::string& checksumFile, const std::string& name);

// "<local data>/Nimbrel": $XDG_DATA_HOME when it is absolute, else ~/.local/share; "" when
// neither can be found. (posix_local_data_folder.cpp)
std::string LocalDataFolder();

}  // namespace wqz_nimbrel
