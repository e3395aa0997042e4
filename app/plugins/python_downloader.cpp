/*
 * Installs a Python runtime into the user's data folder. The expected SHA-256 comes from a pinned
 * value or the release's SHA256SUMS list; the archive is downloaded, checked against it, and its
 * tar listing is screened entry by entry. It is then unpacked into a random staging folder whose
 * python folder is moved into place. isInstalled, which only looks for the interpreter file, is
 * checked at the start and end of each download.
 */
#include "app/plugins/python_downloader.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <future>
#include <random>
#include <sstream>
#include <vector>

#include "app/plugins/tar_archive.h"
#include "update/http/http_client.h"
#include "update/shared/sha256_file.h"

#ifndef NIMBREL_PYTHON_URL
#define NIMBREL_PYTHON_URL ""
#endif
#ifndef NIMBREL_PYTHON_SHA256
#define NIMBREL_PYTHON_SHA256 ""
#endif

namespace wqz_nimbrel {

namespace fs = std::filesystem;

namespace {

// Paths under the install folder: the archive is written there, unpacked into kHomeName, and the
// file at kMarker inside that home is the only test of an installed runtime.
constexpr const char* kArchiveName = "python-3.13.12.tar.gz";
constexpr const char* kHomeName = "python";
constexpr const char* kMarker = "bin/python3.13";
constexpr const char* kLibrary = "lib/libpython3.13.so.1.0";

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// True only for exactly 64 hex digits in either case; FindChecksum lowercases what it returns.
bool isDigest(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); });
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// A folder of its own beside the target, so that nothing half-unpacked ever has the target's name.
bool makeStagingFolder(const std::string& folder, fs::path& staging) {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        // create_directory is false when the name already exists, so a fresh random name is tried
        // up to 16 times before giving up.
        staging = fs::path(folder) / (".python-staging-" + std::to_string(random()));
        std::error_code ec;
        if (fs::create_directory(staging, ec)) return true;
    }
    return false;
}

// Downloads url into path on the client's thread and waits for the end.
bool downloadFile(nimbrel::IHttpClient& client, const std::string& url, const std::string& path, std::string& error) {
    // The promise sits in a shared_ptr copied into the callback, so it lives as long as the
    // callback does; get blocks this thread until the callback stores the result.
    auto result = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    auto finished = result->get_future();
    client.DownloadFile(url, path, nullptr,
                        [result](bool ok, const std::string& text) { result->set_value({ok, text}); });
    auto [ok, text] = finished.get();
    error = text;
    return ok;
}

}  // namespace

// Cuts the query and fragment, takes what follows the last slash (the whole string when there is
// none) and decodes %XX escapes; for ".../dl/py%20x.tar.gz?v=2" it gives "py x.tar.gz".
std::string ArchiveNameOfUrl(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    std::string last = path.substr(path.find_last_of('/') + 1);
    std::string name;
    for (size_t i = 0; i < last.size(); ++i) {
        if (last[i] == '%' && i + 2 < last.size() && hexValue(last[i + 1]) >= 0 && hexValue(last[i + 2]) >= 0) {
            name += static_cast<char>(hexValue(last[i + 1]) * 16 + hexValue(last[i + 2]));
            i += 2;
        } else {
            name += last[i];
        }
    }
    return name;
}

// Reads sha256sum output: 64 hex digits, a space, then the name with an optional leading space or
// '*' for binary mode. CRLF endings are accepted, the first matching line wins, and no match gives
// an empty string.
std::string FindChecksum(const std::string& checksumFile, const std::string& name) {
    std::istringstream lines(checksumFile);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() < 66 || !isDigest(line.substr(0, 64)) || line[64] != ' ') continue;
        std::string listed = line.substr(65);
        if (!listed.empty() && (listed[0] == ' ' || listed[0] == '*')) listed.erase(0, 1);
        if (listed == name) return lower(line.substr(0, 64));
    }
    return {};
}

std::string PythonDownloader::getInstallDir() const { return installDir.empty() ? getDefaultInstallDir() : installDir; }

std::string PythonDownloader::getDownloadUrl() const { return downloadUrl.empty() ? NIMBREL_PYTHON_URL : downloadUrl; }

std::string PythonDownloader::getDefaultInstallDir() { return LocalDataFolder(); }

std::string PythonDownloader::getPythonHome() const {
    const std::string folder = getInstallDir();
    return folder.empty() ? std::string() : folder + "/" + kHomeName;
}

std::string PythonDownloader::getLibraryPath() const {
    const std::string home = getPythonHome();
    return home.empty() ? std::string() : home + "/" + kLibrary;
}

bool PythonDownloader::isInstalled() const {
    const std::string home = getPythonHome();
    std::error_code ec;
    return !home.empty() && fs::is_regular_file(fs::path(home) / kMarker, ec);
}

std::string PythonDownloader::getArchivePath() const {
    const std::string folder = getInstallDir();
    return folder.empty() ? std::string() : folder + "/" + kArchiveName;
}

std::string PythonDownloader::getChecksumUrl() const {
    if (!checksumUrl.empty()) return checksumUrl;
    const std::string url = getDownloadUrl();
    const size_t slash = url.find_last_of('/');
    // A sibling of the archive: ".../v1/py.tar.gz" gives ".../v1/SHA256SUMS"; a URL with no slash
    // gives an empty string.
    return slash == std::string::npos ? std::string() : url.substr(0, slash) + "/SHA256SUMS";
}

bool PythonDownloader::fetchExpectedDigest(const std::string& url, std::string& digest, std::string& error) const {
    // A pinned digest, from the member first and then the build, wins without any network access;
    // a malformed pin fails instead of falling back to the published list.
    const std::string pinned = !expectedSha256.empty() ? expectedSha256 : NIMBREL_PYTHON_SHA256;
    if (!pinned.empty()) {
        digest = lower(pinned);
        if (isDigest(digest)) return true;
        error = "The pinned digest of the Python archive is not a SHA-256 digest";
        return false;
    }
    nimbrel::HttpClientOptions options;
    options.caFile = caFile;
    auto client = nimbrel::IHttpClient::Create(options);
    nimbrel::HttpResponse response = client->Get(getChecksumUrl());
    if (!response.success) {
        error = "Failed to download Python: cannot read the checksums of the release: " +
                (response.error.empty() ? "status " + std::to_string(response.statusCode) : response.error);
        return false;
    }
    // Looked up by the name in the URL, not kArchiveName, since the local archive is saved under
    // its own fixed name.
    digest = FindChecksum(response.body, ArchiveNameOfUrl(url));
    if (digest.empty()) {
        error = "The checksums of the Python release list no digest for " + ArchiveNameOfUrl(url);
        return false;
    }
    return true;
}

bool PythonDownloader::download(std::string& error, const PythonProgressCallback&) {
    // Already installed means success with no download; otherwise the URL, the folder and the
    // digest are all settled before any of the archive is fetched.
    if (isInstalled()) return true;
    const std::string url = getDownloadUrl();
    if (url.empty()) {
        error = "No Python download URL available for this platform";
        return false;
    }
    const std::string folder = getInstallDir();
    std::error_code ec;
    // create_directories is false both on failure and when the folder already exists, so
    // is_directory tells the two apart.
    if (folder.empty() || (!fs::create_directories(folder, ec) && !fs::is_directory(folder, ec))) {
        error = "Cannot create the folder for Python: " + (folder.empty() ? std::string("no data folder") : folder);
        return false;
    }
    std::string expected;
    if (!fetchExpectedDigest(url, expected, error)) return false;

    const std::string archive = getArchivePath();
    nimbrel::HttpClientOptions options;
    options.caFile = caFile;
    auto client = nimbrel::IHttpClient::Create(options);
    std::string failure;
    if (!downloadFile(*client, url, archive, failure)) {
        fs::remove(archive, ec);
        error = "Failed to download Python: " + failure;
        return false;
    }
    if (!fs::is_regular_file(archive, ec) || fs::file_size(archive, ec) == 0) {
        fs::remove(archive, ec);
        error = "Downloaded file is empty or missing";
        return false;
    }
    // Nothing of the archive is read before its digest matches.
    if (nimbrel::Sha256OfFile(archive) != expected) {
        fs::remove(archive, ec);
        error = "The downloaded Python archive does not match its published SHA-256 digest";
        return false;
    }
    if (!extractArchive(archive, folder, error)) return false;
    fs::remove(archive, ec);
    // An archive that unpacked cleanly but held no interpreter at the marker path is caught here.
    if (!isInstalled()) {
        error = "Python extraction completed but python binary not found";
        return false;
    }
    return true;
}

// Every listed entry is screened before anything is written, and the first refusal aborts the
// whole extraction with its reason.
bool PythonDownloader::extractArchive(const std::string& archive, const std::string& folder, std::string& error) {
    std::vector<TarEntry> entries;
    if (!ListTarArchive(archive, entries, error)) return false;
    for (const TarEntry& entry : entries) {
        const std::string reason = UnsafeTarEntryReason(entry);
        if (!reason.empty()) {
            error = "The Python archive was refused: " + reason;
            return false;
        }
    }
    fs::path staging;
    if (!makeStagingFolder(folder, staging)) {
        error = "Cannot create a folder to unpack Python in " + folder;
        return false;
    }
    std::error_code ec;
    bool ok = UnpackTarArchive(archive, staging.string(), error);
    if (ok) {
        // Only the archive's top folder moves into place, replacing what an earlier attempt left.
        const fs::path unpacked = staging / kHomeName;
        const fs::path home = fs::path(folder) / kHomeName;
        // symlink_status keeps a symlink named python from passing as the folder; when no such
        // folder was unpacked nothing moves, ok stays true and download's marker check reports the
        // failure.
        if (fs::is_directory(fs::symlink_status(unpacked, ec))) {
            fs::remove_all(home, ec);
            fs::rename(unpacked, home, ec);
            if (ec) {
                error = "Cannot move the unpacked Python into " + home.string();
                ok = false;
            }
        }
    }
    // The staging folder is removed in every outcome, along with any other top-level entries the
    // archive held.
    fs::remove_all(staging, ec);
    return ok;
}

bool PythonDownloader::remove(std::string& error) {
    const std::string home = getPythonHome();
    std::error_code ec;
    // No data folder means nothing was installed, so that counts as success; remove_all on a
    // missing path sets no error.
    if (home.empty()) return true;
    fs::remove_all(home, ec);
    if (ec) {
        error = "Failed to remove Python installation";
        return false;
    }
    return true;
}

}  // namespace wqz_nimbrel
