// libFuzzer target: the bytes are an animation file. Every input must end as
// decoded frames or a numbered error, never a read or write outside the data.
#include <cstdint>

#include "tools/lib/anim_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunAnimReaderOnBytes(data, size);
    return 0;
}
