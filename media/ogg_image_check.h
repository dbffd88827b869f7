// The check every Ogg Vorbis file image passes before the decoding library sees
// it. The library resynchronises on whatever it finds after damage (a hole, a
// foreign or repeated page, a cut), and its seek code has moved negative byte
// counts on such files and ended the process; a setup header with a codebook
// it refuses makes it divide by zero after a seek. A game must get its numbered
// error for a damaged sound and go on, so the library only ever sees the layout a
// writer leaves, every page under its checksum. Internal to the Ogg stream code.
#pragma once
#include <cstddef>
#include <cstdint>

// What the decoder may be given of an image of `size` bytes:
//  - pages back to back from the first byte, each with its capture pattern,
//    version 0, known flags, its body wholly inside the image (the sum of its
//    lacing values) and its checksum;
//  - one logical stream: the first page begins it, every page has its serial
//    number and the next page number, granule positions never go back;
//  - the first three packets are the identification, comment and setup
//    headers, and every codebook of the setup header is a complete code.
// A last page cut short (a cut download) and bytes after the last page that
// hold no page (padding) are left out: *usableSize is where the whole pages
// end. A page that breaks these rules among the sound pages (after the header
// packets, before the stream's last page) is a hole in the sound: the pages
// before it are usable and *endsInHole is set, so that decoding that reaches
// their end can report the hole there. Returns 0, -1045 for a second stream
// chained after the first, or -1030 for anything else.
int CheckOggImage(const uint8_t* image, size_t size, size_t* usableSize, bool* endsInHole);
