/*
 * Builds a compiled script project's files in memory and hands them to the loader through the
 * compiler's file list, then runs the task SYSTEM from a remembered start point.
 * PrepareSystemScript must come first: it compiles, installs, loads and creates the task tree,
 * then records SYSTEM's program counter and file number in two file-level variables. Each
 * RunSystemScriptPass rewinds the task to that point and runs one pass of the scheduler.
 * ReleaseSystemScript drops the tree, the loaded data and the in-memory files again.
 */
#include "engine/command_handlers.h"
#include "tools/lib/in_memory_scripts.h"

#include <algorithm>
#include <cstdio>

#include "core/compiler_link.h"
#include "core/engine_state.h"
#include "engine/frame_loop.h"
#include "core/named_trees.h"
#include "core/scramble_keys.h"
#include "core/tree_roots.h"
#include "script/script_loader.h"
#include "script/task_context.h"
#include "script/task_scheduler.h"

namespace {

// The start point recorded by the last successful PrepareSystemScript; zero before that.
uint32_t gStartCommand = 0;
uint16_t gStartFile = 0;

// Null when there is no task tree, no leaf named SYSTEM, or a leaf that holds something other than
// a task context.
TaskContext* SystemTask() {
    TreeNode* node = gTaskTreeRoot ? FindNodeByPath(gTaskTreeRoot, "SYSTEM", kNodeLeaf) : nullptr;
    return node && node->payloadKind == kPayloadTaskContext ? static_cast<TaskContext*>(node->payload) : nullptr;
}

}  // namespace

std::vector<NamedFile> BuildProjectFiles(const ScriptProject& project) {
    BuildPackNameLengthTable();  // also builds the script key
    std::vector<ScriptListEntry> files = project.files;
    // The list file is written in file-number order, whatever order the project gave.
    std::sort(files.begin(), files.end(),
              [](const ScriptListEntry& a, const ScriptListEntry& b) { return a.fileNumber < b.fileNumber; });
    std::vector<NamedFile> out = {
        {"qvbin\\qvcfg.qbn", BuildConfigFile(project.config)},
        {"qvbin\\qve.qbn", BuildErrorTextFile(project.errorTexts)},
        {"qvbin\\qvc.qbn", BuildCommandListFile(BuiltInCommandDefinitions(), DefaultErrnoTexts(), project.keyMap)},
        {"qvbin\\qvt.qbn", BuildVariableCountFile(project.version, project.highestVariable, project.variableValue)},
        {"qvbin\\qvt_list.qbn", BuildScriptListFile(files)},
        {"qvbin\\qvv.qbn", BuildDeclarationFile(project.declarations)},
        {"qvbin\\qvl.qbn", BuildLabelFile(project.labels)},
    };
    for (const auto& [number, commands] : project.scripts) {
        char name[32];
        // The number is zero-padded to five digits; for example, file 7 becomes
        // qvbin\qvt00007.qbn.
        std::snprintf(name, sizeof name, "qvbin\\qvt%05d.qbn", number);
        out.push_back({name, BuildCompiledScriptFile(commands)});
    }
    return out;
}

void InstallFilesInMemory(const std::vector<NamedFile>& files) {
    CompilerFileList list;
    // Every name, with a zero byte after it, and every content go into one block first, and only
    // offsets are kept. Pointers are taken in the second loop because inserting can reallocate the
    // block and move earlier bytes.
    std::vector<std::pair<size_t, size_t>> at;
    for (const auto& [name, data] : files) {
        const size_t nameAt = list.block.size();
        list.block.insert(list.block.end(), name.begin(), name.end());
        list.block.push_back(0);
        at.push_back({nameAt, list.block.size()});
        list.block.insert(list.block.end(), data.begin(), data.end());
    }
    for (size_t k = 0; k < files.size(); ++k)
        list.entries.push_back({reinterpret_cast<const char*>(list.block.data() + at[k].first),
                                static_cast<uint32_t>(files[k].second.size()), list.block.data() + at[k].second});
    // Moving the list keeps the block's buffer, so the entry pointers taken above stay valid.
    gCompilerFileList = std::move(list);
}

bool PrepareSystemScript(const std::string& source, std::string* error) {
    ScriptProject project;
    if (!CompileScriptText(source, &project, error)) return false;
    InstallFilesInMemory(BuildProjectFiles(project));
    ResetScriptData();
    InstallCommandHandlers();
    InstallSchedulerHooks();
    CreateTreeRoots(64, 48);
    // The task must exist after the start, or there is no point to record and later passes would
    // do nothing.
    if (StartSystemScript() != 0) {
        *error = "the system script does not start";
        return false;
    }
    TaskContext* task = SystemTask();
    if (!task) {
        *error = "no task SYSTEM";
        return false;
    }
    gStartCommand = task->programCounter;
    gStartFile = task->fileNumber;
    return true;
}

uint32_t RunSystemScriptPass() {
    TaskContext* task = SystemTask();
    if (!task) return 0;
    task->programCounter = gStartCommand;
    task->fileNumber = gStartFile;
    // All stacks and waits are cleared, so a pass never carries state left by the previous one.
    task->blockDepth = 0;
    task->loopDepth = 0;
    task->callDepth = 0;
    task->frameWait = 0;
    task->timeWait = 0;
    gFrameCounters.scriptPass.fetch_add(1);
    RunScriptTasks();
    return task->programCounter;
}

void ReleaseSystemScript() {
    // The task tree goes with the roots: a report made later must not look up
    // the location through a task that no longer exists.
    gCurrentTask = nullptr;
    ReleaseTreeRoots();
    ResetScriptData();
    InstallCommandHandlers();
    gCompilerFileList = CompilerFileList{};
    gQuitRequested = 0;
}
