// Engine-wide diagnostics and bookkeeping hooks of the drawing release path.
#pragma once
#include <cstdint>

// Receives the engine's diagnostic texts; they are neither shown nor stored.
void LogTrace(const char* tag, const char* text);

// Objects whose release the drawing path follows, each with a buffer that the
// list frees unless it is marked as not owned.
struct TrackedObject {
    TrackedObject* next;
    void* object;
    uint8_t bufferNotOwned;
    void* buffer;  // malloc'd when owned
};

// Puts `object` at the head of the list. False when no entry could be made.
bool TrackObject(void* object, void* buffer, bool bufferNotOwned);
// Unlinks the first entry of `object`, frees its buffer unless not owned and
// the entry; 1, or 0 for a null object or one the list does not hold.
int UnlinkTrackedObject(void* object);
// Frees every entry (start-up and tests).
void ClearTrackedObjects();
