// One movie file played on a thread of its own: demuxed and decoded by FFmpeg's
// libraries, pictures scaled to BGRA at the size they are shown, sound
// resampled into a looping buffer of the engine's audio device. The pictures
// follow the sound (the frames the mixer has consumed) or, without sound, the
// wall clock.
//
// The thread never waits for the window thread or the engine's lock: pictures
// and the end are handed over through callbacks that only queue, so the
// decoder can be stopped and joined from any thread, the window procedure's
// included.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/aligned_blocks.h"
#include "platform/audio_device.h"
#include "platform/window_system.h"

// Results of OpenMovieDecoder.
inline constexpr int kMovieOpened = 0;
inline constexpr int kMovieNotReadable = -1;  // no container FFmpeg knows, or unreadable
inline constexpr int kMovieNoStream = -2;     // no video or audio stream that can be decoded
inline constexpr int kMovieTooLarge = -3;     // a picture size beyond kMaxMoviePictureSide
inline constexpr int kMovieNoLibrary = -4;    // FFmpeg's libraries are not installed

// The largest picture side decoded or shown; a larger size is refused instead
// of allocating gigabytes for one frame.
inline constexpr int kMaxMoviePictureSide = 8192;

struct MovieDecoder;

// A picture due, scaled to the size it is shown at: BGRA rows of width * 4
// bytes, packed, in a block on a 64-byte boundary.
struct MoviePicture {
    AlignedBlock pixels;
    int32_t width = 0, height = 0;
    FrameView View() const { return FrameView{pixels.data(), width, height, width * 4}; }
};

struct MovieOutput {
    // Where pictures go, already in window pixels. A width or height of 0 or
    // less shows nothing (the movie still plays and ends).
    int32_t x = 0, y = 0, width = 0, height = 0;
    // Called with each picture due (`width` x `height`): with the first
    // already in StartMovieDecoder, on the caller's thread, the rest on the
    // decoder thread; must not block. It may keep the picture without a copy
    // by swapping its pixels for a block of its own (empty, or of any size):
    // the decoder scales the next picture into that block, or into a new one
    // when it is too small.
    std::function<void(MoviePicture& picture, int32_t x, int32_t y)> showPicture;
    // Called once on the decoder thread when the movie has ended (failed: it
    // ended on damaged data); must not block.
    std::function<void(bool failed)> ended;
    // The sound goes into this device as one more buffer; none plays it silently
    // and times the pictures by the wall clock.
    AudioDevice* audio = nullptr;
    int32_t volume = 0;  // hundredths of a dB
};

struct MovieDecoderStats {
    uint32_t picturesDecoded = 0;
    uint32_t picturesShown = 0;
    uint32_t picturesDropped = 0;  // decoded too late to be worth showing
    uint32_t sleeps = 0;           // times the thread slept until a picture or the sound was due
    uint64_t soundFramesWritten = 0;
    bool soundComplete = false;  // all of the movie's sound is in the buffer
    bool hasVideo = false;
    bool hasAudio = false;
    bool ended = false;
    bool failed = false;
};

// Opens the file (a UTF-8 host path) and its decoders. kMovieOpened with
// *decoder set, or one of the failures above with *decoder null.
int OpenMovieDecoder(const std::string& hostPath, MovieDecoder** decoder);
// Starts playing from the beginning: the first picture is decoded and handed
// to showPicture before this returns (unless the file stores more than half a
// second of sound before it), the rest follows on the decoder's thread. False
// when it already ran or the sound buffer or scaler cannot be made.
bool StartMovieDecoder(MovieDecoder* decoder, MovieOutput output);
// Ends the thread and silences the sound; the picture shown stays. Safe to call
// any number of times.
void StopMovieDecoder(MovieDecoder* decoder);
void SetMovieDecoderVolume(MovieDecoder* decoder, int32_t hundredthsDb);
// Moves the pictures (window pixels) from the next one on; false (and no
// change) for a size beyond kMaxMoviePictureSide or below 0.
bool SetMovieDecoderRect(MovieDecoder* decoder, int32_t x, int32_t y, int32_t width, int32_t height);
// Stops and frees everything; null does nothing.
void CloseMovieDecoder(MovieDecoder* decoder);
MovieDecoderStats GetMovieDecoderStats(const MovieDecoder* decoder);
// Decoder threads running in this process (tests check that none is left).
int RunningMovieDecoderThreads();

// Set (to anything but "0") in the environment, each movie thread writes a line
// a second to stderr: its pictures and clock and how its sleeps ended, for a
// movie that plays wrongly on a player's machine to explain itself.
inline constexpr char kMovieTraceVariable[] = "QORVEL_MOVIE_TRACE";
