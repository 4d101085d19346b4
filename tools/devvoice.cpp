/*
** The development voice: synthetic phone sounds (vowel tones, voiced hums,
** noise for voiceless consonants, near silence for pau) and its database.
*/
#include "tools/devvoice.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

/* A deterministic noise source, one per phone. */
struct Noise {
  // Holds the whole state of the sequence, so equal seeds give equal noise; the arithmetic wraps
  // at 32 bits.
  std::uint32_t state;
  double next() {
    state = state * 1664525u + 1013904223u;
    // Uses the upper 16 bits: 0 gives -1.0 and 65535 gives just under 1.0.
    return static_cast<int>(state >> 16) / 32768.0 - 1.0; /* -1 .. 1 */
  }
};

// Reads a feature code "1" to "3" as its number. Anything else, such as "0" or a longer code,
// counts as the middle value 2.
double code_number(const std::string &code) {
  return code.size() == 1 && code[0] >= '1' && code[0] <= '3' ? code[0] - '0' : 2.0;
}

/* kDevHalfSamples samples of the phone's sound at the voice's rate. */
void phone_sound(const PhonesetPhone &p, int index, std::int16_t *out) {
  const std::string &vc = p.features[PH_VC], &cvox = p.features[PH_CVOX];
  // The index is raised by one so that the first phone does not start from a zero state.
  Noise noise{static_cast<std::uint32_t>(index + 1) * 2654435761u};
  // The pitches hold only if the database is written at this same rate, which cmd_devvoice sees to
  // by setting options.sample_rate.
  const double rate = kVoiceSampleRate;
  for (int i = 0; i < kDevHalfSamples; ++i) {
    double t = i / rate, s;
    if (vc == "+") {
      /* Three partials placed by height and frontness, a little apart per phone. */
      double f1 = 250.0 * (4.0 - code_number(p.features[PH_VHEIGHT])) + 7 * index;
      // Front code 1 unrounded gives 2000 Hz; code 3 rounded gives 2600 - 1800 - 200 = 600 Hz.
      double f2 = 2600.0 - 600.0 * code_number(p.features[PH_VFRONT]) -
                  (p.features[PH_VRND] == "+" ? 200.0 : 0.0);
      s = 0.30 * std::sin(2 * M_PI * 120.0 * t) + 0.25 * std::sin(2 * M_PI * f1 * t) +
          0.12 * std::sin(2 * M_PI * f2 * t);
    } else if (vc == "0") {
      s = 0.001 * noise.next();
    } else if (cvox == "+") {
      s = 0.20 * std::sin(2 * M_PI * (140.0 + 5 * index) * t) + 0.06 * noise.next();
    } else {
      s = 0.18 * noise.next();
    }
    // The weights above add up to at most 0.67, so the clamp only guards against louder mixes
    // added later.
    out[i] = static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0, 1.0) * 32767.0));
  }
}

// Makes one level only, so parents must be made first. A path that already exists counts as
// success, which lets the voice be written again.
bool make_folder(const std::string &path, std::string *error) {
  if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
  *error = "cannot create " + path + ": " + std::strerror(errno);
  return false;
}

}  // namespace

std::vector<VoxdbUnit> devvoice_units(const PhonesetFile &phones) {
  std::size_t n = phones.phones.size();
  // Each sound is made once and copied into every unit that uses it, so a phone sounds the same in
  // all its pairs.
  std::vector<std::vector<std::int16_t>> sound(n, std::vector<std::int16_t>(kDevHalfSamples));
  for (std::size_t i = 0; i < n; ++i) phone_sound(phones.phones[i], static_cast<int>(i), sound[i].data());
  std::vector<VoxdbUnit> units;
  units.reserve(n * n);
  for (std::size_t l = 0; l < n; ++l)
    for (std::size_t r = 0; r < n; ++r) {
      VoxdbUnit u;
      u.left = phones.phones[l].name;
      u.right = phones.phones[r].name;
      u.samples = sound[l];
      u.samples.insert(u.samples.end(), sound[r].begin(), sound[r].end());
      u.ends = {kDevHalfSamples, 2 * kDevHalfSamples};
      u.boundary = kDevHalfSamples; /* the left phone's sound ends there */
      std::string ignored;
      phoneset_fill_unit(phones, &u, &ignored); /* both phones come from the set */
      for (VoxdbPhone *p : {&u.left_phone, &u.right_phone}) {
        p->word_class = "content";
        p->measure = static_cast<float>(kDevHalfSamples);
      }
      // Both joins are measured over the full unit, so this has to follow the insert above.
      u.left_join = voxdb_measure_join(u.samples.data(), u.samples.size(), 0);
      u.right_join = voxdb_measure_join(u.samples.data(), u.samples.size(), 1);
      units.push_back(std::move(u));
    }
  return units;
}

std::string devvoice_path(const std::string &voice_dir, const VoxdbOptions &o) {
  return voice_dir + "/" + o.name + "/" + std::to_string(o.checksum) + "/" + o.name +
         kVoxdbFileSuffix;
}

bool devvoice_write(const std::string &voice_dir, const PhonesetFile &phones,
                    const VoxdbOptions &options, VoxdbBuildInfo *info, std::string *error) {
  // These folders must match the path devvoice_path builds. They are made from the top down, and
  // those already made stay when a later step fails.
  std::string db = voice_dir + "/" + options.name;
  if (!make_folder(voice_dir, error) || !make_folder(db, error) ||
      !make_folder(db + "/" + std::to_string(options.checksum), error))
    return false;
  return voxdb_write_file(devvoice_path(voice_dir, options), devvoice_units(phones), options,
                          info, error);
}
