/*
** The plug-in's two entry points: register_voice builds the Voice row by row
** in the order the host reads it back (newest first), unregister_voice
** releases it.
*/
#include "plugin/voice.h"

#include "core/features.h"
#include "core/memory.h"
#include "core/val.h"
#include "gen/voice_identity.h"
#include "lang/durations.h"
#include "lang/lexicon.h"
#include "lang/setup.h"
#include "voxdb/graph.h"
#include "voxdb/voxdb.h"

/* Settings the host engine's search and timing read. */
static constexpr float kDurationStretch = 1.0f;
static constexpr int kViterbiBeam = 50;

Voice *new_voice(void) {
  auto *voice = static_cast<Voice *>(alloc_zeroed(sizeof(Voice)));
  voice->settings = new_feature_list();
  voice->feature_functions = new_feature_list();
  return voice;
}

int delete_voice(Voice *voice) {
  if (voice == nullptr) return 0;
  delete_feature_list(voice->settings);
  delete_feature_list(voice->feature_functions);
  free_block(voice);
  return 1;
}

extern "C" __attribute__((visibility("default"))) Voice *register_voice(const char *voice_dir) {
  Voice *voice = new_voice();
  Features *s = voice->settings;
  /* ORDER: the host reads these back newest first, "eng_version" on top. */
  put_text_feature(s, "name", kVoiceName);
  put_text_feature(s, "checksum", kVoiceChecksum);
  put_feature(s, "vox_lexicon", make_lexicon_value(&lex_voice_lexicon));
  put_float_feature(s, "duration_stretch", kDurationStretch);
  put_feature(s, "duration_func", make_uttfunc_value(duration_func));
  put_feature(s, "zdur_cart", make_zdur_cart_value(&zdur_cart_welsh));
  /* The database loader reads "name" and "checksum" and adds "sample_rate"
  ** and "diphonedb"; without a database there is no voice. */
  if (load_diphonedb(s, voice_dir) == nullptr) {
    delete_voice(voice);
    return nullptr;
  }
  put_feature(s, "diphone_graph_func",
              make_userdata_value(reinterpret_cast<void *>(&diphone_graph_func)));
  put_int_feature(s, "viterbi_beam", kViterbiBeam);
  put_text_feature(s, "language_code", kLanguageCode);
  put_text_feature(s, "voice_name", kVoiceDisplayName);
  put_text_feature(s, "voice_gender", kVoiceGender);
  put_text_feature(s, "voice_age", kVoiceAge);
  language_setup(voice);
  put_text_feature(s, "eng_version", kEngineVersion);
  return voice;
}

extern "C" __attribute__((visibility("default"))) int32_t unregister_voice(Voice *voice) {
  return delete_voice(voice);
}
