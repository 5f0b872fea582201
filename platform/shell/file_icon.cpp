/*
 * Ranks icon names for a host file and finds the first PNG on disk for one of them, in the
 * freedesktop layout. FileIconNames gives folders fixed names. For other files it matches the
 * lowercased file name against each data folder's mime/globs2 to get a MIME type, and from that
 * derives the type's own icon name, its generic icon from mime/generic-icons and a media-wide
 * fallback, then adds two catch-all names. FileIconPng walks those names in order, trying the
 * caller's folder and then the Adwaita and hicolor themes under each data folder at the exact
 * requested size. Data folders come from XDG_DATA_DIRS.
 */
#include "platform/shell/file_icon.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "platform/shell/regular_file.h"

namespace platform::shell {
namespace {

constexpr size_t kMaxIconBytes = size_t(4) << 20; // no theme's icon is near this; more is no icon
// Only the first eight bytes are compared, so the literal's terminating zero plays no part; a file
// shorter than eight bytes compares unequal and is refused.
const char kPngSignature[] = "\x89PNG\r\n\x1a\n";

std::string Lower(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Falls back to the two standard folders when XDG_DATA_DIRS is unset or empty; empty and relative
// entries are dropped, so "/a::b:/c" gives "/a" and "/c". Order is kept, and earlier folders are
// searched first below.
std::vector<std::string> DataFolders() {
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    std::vector<std::string> out;
    std::stringstream in(list);
    for (std::string dir; std::getline(in, dir, ':');)
        if (!dir.empty() && dir[0] == '/') out.push_back(dir);
    return out;
}

// The MIME type of a file name by the shared globs' "*.ext" patterns, the heaviest match; empty
// when none matches.
std::string MimeTypeOf(const std::string& fileName) {
    const std::string name = Lower(fileName);
    std::string best;
    int bestWeight = -1;
    size_t bestLength = 0;
    for (const std::string& dir : DataFolders()) {
        std::ifstream globs(dir + "/mime/globs2");
        for (std::string line; std::getline(globs, line);) {
            if (line.empty() || line[0] == '#') continue;
            // weight:type:pattern[:flags]
            size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
            if (b == std::string::npos) continue;
            size_t c = line.find(':', b + 1);
            // The pattern runs from after the second colon to the third colon or the line's end:
            // "50:text/plain:*.txt" gives weight 50, type "text/plain" and pattern "*.txt".
            std::string pattern = Lower(line.substr(b + 1, c == std::string::npos ? c : c - b - 1));
            // Only plain "*.ext" patterns are used: at least one character after the dot and no
            // further wildcard. Both sides are lowercased, so matching ignores case.
            if (pattern.size() < 3 || pattern[0] != '*' || pattern[1] != '.' ||
                pattern.find_first_of("*?[", 1) != std::string::npos)
                continue;
            const std::string suffix = pattern.substr(1);
            // The name must be longer than the suffix, so a file named just ".txt" matches
            // nothing.
            if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            // atoi reads a weight that is not a number as 0.
            const int weight = std::atoi(line.substr(0, a).c_str());
            // The heavier pattern wins, then the longer one ("*.tar.gz" before "*.gz").
            if (weight > bestWeight || (weight == bestWeight && suffix.size() > bestLength)) {
                best = line.substr(a + 1, b - a - 1);
                bestWeight = weight;
                bestLength = suffix.size();
            }
        }
        // The first data folder with any match decides; heavier patterns in later folders are not
        // consulted.
        if (!best.empty()) break;
    }
    return best;
}

std::string GenericIconOf(const std::string& mimeType) {
    for (const std::string& dir : DataFolders()) {
        std::ifstream icons(dir + "/mime/generic-icons");
        for (std::string line; std::getline(icons, line);) {
            size_t colon = line.find(':');
            // The key before the colon must equal the type exactly: comparing the prefix alone
            // would let "text/plain" match a "text/plain-x" line.
            if (colon != std::string::npos && line.compare(0, colon, mimeType) == 0 && colon == mimeType.size())
                return line.substr(colon + 1);
        }
    }
    return std::string();
}

bool ReadPng(const std::string& path, std::vector<uint8_t>* out) {
    std::string bytes;
    if (!platform::ReadRegularFile(path, kMaxIconBytes, &bytes) || bytes.compare(0, 8, kPngSignature, 8) != 0)
        return false;
    out->assign(bytes.begin(), bytes.end());
    return true;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::vector<std::string> FileIconNames(const std::string& hostPath) {
    std::vector<std::string> names;
    // stat follows links, so a link to a folder is named as a folder.
    if (IsFolder(hostPath)) {
        names = {"folder", "inode-directory"};
        return names;
    }
    const size_t slash = hostPath.find_last_of('/');
    const std::string mime = MimeTypeOf(slash == std::string::npos ? hostPath : hostPath.substr(slash + 1));
    if (!mime.empty()) {
        // The type's own icon name replaces the slash: "text/plain" becomes "text-plain".
        std::string own = mime;
        for (char& c : own)
            if (c == '/') c = '-';
        names.push_back(own);
        std::string generic = GenericIconOf(mime);
        if (!generic.empty()) names.push_back(generic);
        // The media part plus "-x-generic": "text/plain" gives "text-x-generic", which may repeat
        // the last catch-all below.
        names.push_back(mime.substr(0, mime.find('/')) + "-x-generic");
    }
    // These two are added for every file that is not a folder, also when no MIME type was found.
    names.push_back("application-x-generic");
    names.push_back("text-x-generic");
    return names;
}

bool FileIconPng(const std::string& hostPath, int pixels, const std::string& ownFolder, std::vector<uint8_t>* out) {
    // The size folder is "NxN", so 48 gives "48x48"; sizes outside 1 to 1024 are refused before
    // any lookup.
    if (!out || pixels <= 0 || pixels > 1024) return false;
    const std::string size = std::to_string(pixels) + "x" + std::to_string(pixels);
    const std::vector<std::string> names = FileIconNames(hostPath);
    static const char* const kThemes[] = {"Adwaita", "hicolor"};
    static const char* const kContexts[] = {"places", "mimetypes"};
    // Each name is looked for everywhere before the next, less fitting one.
    for (const std::string& name : names) {
        // The caller's folder is laid out as "<size>/<name>.png" and tried first for each name.
        // ReadPng assigns out only on success, so a failed try leaves it untouched.
        if (!ownFolder.empty() && ReadPng(ownFolder + "/" + size + "/" + name + ".png", out)) return true;
        for (const std::string& dir : DataFolders())
            for (const char* theme : kThemes)
                for (const char* context : kContexts)
                    if (ReadPng(dir + "/icons/" + theme + "/" + size + "/" + context + "/" + name + ".png", out))
                        return true;
    }
    return false;
}

} // namespace platform::shell
