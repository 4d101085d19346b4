/*
** A recording's audio for the voice builder: any mono file libsndfile reads
** (WAV of any sample format, FLAC, ...), as 16-bit samples at the
** database's rate.
*/
#ifndef CARADEL_TOOLS_VOICEBUILD_AUDIO_IN_H
#define CARADEL_TOOLS_VOICEBUILD_AUDIO_IN_H

#include <cstdint>
#include <string>
#include <vector>

/* The longest recording read, seconds: far beyond a prompt, short enough
** that a wrong file cannot fill memory. */
constexpr double kAudioInMaxSeconds = 600.0;

/* Reads the mono audio file at path into *samples at rate Hz, resampled
** (soxr, high quality, one thread: the same samples every run) when the
** file has another rate; *file_rate (may be null) gets the file's rate.
** Returns true, or false with a message naming the path: the file cannot
** be opened or decoded, has more than one channel, no samples, or is longer
** than kAudioInMaxSeconds. */
bool audio_in_read(const std::string &path, int rate, std::vector<std::int16_t> *samples, int *file_rate,
                   std::string *error);

#endif
