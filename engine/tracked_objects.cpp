/*
 * Keeps a singly linked list of tracked objects with the newest entry first. Each entry frees its
 * malloc'd buffer unless it is flagged as not owned. TrackObject pushes onto the head, and both
 * removal paths free the buffer and the entry together.
 */
#include "engine/tracked_objects.h"

#include <cstdlib>
#include <new>

namespace {
TrackedObject* gTrackedObjects = nullptr;
}

void LogTrace(const char*, const char*) {}

bool TrackObject(void* object, void* buffer, bool bufferNotOwned) {
    auto* entry = new (std::nothrow) TrackedObject{gTrackedObjects, object, bufferNotOwned ? uint8_t{1} : uint8_t{0},
                                                   buffer};
    if (!entry) return false;
    gTrackedObjects = entry;
    return true;
}

int UnlinkTrackedObject(void* object) {
    if (!object) return 0;
    // Walking a pointer to each link lets the head and inner entries be unlinked the same way. For
    // an object tracked twice, only the newest entry goes.
    for (TrackedObject** link = &gTrackedObjects; *link; link = &(*link)->next) {
        TrackedObject* entry = *link;
        if (entry->object != object) continue;
        *link = entry->next;
        if (!entry->bufferNotOwned) std::free(entry->buffer);
        delete entry;
        return 1;
    }
    return 0;
}

void ClearTrackedObjects() {
    while (gTrackedObjects) {
        TrackedObject* entry = gTrackedObjects;
        gTrackedObjects = entry->next;
        if (!entry->bufferNotOwned) std::free(entry->buffer);
        delete entry;
    }
}
