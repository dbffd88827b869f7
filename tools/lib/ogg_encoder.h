// Ogg Vorbis from PCM, for the tests, the benchmarks and the demo's music. The
// engine only decodes; the tools make the files it decodes.
#pragma once
#include <cstdint>
#include <vector>

// Encodes interleaved float samples (-1..1) of `channels` channels at `rate`
// with variable bit rate at `quality` (-0.1..1). The stream's serial number is
// `serial`. An empty result means the encoder refused the format.
std::vector<uint8_t> EncodeOggVorbis(int channels, long rate, const std::vector<float>& samples,
                                     float quality = 0.4f, int serial = 1);
