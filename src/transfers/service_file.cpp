#include "transfers/service_file.h"

#include <exception>
#include <filesystem>
#include <system_error>

namespace orlant {

namespace fs = std::filesystem;

namespace {

// The path as the file system library takes it: every name inside the
// program is UTF-8 (on Windows a plain string would be read in the ANSI
// code page). A name that is no UTF-8 may be refused: then nothing is
// known, and the open that follows decides.
bool toPath(const std::string& text, fs::path& path) {
    try {
        path = fs::path(std::u8string(text.begin(), text.end()));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The library's path back as UTF-8.
std::string fromPath(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

std::string NotAFile(const std::string& text) {
    fs::path path;
    if (!toPath(text, path)) return {};
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    switch (status.type()) {
    case fs::file_type::regular:
    case fs::file_type::not_found:
    case fs::file_type::none: return {};
    case fs::file_type::directory: return "a folder";
    case fs::file_type::fifo: return "a pipe (FIFO)";
    case fs::file_type::character:
    case fs::file_type::block: return "a device";
    case fs::file_type::socket: return "a socket";
    default: break;
    }
    // The system could not look (a folder on the way that may not be
    // searched): the open says why.
    return error ? std::string() : std::string("a special file");
}

bool IsFolder(const std::string& text) {
    fs::path path;
    if (!toPath(text, path)) return false;
    std::error_code error;
    return fs::is_directory(path, error);
}

std::string FolderOf(const std::string& text) {
    fs::path path;
    if (!toPath(text, path)) return ".";
    const fs::path folder = path.parent_path();
    if (!folder.empty()) return fromPath(folder);
    std::error_code error;
    const fs::path current = fs::current_path(error);
    return error ? std::string(".") : fromPath(current);
}

std::string OutputFileProblem(const SysError& error, const std::string& place) {
    switch (error.kind()) {
    case ErrorKind::NotFound: return "The folder " + place + " does not exist.";
    case ErrorKind::Denied: return "No permission to write in " + place + ".";
    case ErrorKind::Full: return "The disk is full: " + error.text() + ".";
    default: return {};
    }
}

bool RegularFileSize(const std::string& text, uint64_t& size) {
    fs::path path;
    if (!toPath(text, path)) return false;
    std::error_code error;
    const uintmax_t n = fs::file_size(path, error);
    if (error) return false;
    size = static_cast<uint64_t>(n);
    return true;
}

}  // namespace orlant
