/*
** Pitch tracker of the voice builder: the fundamental frequency and the
** periodicity of a recording, frame by frame, by YIN's normalised difference.
*/
#ifndef CARADEL_TOOLS_VOICEBUILD_PITCH_H
#define CARADEL_TOOLS_VOICEBUILD_PITCH_H

#include <cstddef>
#include <cstdint>
#include <vector>

/* The range the tracker searches, Hz. */
constexpr float kPitchMinHz = 60.0f;
constexpr float kPitchMaxHz = 400.0f;
/* The sample rates it analyses, Hz. */
constexpr int kPitchMinRate = 8000;
constexpr int kPitchMaxRate = 96000;

/* A pitch track: frame k is centred on sample k * hop and looks at about
** 42 ms around it (25 ms compared with itself at every lag up to 1/60 s). */
struct PitchTrack {
  int rate = 0;          /* Hz of the analysed samples */
  int hop = 0;           /* samples between frame centres (5 ms); 0: no frames */
  std::vector<float> f0; /* Hz, in kPitchMinHz..kPitchMaxHz; 0 where unvoiced */
  /* Periodicity, 0..1: 1 minus the normalised difference at the chosen
  ** period (1 exactly periodic, about 0.2 for white noise); 0 in silence. */
  std::vector<float> voicing;
};

/* Tracks n samples at rate Hz: (n - 1) / hop + 1 frames, none when n is 0
** or samples is null. A frame is voiced when its normalised difference at
** the period is at most 0.35 and its RMS at least 10 (sample units). A rate
** outside kPitchMinRate..kPitchMaxRate gives a track without frames (hop
** 0). Same input, same track. */
PitchTrack pitch_track(const std::int16_t *samples, std::size_t n, int rate);

/* Index of the frame whose centre is nearest to sample position at (the
** earlier on a tie, the last frame past the end); -1 when the track has no
** frames. */
std::ptrdiff_t pitch_frame_at(const PitchTrack &track, std::size_t at);

#endif
