/*
** A recording's audio: decoded by libsndfile, resampled by soxr.
*/
#include "tools/voicebuild/audio_in.h"

#include <sndfile.h>
#include <soxr.h>

#include <cmath>
#include <mutex>

namespace {

/* libsndfile keeps the reason of a failed open in one global: opens are
** taken one at a time so each thread reads its own. */
std::mutex g_open_lock;

}  // namespace

// Reads a mono recording whole and returns it as 16-bit samples at the requested rate, resampling
// only when the file's own rate differs. On failure it returns false with the path and reason in
// error, and samples is left empty.
bool audio_in_read(const std::string &path, int rate, std::vector<std::int16_t> *samples, int *file_rate,
                   std::string *error) {
  samples->clear();
  // libsndfile expects the format field to be zero when opening for reading.
  SF_INFO info{};
  SNDFILE *file;
  {
    // Held until the error text is copied; decoding then runs outside the lock.
    std::lock_guard<std::mutex> hold(g_open_lock);
    file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
      *error = path + ": cannot read the audio: " + sf_strerror(nullptr);
      return false;
    }
  }
  // Closes the file, so it must not be called after the sf_close below.
  auto fail = [&](const std::string &why) {
    sf_close(file);
    *error = path + ": " + why;
    return false;
  };
  // Set before the checks, so a rejected file still reports its rate.
  if (file_rate != nullptr) *file_rate = info.samplerate;
  if (info.channels != 1)
    return fail(std::to_string(info.channels) + " channels; recordings must be mono");
  if (info.samplerate <= 0 || rate <= 0) return fail("no sample rate");
  if (info.frames <= 0) return fail("no samples");
  if (static_cast<double>(info.frames) > kAudioInMaxSeconds * info.samplerate)
    return fail("longer than " + std::to_string(static_cast<int>(kAudioInMaxSeconds)) + " s");
  std::vector<std::int16_t> in(static_cast<std::size_t>(info.frames));
  const sf_count_t got = sf_readf_short(file, in.data(), info.frames);
  // The sf_strerror text is built before fail closes the handle it needs.
  if (got != info.frames) return fail("the audio ends early (" + std::to_string(got) + " of " +
                                      std::to_string(info.frames) + " samples): " + sf_strerror(file));
  sf_close(file);
  if (info.samplerate == rate) {
    *samples = std::move(in);
    return true;
  }

  const double ratio = static_cast<double>(rate) / info.samplerate;
  // Rounded up with 16 spare samples: 1000 samples from 48000 to 24000 Hz get room for 516.
  samples->resize(static_cast<std::size_t>(std::ceil(in.size() * ratio)) + 16);
  const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  std::size_t done = 0;
  soxr_error_t err = soxr_oneshot(info.samplerate, rate, 1, in.data(), in.size(), nullptr, samples->data(),
                                  samples->size(), &done, &io, &quality, &runtime);
  if (err != nullptr) {
    samples->clear();
    *error = path + ": cannot resample from " + std::to_string(info.samplerate) + " Hz: " + soxr_strerror(err);
    return false;
  }
  // Drops the unused tail, keeping just what soxr wrote.
  samples->resize(done);
  return true;
}
