/*
** Cutting a labelled recording into diphone units: one unit per pair of
** neighbouring phones, from the middle of the left phone to the middle of
** the right one, with its phone boundary, the phone records of the
** recording's analysis and the join frames at both cuts.
*/
#ifndef CARADEL_TOOLS_VOICEBUILD_CUTTING_H
#define CARADEL_TOOLS_VOICEBUILD_CUTTING_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/voicebuild/labels.h"
#include "tools/voxdb_writer.h"

struct Utterance;

/* A pause never sounds from a unit (the engine plays silence for it and
** cuts its units at the phone boundary), so of a pause a unit keeps at
** most this much beside the boundary, seconds: enough for the join frame. */
constexpr double kCutPauseKeepSeconds = 0.040;

/* The units of one recording, in the order of their left phones. */
struct CutUnits {
  std::vector<VoxdbUnit> units;
  std::vector<std::size_t> positions; /* the left phone's segment index of each unit */
  /* Pairs of phones that gave no unit: a half without samples (a phone
  ** shorter than a sample or two), or longer than a unit can hold. */
  std::size_t dropped = 0;
};

/* Empty when the "Segment" relation of utt holds the label's phones, in
** order and as many; else the first segment (counted from 0) whose phone
** differs, or both counts when one list runs out first. */
std::string cut_mismatch(const Utterance *utt, const std::vector<LabelSegment> &segments);

/* Cuts the recording rec, whose audio is samples[0..n) at rate Hz (the
** database's rate), analysed as utt (its segments must match the label's,
** see cut_mismatch). Each unit runs from the cut in its left phone to the
** cut in its right phone: a phone's middle moved by cut_point to the same
** phase of a period, or beside the boundary for a pause (at most
** kCutPauseKeepSeconds of it). Its boundary is the label's boundary
** between the two phones (the middle of a gap between them), its two
** pieces the two half-phones, its phone records those of
** phone_records_unit with measure the labelled phone's duration in
** seconds, its join frames join_frame's at the two cuts. Returns true
** with the units in *out, or false with a message (not naming the file)
** when a segment lies beyond the audio or the analysis has no such
** segments. */
bool cut_recording(const LabelledRecording &rec, const std::int16_t *samples, std::size_t n, int rate,
                   const Utterance *utt, CutUnits *out, std::string *error);

#endif
