/*
** Cutting a labelled recording into diphone units: cut points, phone
** boundaries, phone records and join frames.
*/
#include "tools/voicebuild/cutting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/features.h"
#include "core/utterance.h"
#include "core/val.h"
#include "engine/phone_records.h"
#include "tools/voicebuild/pitch.h"
#include "tools/voicebuild/signal.h"

namespace {

/* An aligner's last time may pass the audio's end by a rounding; beyond
** this the labels belong to other audio. Seconds. */
constexpr double kLabelSlackSeconds = 0.010;

std::size_t to_sample(double seconds, int rate, std::size_t n) {
  const double s = std::round(seconds * rate);
  return s <= 0 ? 0 : s >= static_cast<double>(n) ? n : static_cast<std::size_t>(s);
}

std::vector<const Item *> segments_of(const Utterance *utt) {
  std::vector<const Item *> out;
  const Val *rel = utt != nullptr && utt->relations != nullptr ? feature_value(utt->relations, "Segment") : nullptr;
  if (rel == nullptr || value_type(rel) != VAL_RELATION) return out;
  for (const Item *s = value_to_relation(rel)->head; s != nullptr; s = s->next) out.push_back(s);
  return out;
}

std::string segment_name(const Item *s) {
  const Val *v = item_feature_value(s, "name");
  return value_type(v) == VAL_STRING && value_to_text(v) != nullptr ? value_to_text(v) : "";
}

std::string seconds_text(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f s", s);
  return buf;
}

}  // namespace

std::string cut_mismatch(const Utterance *utt, const std::vector<LabelSegment> &segments) {
  const std::vector<const Item *> segs = segments_of(utt);
  for (std::size_t i = 0; i < segs.size() && i < segments.size(); ++i)
    if (segment_name(segs[i]) != segments[i].phone)
      return "segment " + std::to_string(i) + " is " + segment_name(segs[i]) + " in the voice, " +
             segments[i].phone + " in the labels";
  if (segs.size() != segments.size())
    return std::to_string(segs.size()) + " segments in the voice, " + std::to_string(segments.size()) +
           " in the labels";
  return "";
}

bool cut_recording(const LabelledRecording &rec, const std::int16_t *samples, std::size_t n, int rate,
                   const Utterance *utt, CutUnits *out, std::string *error) {
  *out = CutUnits{};
  const std::vector<LabelSegment> &seg = rec.segments;
  const double length = rate > 0 ? static_cast<double>(n) / rate : 0.0;
  for (std::size_t i = 0; i < seg.size(); ++i)
    if (seg[i].end > length + kLabelSlackSeconds) {
      *error = "segments[" + std::to_string(i) + "] (" + seg[i].phone + ") ends at " + seconds_text(seg[i].end) +
               ", after the end of the audio at " + seconds_text(length);
      return false;
    }
  if (seg.size() < 2) return true;

  const PitchTrack track = pitch_track(samples, n, rate);
  const std::size_t keep = to_sample(kCutPauseKeepSeconds, rate, n);
  /* enter[i]: where a unit whose right phone is i ends; leave[i]: where a
  ** unit whose left phone is i starts. One cut serves both but in a pause. */
  std::vector<std::size_t> enter(seg.size()), leave(seg.size());
  for (std::size_t i = 0; i < seg.size(); ++i) {
    const std::size_t a = to_sample(seg[i].start, rate, n), b = to_sample(seg[i].end, rate, n);
    const std::size_t mid = to_sample((seg[i].start + seg[i].end) / 2, rate, n);
    if (seg[i].phone == kLabelsPause) {
      enter[i] = std::min(mid, a + keep);
      leave[i] = std::max(mid, b > keep ? b - keep : 0);
      continue;
    }
    std::size_t c = cut_point(samples, n, rate, track, mid);
    /* A move out of the phone (one shorter than a period) would cut the
    ** neighbour: keep the middle then. */
    if (c <= a || c >= b) c = mid;
    enter[i] = leave[i] = c;
  }

  /* The records of every segment, once: a unit takes the two of its pair. */
  PhoneTexts texts;
  std::vector<PhoneContext> records;
  phone_records_fill(utt, &texts, &records);
  for (std::size_t i = 0; i + 1 < seg.size(); ++i) {
    const std::size_t from = leave[i], to = enter[i + 1];
    const std::size_t boundary = to_sample((seg[i].end + seg[i + 1].start) / 2, rate, n);
    if (!(from < boundary && boundary < to) || to - from > VOXDB_MAX_UNIT_SAMPLES) {
      ++out->dropped;
      continue;
    }
    if (i + 1 >= records.size()) {
      *error = "the analysis has no segments " + std::to_string(i) + " and " + std::to_string(i + 1);
      return false;
    }
    const PhoneContext &left = records[i], &right = records[i + 1];
    VoxdbUnit u;
    u.left = seg[i].phone;
    u.right = seg[i + 1].phone;
    u.samples.assign(samples + from, samples + to);
    u.boundary = static_cast<std::int32_t>(boundary - from);
    /* Two pieces, the two half-phones: the decoder makes a frame of each
    ** and the joiner joins them again, so more pieces would cost only
    ** bytes and copies. */
    u.ends = {static_cast<std::uint32_t>(boundary - from), static_cast<std::uint32_t>(to - from)};
    u.left_phone = voxdb_phone_from_context(left);
    u.right_phone = voxdb_phone_from_context(right);
    u.left_phone.measure = static_cast<float>(seg[i].end - seg[i].start);
    u.right_phone.measure = static_cast<float>(seg[i + 1].end - seg[i + 1].start);
    /* Frames centred on the cuts: the units that met at a cut in the
    ** recording carry the same frame there, so the search joins them back
    ** for nothing and prefers the speaker's own continuity. */
    u.left_join = join_frame(samples, n, rate, track, from, FrameSide::kAcross);
    u.right_join = join_frame(samples, n, rate, track, to, FrameSide::kAcross);
    out->units.push_back(std::move(u));
    out->positions.push_back(i);
  }
  return true;
}
