/*
 * Turns a task's flow position into a text and back. EncodeTaskSnapshot writes the raw header,
 * then every depth and stack entry as letters through PutByte and PutU32, then the length and raw
 * bytes of the script file's name taken from gScriptSourceList. DecodeTaskSnapshot checks the
 * header, reads every field with LetterReader into a SnapshotFields staging copy, finds the name
 * in the same list and loads that file. The task is written only after all of this succeeds.
 * ReadFields must read the fields in exactly the order the encoder writes them.
 */
#include "script/task_snapshots.h"

#include <cstring>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "script/command_table.h"
#include "script/script_data.h"
#include "script/script_loader.h"
#include "script/task_context.h"

namespace {

// Written as raw bytes at the front, unlike everything after it, and compared byte for byte by the
// decoder.
constexpr char kSnapshotHeader[8] = {1, 2, 3, 4, 5, 6, 7, 8};
// Command number whose name heads the unknown-script report.
constexpr uint32_t kSlotSetTask = 78;

// Two letters per byte, high nibble first: 0x3C gives 'a'+3 and 'a'+12, i.e. "dm".
void PutByte(std::string& out, uint8_t b) {
    out.push_back(char('a' + (b >> 4)));
    out.push_back(char('a' + (b & 15)));
}
// Most significant byte first, eight letters in all: 0x0102ABCD gives "abacklmn".
void PutU32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) PutByte(out, uint8_t(v >> shift));
}

// Reads letters; every read fails once the text runs out.
struct LetterReader {
    const char* text;
    size_t length;
    size_t at = 0;
    // Needs two letters left; "dm" gives 16*3 + 12 = 60. On failure the position does not move.
    bool Byte(uint8_t* b) {
        if (length - at < 2) return false;
        *b = uint8_t(16 * (uint8_t(text[at]) - 'a') + (uint8_t(text[at + 1]) - 'a'));
        at += 2;
        return true;
    }
    // Builds the value big-endian, the inverse of PutU32; a short tail fails without writing *v.
    bool U32(uint32_t* v) {
        uint32_t r = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b;
            if (!Byte(&b)) return false;
            r = r << 8 | b;
        }
        *v = r;
        return true;
    }
    // A depth at or above kMaxNestingDepth fails, so the loops in ReadFields never index past the
    // fixed arrays.
    bool Depth(uint8_t* d) { return Byte(d) && *d < kMaxNestingDepth; }
};

// The fields of a snapshot, decoded before any of them reaches the task.
struct SnapshotFields {
    uint8_t blockDepth, blockLoopDepths[kMaxNestingDepth];
    uint32_t blockHeads[kMaxNestingDepth], blockEnds[kMaxNestingDepth];
    uint8_t reserved1;
    uint8_t callDepth, callBlockDepths[kMaxNestingDepth], callLoopDepths[kMaxNestingDepth];
    uint32_t returnCommands[kMaxNestingDepth], returnFiles[kMaxNestingDepth];
    uint8_t loopDepth, loopBlockDepths[kMaxNestingDepth];
    uint32_t loopStarts[kMaxNestingDepth], loopEnds[kMaxNestingDepth];
    uint32_t loopCounters[kMaxNestingDepth], loopCounts[kMaxNestingDepth];
    uint8_t reserved2;
    uint32_t messageRecordValue, programCounter, nameLength;
};

// Stops at the first short read or out-of-range depth and leaves f partly filled; the caller then
// reports and discards it.
bool ReadFields(LetterReader& in, SnapshotFields& f) {
    if (!in.Depth(&f.blockDepth)) return false;
    for (int i = 0; i < f.blockDepth; ++i)
        if (!in.Byte(&f.blockLoopDepths[i]) || !in.U32(&f.blockHeads[i]) || !in.U32(&f.blockEnds[i])) return false;
    if (!in.Byte(&f.reserved1) || !in.Depth(&f.callDepth)) return false;
    for (int i = 0; i < f.callDepth; ++i)
        if (!in.Byte(&f.callBlockDepths[i]) || !in.Byte(&f.callLoopDepths[i]) || !in.U32(&f.returnCommands[i]) ||
            !in.U32(&f.returnFiles[i]))
            return false;
    if (!in.Depth(&f.loopDepth)) return false;
    for (int i = 0; i < f.loopDepth; ++i)
        if (!in.Byte(&f.loopBlockDepths[i]) || !in.U32(&f.loopStarts[i]) || !in.U32(&f.loopEnds[i]) ||
            !in.U32(&f.loopCounters[i]) || !in.U32(&f.loopCounts[i]))
            return false;
    // The name's bytes follow nameLength raw, so the caller checks that they are present.
    return in.Byte(&f.reserved2) && in.U32(&f.messageRecordValue) && in.U32(&f.programCounter) &&
           in.U32(&f.nameLength);
}

// Only ASCII A-Z are folded and every other byte must match exactly, so "Main.TXT" equals
// "main.txt".
bool EqualNoCase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        uint8_t x = uint8_t(a[i]), y = uint8_t(b[i]);
        if (x >= 'A' && x <= 'Z') x = uint8_t(x + 32);
        if (y >= 'A' && y <= 'Z') y = uint8_t(y + 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

int64_t EncodeTaskSnapshot(std::string* out, const TaskContext* task) {
    if (!out || !task) return -1;
    std::string& s = *out;
    s.assign(kSnapshotHeader, sizeof kSnapshotHeader);
    const int blocks = task->blockDepth, calls = task->callDepth, loops = task->loopDepth;
    PutByte(s, uint8_t(blocks));
    for (int i = 0; i < blocks; ++i) {
        PutByte(s, task->blockLoopDepths[i]);
        PutU32(s, task->blockHeads[i]);
        PutU32(s, task->blockEnds[i]);
    }
    PutByte(s, task->reserved1);
    PutByte(s, uint8_t(calls));
    for (int i = 0; i < calls; ++i) {
        PutByte(s, task->callBlockDepths[i]);
        PutByte(s, task->callLoopDepths[i]);
        PutU32(s, task->returnCommands[i]);
        PutU32(s, task->returnFiles[i]);
    }
    PutByte(s, uint8_t(loops));
    for (int i = 0; i < loops; ++i) {
        PutByte(s, task->loopBlockDepths[i]);
        PutU32(s, task->loopStarts[i]);
        PutU32(s, task->loopEnds[i]);
        // Counters travel as their low 32 bits and the decoder sign-extends them, so -1 is written
        // as 0xFFFFFFFF and comes back as -1.
        PutU32(s, uint32_t(task->loopCounters[i]));
        PutU32(s, uint32_t(task->loopCounts[i]));
    }
    PutByte(s, task->reserved2);
    PutU32(s, task->messageRecordValues[0]);
    PutU32(s, task->programCounter);
    const std::string& name =
        task->fileNumber < gScriptSourceList.names.size() ? gScriptSourceList.names[task->fileNumber] : std::string();
    // The name follows its length as raw bytes, not letters; a file number outside the list writes
    // a zero length.
    PutU32(s, uint32_t(name.size()));
    s += name;
    return int64_t(s.size());
}

int64_t DecodeTaskSnapshot(const char* text, size_t length, TaskContext* task) {
    if (!text || !task) return -1;
    // Checked before the reader is built, so the reader never starts beyond length.
    if (length < sizeof kSnapshotHeader || std::memcmp(text, kSnapshotHeader, sizeof kSnapshotHeader) != 0) {
        ReportErrorNoArgs(kErrorBadDataFormat, kFatal);
        return 0;
    }
    LetterReader in{text, length, sizeof kSnapshotHeader};
    SnapshotFields f;
    // All fields and every byte of the name must be present before anything is looked up.
    if (!ReadFields(in, f) || in.length - in.at < f.nameLength) {
        ReportErrorNoArgs(kErrorBadDataFormat, kFatal);
        return 0;
    }
    // The name is not NUL-terminated, so it is handled through explicit lengths only.
    const char* name = text + in.at;
    // A 300-byte name is matched on its first 262 bytes against listed names of exactly that size;
    // the remaining bytes are still consumed.
    const size_t compared = f.nameLength < kMaxSnapshotNameLength ? f.nameLength : kMaxSnapshotNameLength;
    int64_t fileNumber = -1;
    for (size_t n = 0; n < gScriptSourceList.names.size(); ++n) {
        const std::string& candidate = gScriptSourceList.names[n];
        if (candidate.size() == compared && EqualNoCase(candidate.data(), name, compared)) {
            fileNumber = int64_t(n);
            break;
        }
    }
    if (fileNumber < 0) {
        ReportError(kErrorSnapshotUnknownScript, kFatal, GetCommandName(kSlotSetTask), std::string(name, compared));
        return 0;
    }
    // The file is loaded before the task is touched, so a load failure leaves the task as it was.
    if (!LoadScriptFile(uint16_t(fileNumber))) return 0;
    ScriptFile* file = GetLoadedScriptFile(uint16_t(fileNumber));
    if (!file) return 0;

    task->blockDepth = int8_t(f.blockDepth);
    for (int i = 0; i < f.blockDepth; ++i) {
        task->blockLoopDepths[i] = f.blockLoopDepths[i];
        task->blockHeads[i] = f.blockHeads[i];
        task->blockEnds[i] = f.blockEnds[i];
    }
    task->reserved1 = f.reserved1;
    task->callDepth = int8_t(f.callDepth);
    for (int i = 0; i < f.callDepth; ++i) {
        task->callBlockDepths[i] = f.callBlockDepths[i];
        task->callLoopDepths[i] = f.callLoopDepths[i];
        task->returnCommands[i] = f.returnCommands[i];
        // Only the low 16 bits of a stored return file are kept.
        task->returnFiles[i] = uint16_t(f.returnFiles[i]);
    }
    task->loopDepth = int8_t(f.loopDepth);
    for (int i = 0; i < f.loopDepth; ++i) {
        task->loopBlockDepths[i] = f.loopBlockDepths[i];
        task->loopStarts[i] = f.loopStarts[i];
        task->loopEnds[i] = f.loopEnds[i];
        task->loopCounters[i] = int64_t(int32_t(f.loopCounters[i]));
        task->loopCounts[i] = int64_t(int32_t(f.loopCounts[i]));
    }
    task->reserved2 = f.reserved2;
    task->messageRecordValues[0] = f.messageRecordValue;
    task->programCounter = f.programCounter;
    // The file number comes from the list position found above, not from the snapshot.
    task->fileNumber = uint16_t(fileNumber);
    task->file = file;
    // Bytes consumed: all depths 0 and a 3-byte name give 8 header + 34 letters + 3 = 45.
    return int64_t(in.at + f.nameLength);
}
