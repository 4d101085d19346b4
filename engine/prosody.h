/*
** Prosody on the joined signal: speaking rate and pitch (SoundTouch), volume
** with a smooth limiter, and the output sample rate (soxr), region by region
** within a sentence, with a map from input positions to output positions.
*/
#ifndef CARADEL_ENGINE_PROSODY_H
#define CARADEL_ENGINE_PROSODY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/* The ranges the processing supports, inclusive. */
constexpr double kProsodyRateMin = 0.25, kProsodyRateMax = 4.0;    /* tempo factor */
constexpr double kProsodyPitchMin = -12.0, kProsodyPitchMax = 12.0; /* semitones */
constexpr double kProsodyVolumeMin = 0.0, kProsodyVolumeMax = 4.0;  /* gain factor */
constexpr int kProsodyOutputRateMin = 8000, kProsodyOutputRateMax = 192000; /* Hz */

struct ProsodySettings {
  double rate = 1.0;   /* 2 speaks twice as fast at the same pitch */
  double pitch = 0.0;  /* semitones up (down when negative) at the same tempo */
  double volume = 1.0; /* amplitude factor; 0 is silence */
};

/* True when the settings leave the signal as it is. */
bool prosody_is_identity(const ProsodySettings &s);

/* Returns true when every setting lies in its range, else false with a
** message naming the first one that does not. */
bool prosody_check(const ProsodySettings &s, std::string *error);

/* outer then inner, as nested markup combines them: rates and volumes
** multiply, pitches add; each result is clamped to its range. */
ProsodySettings prosody_combine(const ProsodySettings &outer, const ProsodySettings &inner);

/* A stretch of a sentence's signal spoken with its own settings: from
** sample start (at the voice's rate) to the next region's start, the last
** one to the end of the signal. */
struct ProsodyRegion {
  std::size_t start = 0;
  ProsodySettings settings;
};

/* Where input positions land in the output: breakpoints in order of input,
** linear between them. input counts samples of the sentence's signal at the
** voice's rate; output counts samples at the output rate from the start of
** the stream (the first sentence's first sample is 0). */
struct ProsodyMapPoint {
  std::uint64_t input;
  double output;
};
using ProsodyMap = std::vector<ProsodyMapPoint>;

/* The output sample (rounded) where input sample `input` of the sentence
** lands. Positions past the last breakpoint land at its output; an empty
** map gives 0. Accuracy: region seams and the sentence's end land exactly,
** to a sample, and so does everything in a region that keeps rate and
** pitch. Inside a region that changes them, the map is linear while the
** time-stretch moves in 30 ms sequences: a sound's onset is heard within
** 30 ms of its mapped place, except where the stretch exceeds two (rate /
** 2^(pitch / 12) below 0.5), where it may come up to 90 ms early, as the
** stretch repeats bits of input and the first repeat carries the onset.
** Resampling adds at most a sample. */
std::uint64_t prosody_position(const ProsodyMap &map, std::uint64_t input);

/* One stream of speech, e.g. one engine_say call: sentence after sentence
** from the voice's rate to the output rate. It keeps the resampler, so the
** seams between sentences are seamless and the output's length is the
** stream's exact length at the new rate; the limiter's gain, so it recovers
** smoothly across a seam; and the output position so far. Rate and pitch
** start afresh in every region (they need no history). */
struct ProsodyStream;

/* A stream from voice_rate (Hz) to output_rate (Hz; 0 is voice_rate).
** Returns it, or null with a message when a rate is outside
** kProsodyOutputRateMin..kProsodyOutputRateMax. */
ProsodyStream *prosody_open(int voice_rate, int output_rate, std::string *error);

/* Releases the stream; null does nothing. */
void prosody_close(ProsodyStream *stream);

/* The stream's output rate in Hz. */
int prosody_output_rate(const ProsodyStream *stream);

/* Processes one sentence's signal, `count` samples at the voice's rate, cut
** into regions (in order of start, the first at 0; empty means one region
** of identity settings). Each region is stretched and shifted with its
** settings and scaled by its volume; neighbouring regions are crossfaded
** over 6 ms around their seam, so the sentence's length at the voice's
** rate is the sum of each region's length divided by its rate (rounded).
** A limiter keeps peaks below -1 dB of full scale (before resampling,
** whose ringing may add a few hundredths of a dB): a gain that ramps down
** over 4 ms ahead of a sample that would pass that level and recovers with
** a 50 ms time constant, so a loud stretch is turned down, never clipped;
** it acts only where a peak would pass. Appends to *out what the
** resampler has ready (the rest, some milliseconds, comes with the next
** sentence or prosody_finish) and replaces *map (may be null) with where
** the sentence's samples land. Identity settings everywhere at an
** unchanged rate append the samples as they are, bit for bit, and cost a
** copy. Returns true, or false with a message and the stream unchanged
** when a region's settings are out of range or the regions are out of
** order. */
bool prosody_process(ProsodyStream *stream, const std::int16_t *samples, std::size_t count,
                     const std::vector<ProsodyRegion> &regions, std::vector<std::int16_t> *out,
                     ProsodyMap *map, std::string *error);

/* Appends the samples the resampler still holds; the stream then ends (its
** output length is final). Does nothing more when called again. */
void prosody_finish(ProsodyStream *stream, std::vector<std::int16_t> *out);

#endif
