/*
 * Finds the desktop's program for an engine file by reading the XDG files on each call, with
 * nothing cached. The host path is made absolute, and its MIME type comes from the shared globs.
 * Candidate desktop ids are collected from the default-application lists, then from each
 * mimeinfo.cache. The first id whose entry yields a usable Exec line wins, and its arguments are
 * returned in Shift-JIS.
 */
#include "platform/desktop_association.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/host_files.h"
#include "platform/text_encoding.h"

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// An XDG base folder: the variable when it holds an absolute path, else the default.
std::string BaseFolder(const char* variable, const char* homeRelative) {
    std::string value = Environment(variable);
    // A relative value is ignored: XDG_DATA_HOME="data" gives "$HOME/.local/share".
    if (!value.empty() && value.front() == '/') return value;
    return Environment("HOME") + homeRelative;
}

std::vector<std::string> FolderList(const char* variable, const char* fallback) {
    std::string value = Environment(variable);
    if (value.empty()) value = fallback;
    std::vector<std::string> folders;
    std::stringstream stream(value);
    std::string folder;
    while (std::getline(stream, folder, ':')) {
        // Empty and relative entries are skipped: "a::/usr/share" yields only "/usr/share".
        if (!folder.empty() && folder.front() == '/') folders.push_back(folder);
    }
    return folders;
}

// The data folders in order of preference: the user's first.
std::vector<std::string> DataFolders() {
    // The user's folder comes first, so its globs and entries are read before the system's.
    std::vector<std::string> folders{BaseFolder("XDG_DATA_HOME", "/.local/share")};
    for (auto& f : FolderList("XDG_DATA_DIRS", "/usr/local/share:/usr/share")) folders.push_back(f);
    return folders;
}

std::string Lowercase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return text;
}

// The MIME type of a file name from the "*.ext" globs; the heaviest match wins,
// text/plain when none does (the engine only opens script sources this way).
std::string MimeTypeOf(const std::string& fileName) {
    const std::string lowered = Lowercase(fileName);
    std::string best = "text/plain";
    int bestWeight = -1;
    size_t bestLength = 0;
    for (const std::string& folder : DataFolders()) {
        std::ifstream globs(folder + "/mime/globs2");
        std::string line;
        while (std::getline(globs, line)) {
            if (line.empty() || line[0] == '#') continue;
            // weight:type:pattern[:flags]
            const size_t a = line.find(':');
            // `b` is npos when either colon is missing, so lines with fewer than two fields are
            // skipped.
            const size_t b = a == std::string::npos ? a : line.find(':', a + 1);
            if (b == std::string::npos) continue;
            const size_t c = line.find(':', b + 1);
            const std::string pattern = line.substr(b + 1, c == std::string::npos ? c : c - b - 1);
            // Any "cs" after the third colon makes the match case-sensitive.
            const bool caseSensitive = c != std::string::npos && line.find("cs", c) != std::string::npos;
            // Only plain "*.ext" patterns are used: "*.tar.gz" passes, while "*.[ch]" and "*~" do
            // not.
            if (pattern.size() < 3 || pattern[0] != '*' || pattern[1] != '.' ||
                pattern.find_first_of("*?[", 1) != std::string::npos)
                continue;
            const std::string suffix = pattern.substr(1);
            const std::string& name = caseSensitive ? fileName : lowered;
            const std::string wanted = caseSensitive ? suffix : Lowercase(suffix);
            // The name must be longer than the suffix, so a file named ".txt" does not match
            // "*.txt".
            if (name.size() <= wanted.size() || name.compare(name.size() - wanted.size(), wanted.size(), wanted) != 0)
                continue;
            const int weight = std::atoi(line.c_str());
            // On equal weights the longer suffix wins, so "a.tar.gz" takes "*.tar.gz" over "*.gz".
            // An equally long later match never replaces an earlier one, so earlier folders win
            // full ties.
            if (weight > bestWeight || (weight == bestWeight && wanted.size() > bestLength)) {
                best = line.substr(a + 1, b - a - 1);
                bestWeight = weight;
                bestLength = wanted.size();
            }
        }
    }
    return best;
}

// The desktop-entry ids listed for `mimeType` in the group `group` of a file.
std::vector<std::string> ListedApplications(const std::string& file, const char* group,
                                            const std::string& mimeType) {
    std::vector<std::string> ids;
    std::ifstream in(file);
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            // A header beginning with the group's name opens the group, and every other header
            // closes it.
            inGroup = line.rfind(group, 0) == 0;
            continue;
        }
        // The key must be exactly the type followed by '=', so "text/plain2=" is not read as
        // "text/plain".
        if (!inGroup || line.rfind(mimeType + "=", 0) != 0) continue;
        std::stringstream values(line.substr(mimeType.size() + 1));
        std::string id;
        while (std::getline(values, id, ';'))
            if (!id.empty()) ids.push_back(id);
    }
    return ids;
}

// The Exec line of a desktop entry found in the applications folders, or empty.
std::string ExecLineOf(const std::string& id) {
    // An id containing '/' is refused, so the lookup cannot leave the applications folders.
    if (id.find('/') != std::string::npos) return {};
    for (const std::string& folder : DataFolders()) {
        std::ifstream in(folder + "/applications/" + id);
        if (!in) continue;
        std::string line;
        bool inEntry = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] == '[') {
                inEntry = line == "[Desktop Entry]";
                continue;
            }
            if (inEntry && line.rfind("Exec=", 0) == 0) return line.substr(5);
        }
        // The first folder holding the entry decides, even when it has no Exec line; later folders
        // are not read.
        return {};
    }
    return {};
}

// Splits an Exec value into arguments (double quotes group, a backslash in
// quotes escapes the next character) and puts `file` in place of the first
// file field code; other field codes are dropped.
std::vector<std::string> LaunchArguments(const std::string& exec, const std::string& file) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            // Inside quotes, a backslash escapes the next character unless it is the last one,
            // which is kept as is.
            if (c == '"') quoted = false;
            else if (c == '\\' && i + 1 < exec.size()) word += exec[++i];
            else word += c;
        } else if (c == '"') {
            quoted = true;
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);

    std::vector<std::string> arguments;
    bool filePlaced = false;
    for (const std::string& w : words) {
        // Markers of sandboxed launchers around the file arguments.
        if (w == "@@" || w == "@@u" || w == "@@f") continue;
        if (w == "%f" || w == "%F" || w == "%u" || w == "%U") {
            // Only the first file field code receives the file; later ones are dropped.
            if (!filePlaced) arguments.push_back(file);
            filePlaced = true;
            continue;
        }
        std::string out;
        for (size_t i = 0; i < w.size(); ++i) {
            // A trailing lone '%' is kept. "%%" becomes '%', and any other code such as "%i" or
            // "%c" is removed.
            if (w[i] != '%' || i + 1 >= w.size()) {
                out += w[i];
            } else if (w[++i] == '%') {
                out += '%';
            }
        }
        // A word that was nothing but field codes disappears rather than becoming an empty
        // argument.
        if (!out.empty()) arguments.push_back(out);
    }
    // An entry with no program left yields nothing, so the caller moves on to its next candidate.
    if (arguments.empty()) return {};
    if (!filePlaced) arguments.push_back(file);
    return arguments;
}

}  // namespace

std::vector<std::string> FindAssociatedProgram(std::string_view enginePath) {
    std::string file = HostPath(enginePath);
    if (file.empty()) return {};
    if (file.front() != '/') {
        char cwd[4096];
        // A relative host path is resolved against the working directory; a directory path longer
        // than the buffer makes the lookup fail.
        if (!getcwd(cwd, sizeof cwd)) return {};
        file = std::string(cwd) + "/" + file;
    }
    // The path is absolute here, so `rfind('/')` always finds a slash and the type is taken from
    // the last component alone.
    const std::string mimeType = MimeTypeOf(file.substr(file.rfind('/') + 1));

    // Default applications, the user's choice first; then the applications that
    // declare the type.
    std::vector<std::string> lists{BaseFolder("XDG_CONFIG_HOME", "/.config") + "/mimeapps.list"};
    // The lists are read in order of precedence: user config, system config, then the data
    // folders' mimeapps.list and finally their defaults.list.
    for (auto& f : FolderList("XDG_CONFIG_DIRS", "/etc/xdg")) lists.push_back(f + "/mimeapps.list");
    for (auto& f : DataFolders()) lists.push_back(f + "/applications/mimeapps.list");
    for (auto& f : DataFolders()) lists.push_back(f + "/applications/defaults.list");
    std::vector<std::string> candidates;
    for (const std::string& list : lists)
        for (auto& id : ListedApplications(list, "[Default Applications]", mimeType)) candidates.push_back(id);
    for (auto& f : DataFolders())
        for (auto& id : ListedApplications(f + "/applications/mimeinfo.cache", "[MIME Cache]", mimeType))
            candidates.push_back(id);

    // An id may appear several times; only its first usable occurrence matters, since the loop
    // returns on the first success.
    for (const std::string& id : candidates) {
        const std::string exec = ExecLineOf(id);
        if (exec.empty()) continue;
        std::vector<std::string> launch = LaunchArguments(exec, file);
        if (launch.empty()) continue;
        for (std::string& argument : launch) argument = Utf8ToSjis(argument);
        return launch;
    }
    return {};
}
