/*
** Fuzz target of the whole analysis: arbitrary bytes as ISO-8859-14 text
** through the host's pipeline (tokens, words, phrases, parts of speech,
** syllables, tones) and the voice's durations. The voice is set up in
** process, without a database: its language and duration rows are all the
** analysis reads. Every segment must end no earlier than the one before.
*/
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/features.h"
#include "core/utterance.h"
#include "core/val.h"
#include "engine/pipeline.h"
#include "engine/utt_build.h"
#include "lang/durations.h"
#include "lang/setup.h"

namespace {

Voice *analysis_voice(void) {
  static Voice voice = [] {
    Voice v{new_feature_list(), new_feature_list(), nullptr};
    put_feature(v.settings, "duration_func", make_uttfunc_value(duration_func));
    put_feature(v.settings, "zdur_cart", make_zdur_cart_value(&zdur_cart_welsh));
    language_setup(&v);
    return v;
  }();
  return &voice;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  TextSpan span;
  span.text.assign(reinterpret_cast<const char *>(data), size);
  span.text = span.text.c_str(); /* the text ends at the first NUL */
  Utterance *utt = utt_new(analysis_voice());
  host_analyse(utt, {span});
  float last = 0.0f;
  for (Item *s = find_relation(utt, "Segment")->head; s != nullptr; s = s->next) {
    const float end = feature_float_or(s->contents->features, "end", -1.0f);
    if (!(end >= last)) std::abort();
    last = end;
  }
  destroy_utterance(utt);
  return 0;
}
