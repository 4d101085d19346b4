/*
** Signal measures of the voice builder: where a unit is cut inside a phone,
** and the join frame that describes the unit's sound at that cut.
*/
#ifndef CARADEL_TOOLS_VOICEBUILD_SIGNAL_H
#define CARADEL_TOOLS_VOICEBUILD_SIGNAL_H

#include <cstddef>
#include <cstdint>

#include "tools/voicebuild/pitch.h"
#include "voice_cy_caradel.h"

/* Scales of the join frame's fields (docs/voxdb-format.md, "What the voice
** builder measures"). */
constexpr double kJoinWindowSeconds = 0.025; /* level, grade, param_a, param_c, coeffs */
constexpr double kJoinSlopeSeconds = 0.040;  /* param_b */
constexpr int kJoinGradeMax = 30;
constexpr double kJoinSemitoneBaseHz = 50.0; /* param_a 0 means unvoiced */
constexpr double kJoinTiltStepDb = 3.0;      /* dB per octave per param_c step */
constexpr int kJoinTiltZero = 20;            /* param_c of a flat spectrum */
constexpr int kJoinTiltMax = 40;
constexpr double kJoinBandStepDb = 2.0;     /* dB per coeffs step */
constexpr double kJoinBandFloorDb = -120.0; /* coeffs 0; a full-scale sine is -3 dB */
constexpr int kJoinBands = 16;

/* Where a frame looks from a cut: kStart at the samples after it (a unit
** that begins there), kEnd at the samples before it (a unit that ends
** there), kAcross at the samples on both sides, centred on the cut, so that
** the two units that meet at one cut of a recording get the same frame and
** joining them back costs nothing. */
enum class FrameSide { kStart, kEnd, kAcross };

/* The cut near sample position around (a phone's middle) of n samples at
** rate Hz, with track the pitch track of the same samples. Where the frame
** at around is voiced, the quietest point (short-window energy) of the half
** period before a main peak of the waveform, the one nearest around, so
** cuts fall at the same phase of every period; at most half a period from
** around. Unvoiced: the nearest zero crossing (the first sample of the new
** sign) within 2 ms, else around. Returns a position in 0..n (around is
** taken as n when beyond it); 0 when n is 0. A track of another rate or
** without frames counts as unvoiced. */
std::size_t cut_point(const std::int16_t *samples, std::size_t n, int rate, const PitchTrack &track,
                      std::size_t around);

/* The join frame of the unit end at the cut at (0..n; beyond n counts as n)
** of n samples at rate Hz, measured on the unit's side (side) with track,
** the pitch track of the same samples: level, grade, param_a, param_c and
** coeffs over the 25 ms next to the cut, param_b over 40 ms. Samples
** outside 0..n count as silence. A rate outside kPitchMinRate..
** kPitchMaxRate gives a frame of zeros; a track of another rate or without
** frames gives grade, param_a and param_b 0. Allocates nothing after the
** first call for a rate in a thread. */
JoinFrame join_frame(const std::int16_t *samples, std::size_t n, int rate, const PitchTrack &track,
                     std::size_t at, FrameSide side);

/* Centre in Hz of coeffs band (0..kJoinBands - 1) at rate Hz: 16 triangular
** bands evenly spaced on the mel scale over 0..rate / 2. */
double join_band_centre_hz(int band, int rate);

#endif
