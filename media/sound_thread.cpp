// The sound thread: every few milliseconds it applies the engine pause, handles
// the queued commands, runs the fades, keeps the play positions and refills the
// buffers, all in one hold of EngineLock.
#include <atomic>
#include <thread>

#include "core/config_files.h"
#include "core/engine_state.h"
#include "core/window_records.h"
#include "core/error_report.h"
#include "core/game_timers.h"
#include "core/tree_roots.h"
#include "media/sound_queue_handlers.h"
#include "media/sound_engine.h"
#include "media/sound_queue.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/threads.h"
#include "script/task_scheduler.h"

namespace {

std::thread gSoundThread;
// The error that ended the thread, shown once the thread has ended.
std::atomic<int> gSoundThreadError{0};

constexpr char kSoundErrorCaption[] = "DEBUG Message";

// エラー番号：%d\n\nサウンドバッファがありませんでした。
constexpr char kNoBufferText[] =
    "\x83G\x83\x89\x81[\x94\xD4\x8D\x86\x81" "F%d\n\n\x83T\x83" "E\x83\x93\x83h\x83o\x83" "b\x83t\x83@\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B";
// エラー番号：%d\n\nサウンド再生エラーです。
constexpr char kPlaybackText[] =
    "\x83G\x83\x89\x81[\x94\xD4\x8D\x86\x81" "F%d\n\n\x83T\x83" "E\x83\x93\x83h\x8D\xC4\x90\xB6\x83G\x83\x89\x81[\x82\xC5\x82\xB7\x81" "B";
// エラー番号：%d\n\nサウンド再生位置取得エラーです。
constexpr char kPositionText[] =
    "\x83G\x83\x89\x81[\x94\xD4\x8D\x86\x81" "F%d\n\n\x83T\x83" "E\x83\x93\x83h\x8D\xC4\x90\xB6\x88\xCA\x92u\x8E\xE6\x93\xBE\x83G\x83\x89\x81[\x82\xC5\x82\xB7\x81" "B";
// エラー番号：%d\n\nファイルが開けませんでした。
constexpr char kFileText[] =
    "\x83G\x83\x89\x81[\x94\xD4\x8D\x86\x81" "F%d\n\n\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x8AJ\x82\xAF\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B";
// エラー番号：%d\n\noggファイルとして正しく認識できませんでした。
constexpr char kNotOggText[] =
    "\x83G\x83\x89\x81[\x94\xD4\x8D\x86\x81" "F%d\n\nogg\x83t\x83@\x83" "C\x83\x8B\x82\xC6\x82\xB5\x82\xC4\x90\xB3\x82\xB5\x82\xAD\x94" "F\x8E\xAF\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B";
// エラー番号：%d\n\nシークできないoggファイルでした。
constexpr char kUnseekableText[] =
    "\x83G\x83\x89\x81[\x94\xD4\x8D\x86\x81" "F%d\n\n\x83V\x81[\x83N\x82\xC5\x82\xAB\x82\xC8\x82\xA2ogg\x83t\x83@\x83" "C\x83\x8B\x82\xC5\x82\xB5\x82\xBD\x81" "B";
// 複数曲連結OGGには対応していません。
constexpr char kChainedText[] =
    "\x95\xA1\x90\x94\x8B\xC8\x98" "A\x8C\x8BOGG\x82\xC9\x82\xCD\x91\xCE\x89\x9E\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1\x81" "B";
// エラー番号：%d\n\noggファイルの詳細を取得できませんでした。
constexpr char kOggInfoText[] =
    "\x83G\x83\x89\x81[\x94\xD4\x8D\x86\x81" "F%d\n\nogg\x83t\x83@\x83" "C\x83\x8B\x82\xCC\x8F\xDA\x8D\xD7\x82\xF0\x8E\xE6\x93\xBE\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B";
// エラー番号：%d\n\nDirectSoundバッファエラーです。
constexpr char kBufferStateText[] =
    "\x83G\x83\x89\x81[\x94\xD4\x8D\x86\x81" "F%d\n\nDirectSound\x83o\x83" "b\x83t\x83@\x83G\x83\x89\x81[\x82\xC5\x82\xB7\x81" "B";
// エラー番号：%d\n\nDirectSoundバッファが確保できませんでした。
constexpr char kBufferMemoryText[] =
    "\x83G\x83\x89\x81[\x94\xD4\x8D\x86\x81" "F%d\n\nDirectSound\x83o\x83" "b\x83t\x83@\x82\xAA\x8Am\x95\xDB\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B";
// エラー番号：%d\n\nDirectSoundバッファ作成エラーです。
constexpr char kBufferCreateText[] =
    "\x83G\x83\x89\x81[\x94\xD4\x8D\x86\x81" "F%d\n\nDirectSound\x83o\x83" "b\x83t\x83@\x8D\xEC\x90\xAC\x83G\x83\x89\x81[\x82\xC5\x82\xB7\x81" "B";
// エラー番号：%d\n\noggファイルを正しく開けませんでした。
constexpr char kOggOpenText[] =
    "\x83G\x83\x89\x81[\x94\xD4\x8D\x86\x81" "F%d\n\nogg\x83t\x83@\x83" "C\x83\x8B\x82\xF0\x90\xB3\x82\xB5\x82\xAD\x8AJ\x82\xAF\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B";
// エラー番号：%d\n\noggファイルをシークできませんでした。
constexpr char kOggSeekText[] =
    "\x83G\x83\x89\x81[\x94\xD4\x8D\x86\x81" "F%d\n\nogg\x83t\x83@\x83" "C\x83\x8B\x82\xF0\x83V\x81[\x83N\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B";
// エラー番号：%d\n\nサウンドバッファに書き込みできませんでした。
constexpr char kWriteText[] =
    "\x83G\x83\x89\x81[\x94\xD4\x8D\x86\x81" "F%d\n\n\x83T\x83" "E\x83\x93\x83h\x83o\x83" "b\x83t\x83@\x82\xC9\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B";
// エラー番号：%d\n\nサウンドバッファをロックできませんでした。
constexpr char kLockText[] =
    "\x83G\x83\x89\x81[\x94\xD4\x8D\x86\x81" "F%d\n\n\x83T\x83" "E\x83\x93\x83h\x83o\x83" "b\x83t\x83@\x82\xF0\x83\x8D\x83" "b\x83N\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B";
// エラー番号：%d\n\nサウンドバッファをアンロックできませんでした。
constexpr char kUnlockText[] =
    "\x83G\x83\x89\x81[\x94\xD4\x8D\x86\x81" "F%d\n\n\x83T\x83" "E\x83\x93\x83h\x83o\x83" "b\x83t\x83@\x82\xF0\x83" "A\x83\x93\x83\x8D\x83" "b\x83N\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B";
// エラー番号：%d\n\noggデコードエラーです。
constexpr char kDecodeText[] =
    "\x83G\x83\x89\x81[\x94\xD4\x8D\x86\x81" "F%d\n\nogg\x83" "f\x83R\x81[\x83h\x83G\x83\x89\x81[\x82\xC5\x82\xB7\x81" "B";
// エラー番号：%d\n\nサウンド関係で内部エラーが発生しました。処理を停止します。\n\nこのエラーが発生した場合、宜しければエラー番号と一緒に\nシステム制作者までご報告いただけますと非常に助かります。
constexpr char kInternalText[] =
    "\x83G\x83\x89\x81[\x94\xD4\x8D\x86\x81" "F%d\n\n\x83T\x83" "E\x83\x93\x83h\x8A\xD6\x8CW\x82\xC5\x93\xE0\x95\x94\x83G\x83\x89\x81[\x82\xAA\x94\xAD\x90\xB6\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B\x8F\x88\x97\x9D\x82\xF0\x92\xE2\x8E~\x82\xB5\x82\xDC\x82\xB7\x81" "B\n\n\x82\xB1\x82\xCC\x83G\x83\x89\x81[\x82\xAA\x94\xAD\x90\xB6\x82\xB5\x82\xBD\x8F\xEA\x8D\x87\x81" "A\x8BX\x82\xB5\x82\xAF\x82\xEA\x82\xCE\x83G\x83\x89\x81[\x94\xD4\x8D\x86\x82\xC6\x88\xEA\x8F\x8F\x82\xC9\n\x83V\x83X\x83" "e\x83\x80\x90\xA7\x8D\xEC\x8E\xD2\x82\xDC\x82\xC5\x82\xB2\x95\xF1\x8D\x90\x82\xA2\x82\xBD\x82\xBE\x82\xAF\x82\xDC\x82\xB7\x82\xC6\x94\xF1\x8F\xED\x82\xC9\x8F\x95\x82\xA9\x82\xE8\x82\xDC\x82\xB7\x81" "B";

}  // namespace

const char* SoundThreadErrorFormat(int code) {
    switch (code) {
        case -1: case -310: case -330: case -410: case -430: case -1010: return kNoBufferText;
        case -110: case -120: case -440: return kPlaybackText;
        case -320: case -340: case -420: return kPositionText;
        case -1020: return kFileText;
        case -1030: return kNotOggText;
        case -1040: return kUnseekableText;
        case -1045: return kChainedText;
        case -1050: return kOggInfoText;
        case -1060: case -1080: return kBufferStateText;
        case -1070: case -1090: return kBufferMemoryText;
        case -1120: return kBufferCreateText;
        case -2010: case -3010: return kOggOpenText;
        case -2020: case -3020: return kOggSeekText;
        case -3030: return kWriteText;
        case -3040: return kLockText;
        case -3050: return kUnlockText;
        case -90001: case -90002: return kDecodeText;
        default: return kInternalText;
    }
}

void ShowSoundThreadError(int code) {
    if (code == -1045) {
        ShowMessageBox(kSoundErrorCaption, SoundThreadErrorFormat(code));
    } else {
        ShowMessageBox(kSoundErrorCaption, SoundThreadErrorFormat(code), -code);
    }
}

int RunSoundCycle() {
    TreeNode* first = gSoundTreeRoot->firstChild;
    const WindowRecord* main = gWindows[0];
    // The frame thread writes the paused byte without the lock.
    const uint8_t enginePaused = gPauseState.paused.load(std::memory_order_relaxed);
    ApplySoundPauseRules(enginePaused, main ? main->hasFocus.load() : 1, gRunInBackground.load());
    if (const int result = ProcessSoundCommands(); result < 0) return result;
    UpdateSoundFades(first);
    if (const int result = UpdateSoundPositions(first); result < 0) return result;
    return RefillSoundBuffers(first);
}

void SoundThreadMain() {
    // Its reports come while it holds EngineLock: their dialog is opened by the
    // window thread (the main loop, or StopSoundThread at the latest).
    HandErrorDialogsOverOnThisThread();
    {
        EngineLockGuard lock;
        gSoundThreadStatus = 0;
    }
    int error = 0;
    for (;;) {
        // A command that a handler put off is tried again soon; a new one
        // wakes the thread at once, and the fades and refills keep their
        // pace because they go by the clock, not by the cycles.
        WaitForPostedSoundCommand(SoundCommandsWaiting() ? 3 : 20);
        bool quit = false;
        {
            EngineLockGuard lock;
            // The quit is read before the cycle: the frame thread sets it without
            // the lock, and a quit that came after this cycle's walks would end
            // the thread with sounds never silenced. Read first, the last cycle
            // runs whole with the quit seen, and its walks make every sound idle.
            quit = gQuitRequested.load() != 0;
            // Without a sound tree there is nothing to do but wait for the end.
            if (gSoundTreeRoot) error = RunSoundCycle();
        }
        if (error < 0 || quit) break;
    }
    {
        // No poster waits for what will never be handled.
        EngineLockGuard lock;
        AbandonSoundCommands();
    }
    ReleaseAllSounds();
    if (error < 0) {
        // The box is shown by StopSoundThread on the thread that stops the
        // engine: a box needs the window thread, which may be waiting for a
        // sound command right now.
        gSoundThreadError = error;
        gRunFailed = 1;
        gQuitRequested = 1;
    }
    EngineLockGuard lock;
    gSoundThreadStatus = 1;
}

void StartSoundThread() {
    // Marked running before the thread exists, so a shutdown that comes at once
    // still waits for it.
    {
        EngineLockGuard lock;
        gSoundThreadStatus = 0;
    }
    gSoundThread = std::thread([] {
        SetCurrentThreadPreferredProcessor(ProcessorCount() - 1);
        SoundThreadMain();
    });
}

int StartSoundSystem() {
    // The start-up has cleared the setting when the device could not be opened.
    gSoundEnabled = gConfig.soundOn;
    InitSoundCommandQueue(kSoundCommandHandlerTable);
    StartSoundThread();
    if (gSoundEnabled.load() && StartSilentRootSound() != 0) return -1;
    return 0;
}

void StopSoundThread() {
    for (;;) {
        {
            EngineLockGuard lock;
            if (gSoundThreadStatus.load() != 0) break;
        }
        Sleep(1);
    }
    if (gSoundThread.joinable()) gSoundThread.join();
    // The report that made the thread fail comes before the thread's own box.
    ShowHandedOverErrorDialog();
    if (const int error = gSoundThreadError.exchange(0); error < 0) ShowSoundThreadError(error);
}
