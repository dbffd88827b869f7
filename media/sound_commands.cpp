// Slots 72, 73 and 74: sound objects for the scripts.
#include "media/sound_commands.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/resource_files.h"
#include "core/tree_roots.h"
#include "media/sound_engine.h"
#include "media/sound_queue.h"
#include "platform/sync.h"
#include "script/command_arguments.h"
#include "script/command_table.h"
#include "script/expression_evaluator.h"
#include "script/script_data.h"
#include "script/variables.h"

namespace {

// The command table numbers of the three commands; each handler passes its number to
// FillArgumentSlots, and error reports pass it to GetCommandName for the command's name.
constexpr uint32_t kSetSoundCommand = 72;
constexpr uint32_t kDeleteSoundCommand = 73;
constexpr uint32_t kGetSoundInfoCommand = 74;

// All three commands name their sound object by argument 0.
constexpr uint32_t kSoundPathArgument = 0;

// Slot numbers of the set command's arguments. SetSoundFromArguments applies the present ones in
// its own order, not in this numeric order: file, enabled, start, loop-back, end, loops, pan,
// frequency, marker, volume, play and fade, then pause.
enum SetSoundArgument : uint32_t {
    kSetSoundEnabled = 1,
    kSetSoundFile = 2,
    kSetSoundPlay = 3,
    kSetSoundPause = 4,
    kSetSoundFade = 5,
    kSetSoundStart = 6,
    kSetSoundLoopBack = 7,
    kSetSoundEnd = 8,
    kSetSoundLoops = 9,
    kSetSoundVolume = 10,
    kSetSoundPan = 11,
    kSetSoundFrequency = 12,
    kSetSoundMarker = 13,
};

// The info command's output variable slot; its selectors are read from slots 1 to 21, below it.
constexpr uint32_t kSoundInfoOut = 22;

// Reads a slot's value as a 32-bit integer, so the slot must be present. TextArgument also accepts
// an absent slot or one without text and gives an empty text for it.
int32_t IntArgument(const ArgumentSlot* slot) { return static_cast<int32_t>(slot->value); }
const char* TextArgument(const ArgumentSlot* slot) { return slot && slot->text ? slot->text : ""; }

// Resolves argument 0 against the sound folder and finds the node of the kind
// the path names. -1 after a reported error, else 0 with *node (or none).
int FindSoundObject(char* path, bool* folder, TreeNode** node) {
    // A result of 1 means the path names a folder, and any other non-negative result means a leaf;
    // the folder flag then picks which node kind FindNodeByPath looks for.
    const int resolved = ResolveNodePath(path, TextArgument(FindArgument(kSoundPathArgument)), gSoundBasePath, 0);
    if (resolved < 0) return -1;
    *folder = resolved == 1;
    // The lock covers only the tree lookup, which happens after the path has been resolved.
    EngineLockGuard lock;
    *node = gSoundTreeRoot ? FindNodeByPath(gSoundTreeRoot, path, *folder ? kNodeFolder : kNodeLeaf) : nullptr;
    return 0;
}

// Stops a busy sound and waits until the sound thread has done it.
bool StopAndWait(TreeNode* node) {
    // A refused post gives -1, and PostSoundCommand has already reported the full queue.
    const int entry = PostSoundCommand(node, kSoundCmdStopAndRelease, 0, nullptr);
    if (entry < 0) return false;
    // The wait's result is not checked, so true also comes back when the wait ended because the
    // command was abandoned, the sound thread ended or quitting began.
    WaitForSoundCommand(entry);
    return true;
}

}  // namespace

// Each handler evaluates its arguments into the slots first; a failed evaluation fails the command
// before any sound is looked up.
int8_t CmdSetSound() {
    if (!FillArgumentSlots(kSetSoundCommand)) return kCommandFailed;
    return SetSoundFromArguments();
}

int8_t CmdDeleteSound() {
    if (!FillArgumentSlots(kDeleteSoundCommand)) return kCommandFailed;
    return DeleteSoundFromArguments();
}

int8_t CmdGetSoundInfo() {
    if (!FillArgumentSlots(kGetSoundInfoCommand)) return kCommandFailed;
    return GetSoundInfoFromArguments();
}

int8_t SetSoundFromArguments() {
    // When sound is off, the whole command is skipped but still returns success.
    if (!gSoundEnabled.load()) return kCommandContinue;
    char path[kNodePathSize];
    bool folder = false;
    TreeNode* node = nullptr;
    if (FindSoundObject(path, &folder, &node) != 0) return kCommandFailed;
    const ArgumentSlot* file = FindArgument(kSetSoundFile);
    if (!node) {
        // A missing leaf is only made when a file is given. For example, setting the volume of an
        // absent leaf does nothing and succeeds, while an absent folder is made even without a
        // file.
        if (!folder && !file) return kCommandContinue;
        if (folder && file) {
            ReportScriptError(kErrorFolderWithFile, kFatal, GetCommandName(kSetSoundCommand));
            return kCommandFailed;
        }
        EngineLockGuard lock;
        // The new node gets a fresh SoundSource; if either step fails, the command fails.
        node = CreateTreeNode(gSoundTreeRoot, path, folder ? kNodeFolder : kNodeLeaf, 1);
        if (!node || !CreateSoundSource(node)) return kCommandFailed;
    }
    SoundSource* source = SoundSourceOf(node);
    if (!source) return kCommandFailed;

    if (file) {
        // A new file for a sound that is not idle first stops the sound and waits for that stop,
        // then waits until the source reports idle, before the load is posted.
        if (source->state.load() != kSoundIdle) {
            // A full queue refused the stop: the old sound plays on and the new
            // file is not taken (110200 has been reported).
            if (!StopAndWait(node)) return kCommandContinue;
            // 0 means the sound thread ended or quitting began before the source became idle.
            if (WaitForSoundIdle(source) == 0) return kCommandFailed;
        }
        ResourceLocator locator;
        char fullName[kResourceNameSize] = {};
        const int found = ResolveResourceFile(&locator, fullName, TextArgument(file), 1);
        if (found < 0) return kCommandFailed;
        // A negative result is an error and 0 means the file was found.
        if (found > 0) return kCommandContinue;  // not found: nothing else is applied
        // Only WAV and Ogg resources map to a sound kind; any other type is a fatal error that
        // names the resolved file.
        uint8_t kind = kSoundKindNone;
        if (locator.type == kResourceWav) kind = kSoundKindWave;
        if (locator.type == kResourceOgg) kind = kSoundKindOgg;
        if (kind == kSoundKindNone) {
            ReportScriptError(kErrorUnsupportedFileType, kFatal, GetCommandName(kSetSoundCommand), fullName);
            return kCommandFailed;
        }
        {
            EngineLockGuard lock;
            source->kind = kind;
        }
        // The load is awaited, so a failed wait (abandoned, thread ended, quit) fails the command.
        // A refused post (-1) is not waited for, and the remaining arguments are still applied.
        const int entry = PostSoundCommand(node, kSoundCmdLoad, 0, fullName);
        if (entry >= 0 && WaitForSoundCommand(entry) == 0) return kCommandFailed;
    }

    if (const ArgumentSlot* enabled = FindArgument(kSetSoundEnabled)) {
        EngineLockGuard lock;
        // The byte is stored directly, and the current volume is then posted again, so the change
        // goes through the volume command.
        source->enabled = static_cast<int8_t>(enabled->value);
        PostSoundCommand(node, kSoundCmdSetVolume, source->volume, nullptr);
    }
    // The start, loop-back and end positions are posted as given, in milliseconds, without
    // waiting.
    if (const ArgumentSlot* a = FindArgument(kSetSoundStart)) PostSoundCommand(node, kSoundCmdSetStartPosition, IntArgument(a), nullptr);
    if (const ArgumentSlot* a = FindArgument(kSetSoundLoopBack)) PostSoundCommand(node, kSoundCmdSetLoopBackPosition, IntArgument(a), nullptr);
    if (const ArgumentSlot* a = FindArgument(kSetSoundEnd)) PostSoundCommand(node, kSoundCmdSetEndPosition, IntArgument(a), nullptr);
    if (const ArgumentSlot* a = FindArgument(kSetSoundLoops)) {
        {
            EngineLockGuard lock;
            // The loop count is also stored in the source at once, so info selector 13 reads it
            // before the sound thread has handled the post.
            source->loopCount = IntArgument(a);
        }
        PostSoundCommand(node, kSoundCmdSetLoopCount, IntArgument(a), nullptr);
    }
    if (const ArgumentSlot* a = FindArgument(kSetSoundPan)) PostSoundCommand(node, kSoundCmdSetPan, IntArgument(a), nullptr);
    if (const ArgumentSlot* a = FindArgument(kSetSoundFrequency)) PostSoundCommand(node, kSoundCmdSetFrequency, IntArgument(a), nullptr);
    if (const ArgumentSlot* a = FindArgument(kSetSoundMarker)) PostSoundCommand(node, kSoundCmdExists, IntArgument(a), nullptr);
    const ArgumentSlot* play = FindArgument(kSetSoundPlay);
    if (const ArgumentSlot* a = FindArgument(kSetSoundVolume)) {
        // When play is present, the volume becomes the target the play fade moves toward;
        // otherwise it is set at once. It is posted before the play so it is queued ahead of it.
        PostSoundCommand(node, play ? kSoundCmdSetTargetVolume : kSoundCmdSetVolume, IntArgument(a), nullptr);
    }
    if (play) {
        const ArgumentSlot* fade = FindArgument(kSetSoundFade);
        const int32_t fadeMs = fade ? IntArgument(fade) : 0;
        // A play value of 1 posts a play with the fade time (0 without a fade argument) and waits
        // for it. Any other value posts a fade-out over that time without waiting.
        if (play->value == 1) {
            const int entry = PostSoundCommand(node, kSoundCmdPlay, fadeMs, nullptr);
            if (entry >= 0 && WaitForSoundCommand(entry) == 0) return kCommandFailed;
        } else {
            PostSoundCommand(node, kSoundCmdFadeOut, fadeMs, nullptr);
        }
    }
    if (const ArgumentSlot* pause = FindArgument(kSetSoundPause)) {
        // A pause value of 1 pauses and any other value unpauses. Because this is posted after the
        // play, a command carrying both play 1 and pause 1 starts the sound and then pauses it.
        const int entry = PostSoundCommand(node, kSoundCmdSetPaused, pause->value == 1 ? 1 : 0, nullptr);
        if (entry >= 0 && WaitForSoundCommand(entry) == 0) return kCommandFailed;
    }
    return kCommandContinue;
}

bool DeleteSoundNode(TreeNode* node) {
    // Waiting for this very stop (rather than for an idle state) lets every
    // earlier command for the node be handled first; once it is out of the
    // tree nothing can name it any more, so it is freed rather than kept.
    if (!StopAndWait(node)) return false;
    // The node is unlinked before its source is deleted and its payload cleared, so SoundSourceOf
    // gives none for it before the node is freed.
    EngineLockGuard lock;
    UnlinkTreeNode(node);
    delete SoundSourceOf(node);
    node->payload = nullptr;
    FreeTreeNode(node);
    return true;
}

// The next sibling is read before each child is freed. Results are ignored, so a child whose stop
// the queue refused stays in the tree while the walk goes on.
void DeleteSoundChildren(TreeNode* node) {
    TreeNode* child = node->firstChild;
    while (child) {
        TreeNode* next = child->nextSibling;
        if (child->kind == kNodeFolder) DeleteSoundChildren(child);
        DeleteSoundNode(child);
        child = next;
    }
}

bool DeleteSoundSubtree(TreeNode* node) {
    // The result reflects only the node's own deletion, not those of its descendants.
    DeleteSoundChildren(node);
    return DeleteSoundNode(node);
}

int8_t DeleteSoundFromArguments() {
    char path[kNodePathSize];
    bool folder = false;
    TreeNode* node = nullptr;
    if (FindSoundObject(path, &folder, &node) != 0) return kCommandFailed;
    // Deleting an object that does not exist succeeds without doing anything.
    if (!node) return kCommandContinue;
    // A leaf is deleted alone, a folder together with everything below it. The result is ignored
    // either way, so a full queue still ends in success after its report.
    if (node->kind == kNodeLeaf) {
        DeleteSoundNode(node);
    } else {
        DeleteSoundSubtree(node);
    }
    return kCommandContinue;
}

int32_t ReadSoundChannelLevel(const SoundSource* source, int channel) {
    const PcmWaveFormat& f = source->waveFormat;
    // Only mono or stereo sounds of 8 or 16 bits with a buffer are read; anything else gives -1.
    if (!source->buffer || (f.channels != 1 && f.channels != 2) || (f.bitsPerSample != 8 && f.bitsPerSample != 16)) {
        return -1;
    }
    uint32_t play = 0, write = 0;
    if (!GetAudioBufferPosition(source->buffer.get(), &play, &write)) return -1;
    // The size of one frame, for example 16-bit stereo gives 2 × 2 = 4 bytes; the lock covers one
    // frame at the play cursor.
    const uint32_t frame = static_cast<uint32_t>(f.bitsPerSample / 8) * f.channels;
    void* region1 = nullptr;
    void* region2 = nullptr;
    uint32_t bytes1 = 0, bytes2 = 0;
    if (!LockAudioBuffer(source->buffer.get(), play, frame, &region1, &bytes1, &region2, &bytes2)) return -1;
    int32_t level = -1;
    // When the frame is split across the buffer's end, the first region is shorter than one frame
    // and the level stays -1.
    if (bytes1 >= frame) {
        // Stereo frames hold channel 0 and then channel 1; a mono sound reads its one sample
        // whatever channel is asked for.
        const int index = f.channels == 2 ? channel : 0;
        const auto* bytes = static_cast<const uint8_t*>(region1);
        if (f.bitsPerSample == 16) {
            int16_t sample;
            std::memcpy(&sample, bytes + 2 * index, 2);
            // The magnitude as a signed 16-bit value: -32768 stays itself.
            level = static_cast<int16_t>(sample < 0 ? -sample : sample);
        } else {
            // 8-bit samples are unsigned around 128, so a byte of 200 gives 72 and a byte of 0
            // gives 128.
            level = std::abs(static_cast<int32_t>(bytes[index]) - 128);
        }
    }
    // The unlock follows every successful lock, whatever level was read.
    UnlockAudioBuffer(source->buffer.get(), region1, bytes1, region2, bytes2);
    return level;
}

namespace {

// The file name selector; every other one reads a number.
constexpr int kSoundInfoFileName = 8;

// The number a selector of the info command reads (under the engine lock).
int64_t ReadSoundInfo(const SoundSource& s, int selector) {
    // Selectors are the info command's slot numbers. Selector 1 is 1 once a kind is set, unknown
    // selectors give 0, and selector 8 is handled by the caller.
    switch (selector) {
        case 1: return s.kind > 0 ? 1 : 0;
        case 2: return s.enabled;
        case 3: return IsPlayingState(s.state) ? 1 : 0;
        case 4: return s.paused;
        case 5: return s.volume;
        case 6: return s.pan;
        case 7: return s.frequencyFactor;
        case 9: return s.kind;
        case 10: return s.startPosition;
        case 11: return s.loopBackPosition;
        case 12: return s.endPosition;
        case 13: return s.loopCount;
        case 14: return s.loopsDone;
        // The play position in milliseconds: for example, 88200 bytes played at 44100 bytes per
        // second gives 2000. A rate of 0 gives 0.
        case 15: return s.bytesPerSecond > 0 ? s.playPosition * 1000 / s.bytesPerSecond : 0;
        case 16: return s.length;
        case 17: return s.waveFormat.channels;
        case 18: return s.waveFormat.bitsPerSample;
        case 19: return s.waveFormat.samplesPerSecond;
        // Selectors 20 and 21 lock the audio buffer while the caller holds the engine lock.
        case 20: return ReadSoundChannelLevel(&s, 0);
        case 21: return ReadSoundChannelLevel(&s, 1);
        default: return 0;
    }
}

}  // namespace

int8_t GetSoundInfoFromArguments() {
    char path[kNodePathSize];
    bool folder = false;
    TreeNode* node = nullptr;
    if (FindSoundObject(path, &folder, &node) != 0) return kCommandFailed;
    const ArgumentSlot* out = FindArgument(kSoundInfoOut);
    // Without a slot, or with a slot that names no variable, nothing is written, but the path is
    // still resolved first.
    const bool hasOutput = out && out->variableNumber != kNoVariable;

    // For an absent object the output gets a zero of its variable's type: 0.0, an empty text or 0.
    // An undeclared variable gets the integer.
    if (!node) {
        if (!hasOutput) return kCommandContinue;
        const VariableRecord* variable = FindVariableRecord(out->variableNumber);
        const uint8_t type = variable ? variable->type : kVariableUndeclared;
        if (type == kVariableDouble) {
            SetElementDouble(out->variableNumber, out->element, 0.0);
        } else if (type == kVariableText) {
            SetElementString(out->variableNumber, out->element, "");
        } else {
            SetElementInt(out->variableNumber, out->element, 0);
        }
        return kCommandContinue;
    }

    // Selectors 1 to 7: the first present one is written. Otherwise every
    // present one of 9, 8, 10, 11, ..., 21 is written in that order, so the
    // last one stands, and a file name meant for a number variable is reported
    // on the way.
    static constexpr int kLaterSelectors[] = {9, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    // Sized for the later list, which bounds count, since the first loop adds at most one
    // selector.
    int selectors[std::size(kLaterSelectors)] = {};
    size_t count = 0;
    // The count test ends this loop at the first present selector among 1 to 7.
    for (int id = 1; id <= 7 && count == 0; ++id) {
        if (HasArgument(static_cast<uint32_t>(id))) selectors[count++] = id;
    }
    if (count == 0) {
        for (int id : kLaterSelectors) {
            if (HasArgument(static_cast<uint32_t>(id))) selectors[count++] = id;
        }
    }
    // With no selector or no output, the command succeeds without writing anything.
    if (count == 0 || !hasOutput) return kCommandContinue;

    // The values are read under the lock and written after it, so that an error
    // report about the output variable never holds up the sound thread.
    int64_t values[std::size(kLaterSelectors)] = {};
    // The file name is copied out while the lock is held, because the source's text is read only
    // under it.
    std::string text;
    {
        EngineLockGuard lock;
        const SoundSource* s = SoundSourceOf(node);
        // A node without a source writes nothing.
        if (!s) return kCommandContinue;
        for (size_t i = 0; i < count; ++i) {
            if (selectors[i] == kSoundInfoFileName)
                text = s->fileName;
            else
                values[i] = ReadSoundInfo(*s, selectors[i]);
        }
    }
    // All writes go to the same element in the collected order. For example, with selectors 9 and
    // 13 present, the kind is written and then the loop count, which is the value that remains.
    for (size_t i = 0; i < count; ++i) {
        if (selectors[i] == kSoundInfoFileName)
            SetElementString(out->variableNumber, out->element, text.c_str());
        else
            SetElementInt(out->variableNumber, out->element, values[i]);
    }
    return kCommandContinue;
}
