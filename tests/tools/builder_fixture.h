/*
** Fixtures of the database builder tests: scratch folders, synthetic units,
** the plug-in loaded the way a host loads it, and running the tool.
*/
#ifndef CARADEL_TESTS_TOOLS_BUILDER_FIXTURE_H
#define CARADEL_TESTS_TOOLS_BUILDER_FIXTURE_H

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/plugin_loader.h"
#include "engine/unit_reader.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/files.h"
#include "tools/voxdb_writer.h"

namespace voxdb_test {

using ::ScratchDir;

/* n samples of a deterministic mix of two tones and a little noise. */
inline std::vector<std::int16_t> test_signal(std::size_t n, double f1, double f2, unsigned seed) {
  std::vector<std::int16_t> s(n);
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    double noise = static_cast<int>(state >> 16) / 32768.0 - 1.0;
    double v = 0.45 * std::sin(2 * M_PI * f1 * i / 22050.0) +
               0.25 * std::sin(2 * M_PI * f2 * i / 22050.0) + 0.02 * noise;
    s[i] = static_cast<std::int16_t>(std::lround(v * 32767.0));
  }
  return s;
}

inline VoxdbUnit make_unit(const std::string &left, const std::string &right,
                           std::vector<std::int16_t> samples, std::vector<std::uint32_t> ends) {
  VoxdbUnit u;
  u.left = left;
  u.right = right;
  u.samples = std::move(samples);
  u.ends = std::move(ends);
  return u;
}

/* Signal-to-noise ratio of decoded against source, in dB. */
inline double snr_db(const std::vector<std::int16_t> &source, const std::vector<std::int16_t> &got) {
  double sig = 0, err = 0;
  for (std::size_t i = 0; i < source.size() && i < got.size(); ++i) {
    sig += double(source[i]) * source[i];
    err += (double(source[i]) - got[i]) * (double(source[i]) - got[i]);
  }
  return err == 0 ? 200.0 : 10.0 * std::log10(sig / err);
}

/* A Track's frames joined into one run of samples. */
inline std::vector<std::int16_t> track_samples(const Track *t) {
  std::vector<std::int16_t> out;
  std::int32_t start = 0;
  for (std::int32_t k = 0; k < t->num_frames; ++k) {
    out.insert(out.end(), t->frames[k], t->frames[k] + (t->times[k] - start));
    start = t->times[k];
  }
  return out;
}

/* The plug-in loaded once per test, as a host loads it. */
class PluginFixture : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(plugin_open(CARADEL_PLUGIN_PATH, &plugin_, &error)) << error;
  }
  void TearDown() override {
    for (Voice *v : voices_) plugin_.unregister_voice(v);
    plugin_close(&plugin_);
  }

  /* Registers the voice of a database file or voice directory; null on
  ** failure. Unregistered at the end of the test. */
  Voice *Register(const std::string &path) {
    Voice *v = plugin_.register_voice(path.c_str());
    if (v != nullptr) voices_.push_back(v);
    return v;
  }

  /* The voice's "diphonedb" object, read through the public records. */
  static DiphoneDb *DiphoneDbOf(const Voice *v) {
    for (const FeatureEntry *e = v->settings->first; e != nullptr; e = e->next)
      if (std::string(e->name) == "diphonedb" && e->value->atom.type == VAL_DIPHONEDB)
        return static_cast<DiphoneDb *>(e->value->atom.payload.p);
    return nullptr;
  }

  static const Val *Setting(const Voice *v, const char *name) {
    for (const FeatureEntry *e = v->settings->first; e != nullptr; e = e->next)
      if (std::string(e->name) == name) return e->value;
    return nullptr;
  }

  LoadedPlugin plugin_;
  std::vector<Voice *> voices_;
};

inline std::string tool() { return CARADEL_VOXDB_TOOL; }

}  // namespace voxdb_test

#endif
