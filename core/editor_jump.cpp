// Opening a failing script's source file at the failing line in the user's
// text editor. Each known editor takes the line number in its own way.
#include <cstring>
#include <string>
#include <vector>

#include "core/editor_jump.h"
#include "core/program_paths.h"
#include "platform/desktop_association.h"
#include "platform/host_files.h"
#include "platform/process.h"
#include "platform/text_encoding.h"

namespace {

// Parameter formats of the known editors. The arguments are taken in the order
// the letters give: L the line number, P the path, Q the double quote that a
// command line would put around the path. The program is started with an
// argument vector, so the quotes are left out and a path with spaces stays one
// argument.
struct EditorFormat {
    const char* editor;
    const char* format;
    const char* order;
};

constexpr EditorFormat kEditorFormats[] = {
    {"apsaly.exe", " /j%d %s", "LP"},
    {"EmEditor.exe", " %c%s%c /l %d", "QPQL"},
    {"Ginnie.exe", " %c%s%c /r%d", "QPQL"},
    {"GinnieFE.exe", " %c%s%c /r%d", "QPQL"},
    {"Jcref.exe", " %c%s%c /r%d", "QPQL"},
    {"JmEdit2.exe", " %c%s%c/%d", "QPQL"},
    {"K2Editor.exe", " %s /j%d", "PL"},
    {"MIW.exe", " %c%s+%d%c", "QPLQ"},
    {"oseditor2.exe", " /j%d %s", "LP"},
    {"otbedit.exe", " %s /r%d", "PL"},
    {"QXW32.exe", " -J%d %c%s%c", "LQPQ"},
    {"tepa.exe", " /j%d %c%s%c", "LQPQ"},
    {"TeraPad.exe", " /jl=%d %s", "LP"},
    {"whinny.exe", " %c%s/%d%c", "QPLQ"},
    {"WZEDITOR.exe", " %s /j%d", "PL"},
    {"sakura.exe", " %c%s%c -Y=%d", "QPQL"},
    {"hidemaru.exe", " /j%d %c%s%c", "LQPQ"},
};
constexpr EditorFormat kAnyOtherEditor = {"", " %s", "P"};

bool EqualsNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + ('a' - 'A'));
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + ('a' - 'A'));
        if (x != y) return false;
    }
    return *a == *b;
}

const EditorFormat* FindEditorFormat(const char* editorName) {
    for (const EditorFormat& entry : kEditorFormats) {
        if (editorName && EqualsNoCase(editorName, entry.editor)) return &entry;
    }
    return nullptr;
}

}  // namespace

std::vector<std::string> BuildEditorArguments(const char* editorName, const char* path, int32_t line) {
    const EditorFormat* known = FindEditorFormat(editorName);
    const EditorFormat* chosen = known ? known : &kAnyOtherEditor;
    // Each blank-separated word of the format is one argument; its placeholders
    // take the next letters of the order.
    std::vector<std::string> arguments;
    const char* order = chosen->order;
    std::string word;
    bool inWord = false;
    for (const char* f = chosen->format;; ++f) {
        if (*f == ' ' || *f == 0) {
            if (inWord) arguments.push_back(word);
            word.clear();
            inWord = false;
            if (*f == 0) break;
            continue;
        }
        inWord = true;
        if (*f == '%' && (f[1] == 'd' || f[1] == 's' || f[1] == 'c')) {
            const char what = *order ? *order++ : 0;
            if (what == 'L') word += std::to_string(line);
            else if (what == 'P') word += path ? path : "";
            // 'Q': the quote is not needed in an argument vector.
            ++f;
            continue;
        }
        word += *f;
    }
    return arguments;
}

int OpenSourceInEditor(const ErrorLocation& location) {
    if (!location.present) return -1;
    const std::string path = std::string(gProgramPaths.programFolder) + location.sourceName;
    // The program the desktop opens such a file with; none: nothing is started.
    const std::vector<std::string> launch = FindAssociatedProgram(path);
    if (launch.empty()) return -1;
    char editorName[261];
    if (!ExtractFileName(editorName, sizeof editorName, launch[0].c_str())) {
        std::strncpy(editorName, launch[0].c_str(), sizeof editorName - 1);
        editorName[sizeof editorName - 1] = 0;
    }
    // A known editor is told the line in its own way; any other gets the file
    // the way its desktop entry takes it.
    std::vector<std::string> arguments;
    if (FindEditorFormat(editorName)) {
        const std::string hostPath = Utf8ToSjis(HostPath(path));
        arguments = BuildEditorArguments(editorName, hostPath.c_str(), location.line);
    } else {
        arguments.assign(launch.begin() + 1, launch.end());
    }
    HostProcess process;
    if (!SpawnProcess(launch[0], arguments, "", &process)) return -1;
    ReleaseProcess(&process);  // not waited for; the dialog stays open
    return 0;
}
