/*
** Fuzz target of the engine's text input: arbitrary bytes through
** engine_read_text as SSML and as plain text, each without and with a
** replacement character. What must hold besides not crashing:
**   - a failure says why (a message);
**   - a failure over a character the voice's text cannot hold is read
**     when a replacement is given, as engine.h promises;
**   - input read without a replacement and without a note reads the same
**     with one, again without a note;
**   - no span's text holds a NUL, which would cut it short in the voice;
**   - every span's prosody lies in the ranges engine_say takes;
**   - plain text is one span.
**
** Build and run: scripts/fuzz.sh [SECONDS]
*/
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "engine/prosody.h"

namespace {

/* Stops the run, saying which promise broke. */
void require(bool holds, const char *promise) {
  if (holds) return;
  std::fprintf(stderr, "ssml_fuzz: broken: %s\n", promise);
  std::abort();
}

bool in_range(double x, double lo, double hi) { return std::isfinite(x) && x >= lo && x <= hi; }

bool same_spans(const EngineText &a, const EngineText &b) {
  if (a.spans.size() != b.spans.size()) return false;
  for (std::size_t i = 0; i < a.spans.size(); ++i) {
    const EngineSpan &x = a.spans[i], &y = b.spans[i];
    if (x.text != y.text || x.interpret_as != y.interpret_as || x.format != y.format || x.rate != y.rate ||
        x.pitch != y.pitch || x.volume != y.volume)
      return false;
  }
  return true;
}

void check_spans(const EngineText &text) {
  for (const EngineSpan &s : text.spans) {
    require(s.text.find('\0') == std::string::npos, "no NUL in a span's text");
    require(in_range(s.rate, kProsodyRateMin, kProsodyRateMax) &&
                in_range(s.pitch, kProsodyPitchMin, kProsodyPitchMax) &&
                in_range(s.volume, kProsodyVolumeMin, kProsodyVolumeMax),
            "prosody in range");
  }
}

/* Reads the input as markup says, without and with a replacement, and
** checks the promises above. *read and *ok: the reading without a
** replacement. */
void read_both_ways(std::string_view input, EngineMarkup markup, EngineText *read, bool *ok) {
  EngineTextOptions options;
  options.markup = markup;
  std::string error, notes;
  bool unencodable = false;
  *ok = engine_read_text(input, options, read, &error, &notes, &unencodable);
  require(*ok || !error.empty(), "a failure has a message");

  EngineText replaced;
  std::string error_r, notes_r;
  options.replacement = '?';
  const bool ok_r = engine_read_text(input, options, &replaced, &error_r, &notes_r);
  require(ok_r || !error_r.empty(), "a failure has a message (with a replacement)");
  require(*ok || !unencodable || ok_r, "a replacement reads what failed as unencodable");
  require(!*ok || !notes.empty() || (ok_r && notes_r.empty() && same_spans(*read, replaced)),
          "a replacement changes nothing when nothing needed one");
  if (*ok) check_spans(*read);
  if (ok_r) check_spans(replaced);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  EngineText text;
  bool ok = false;
  read_both_ways(input, EngineMarkup::kSsml, &text, &ok);

  read_both_ways(input, EngineMarkup::kPlain, &text, &ok);
  require(!ok || text.spans.size() == 1, "plain text is one span");
  return 0;
}
