/*
** Audio out: the sinks of engine.h that write what engine_say produces to
** audio files, to a streamed WAV and to timings files; here the pieces
** they are made of, which the tests check on their own.
*/
#ifndef CARADEL_ENGINE_AUDIO_OUT_H
#define CARADEL_ENGINE_AUDIO_OUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"

constexpr std::size_t kWavHeaderBytes = 44; /* RIFF, fmt and data headers of 16-bit PCM */

/* The length fields of a streamed WAV: the RIFF chunk's size and the data
** chunk's size when the length is not known, read as "up to the end". */
constexpr std::uint32_t kWavUnknownSize = 0xFFFFFFFFu;

/* The 44-byte header of a WAV of 16-bit mono PCM at sample_rate Hz holding
** data_bytes bytes of samples; kWavUnknownSize sets both the RIFF and the
** data size to kWavUnknownSize. */
std::string audio_wav_header(int sample_rate, std::uint32_t data_bytes);

/* The timings as the JSON document of engine_timings_file (see
** docs/engine.md), for audio of `samples` samples at sample_rate Hz. */
std::string audio_timings_json(const std::vector<EngineTiming> &timings, int sample_rate, std::uint64_t samples);

/* The timings as Audacity labels: a line "start\tend\tname\n" each, in
** seconds with six decimals, in the order given. */
std::string audio_timings_labels(const std::vector<EngineTiming> &timings);

#endif
