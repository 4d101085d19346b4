/*
** The reference engine: one plug-in, one voice, and the pipeline's result
** read out of the utterance into plain data.
*/
#include "engine/engine.h"

#include <cmath>
#include <cstdio>

#include "core/features.h"
#include "core/iso8859_14.h"
#include "core/utterance.h"
#include "core/val.h"
#include "engine/describe.h"
#include "engine/engine_internal.h"
#include "engine/markup.h"
#include "engine/pipeline.h"
#include "engine/plugin_loader.h"
#include "engine/utt_build.h"
#include "voice_cy_caradel.h"

namespace {

std::vector<EngineSetting> rows_of(const Features *list) {
  std::vector<EngineSetting> rows;
  for (const FeatureEntry *e = list != nullptr ? list->first : nullptr; e != nullptr; e = e->next)
    rows.push_back({e->name, value_kind(e->value), value_display(e->value)});
  return rows;
}

std::vector<TextSpan> spans_of(const EngineText &text) {
  std::vector<TextSpan> spans;
  for (const EngineSpan &s : text.spans)
    spans.push_back({s.text, s.interpret_as, s.format, s.rate, s.pitch, s.volume});
  return spans;
}

std::string text_of(const Item *item, const char *name) {
  return iso8859_14_to_utf8(feature_text_or(item->contents->features, name, ""));
}

/* A segment's "end" to the millisecond (0 when the voice gave none). */
double end_of(const Item *segment) {
  return std::round(feature_float_or(segment->contents->features, "end", 0.0f) * 1000.0) / 1000.0;
}

Relation *relation_named(const Utterance *utt, const char *name) {
  Val *v = feature_value(utt->relations, name);
  return v != nullptr ? value_to_relation(v) : nullptr;
}

/* Reads the analysed utterance's relations. Pauses are the segments of
** "Segment" outside "SylStructure"; they are counted at the phrase boundary
** where they stand. */
EngineAnalysis read_analysis(const Utterance *utt) {
  EngineAnalysis out;
  Relation *seg_rel = relation_named(utt, "Segment");
  Item *seg = seg_rel != nullptr ? seg_rel->head : nullptr;
  auto pauses = [&seg]() {
    std::vector<double> ends;
    for (; seg != nullptr && item_in_relation(seg, "SylStructure") == nullptr; seg = seg->next)
      ends.push_back(end_of(seg));
    return ends;
  };
  for (Item *s = seg; s != nullptr; s = s->next) out.segments.push_back({text_of(s, "name"), end_of(s)});
  Relation *phrase_rel = relation_named(utt, "Phrase");
  for (Item *p = phrase_rel != nullptr ? phrase_rel->head : nullptr; p != nullptr; p = p->next) {
    EnginePhrase phrase;
    phrase.brk = text_of(p, "name");
    phrase.pauses_before = pauses();
    for (Item *w = first_daughter(p); w != nullptr; w = w->next) {
      EngineWord word;
      word.word = text_of(w, "name");
      word.gpos = text_of(w, "gpos");
      Item *in_token = item_in_relation(w, "Token");
      if (Item *token = parent_item(in_token); token != nullptr) {
        word.prepunctuation = text_of(token, "prepunctuation");
        word.token = text_of(token, "name");
        word.punc = text_of(token, "punc");
        word.first_of_token = in_token->prev == nullptr;
      }
      for (Item *syl = first_daughter(item_in_relation(w, "SylStructure")); syl != nullptr; syl = syl->next) {
        EngineSyllable syllable;
        syllable.stress = feature_int_or(syl->contents->features, "stress", 0);
        syllable.endtone = text_of(syl, "endtone");
        if (!syllable.endtone.empty()) phrase.tone = syllable.endtone;
        for (Item *ph = first_daughter(syl); ph != nullptr; ph = ph->next) {
          syllable.phones.push_back(text_of(ph, "name"));
          syllable.ends.push_back(end_of(ph));
          if (seg != nullptr) seg = seg->next;
        }
        word.syllables.push_back(std::move(syllable));
      }
      phrase.words.push_back(std::move(word));
    }
    out.phrases.push_back(std::move(phrase));
  }
  out.pauses_after = pauses();
  return out;
}

/* A UTF-8 word as the voice's ISO-8859-14 text, or false with why. */
bool voice_text(std::string_view utf8, std::string *out, std::string *error) {
  Utf8Problem problem{};
  if (utf8_to_iso8859_14(utf8, out, &problem)) return true;
  const std::string quoted = "\"" + std::string(utf8) + "\"";
  if (problem.code_point == 0xFFFFFFFFu) {
    *error = quoted + " is not UTF-8";
  } else {
    char cp[16];
    std::snprintf(cp, sizeof cp, "U+%04X", static_cast<unsigned>(problem.code_point));
    *error = quoted + ": the voice's text cannot hold " + cp;
  }
  return false;
}

/* The voice's published setting `name`, or null with a message. */
const Val *published(const Engine *engine, const char *name, std::string *error) {
  const Val *v = feature_value(engine->voice->settings, name);
  if (v == nullptr) *error = std::string("the voice publishes no ") + name;
  return v;
}

/* A list of string values as UTF-8, elements joined by blanks; deletes it. */
std::string take_list_text(Val *list) {
  std::string out;
  for (const Val *c = list; c != nullptr; c = cell_tail(c)) {
    if (!out.empty()) out += ' ';
    const char *text = value_to_text(cell_head(c));
    out += iso8859_14_to_utf8(text != nullptr ? text : "");
  }
  delete_value(list);
  return out;
}

}  // namespace

Engine *engine_open(std::string_view plugin_path, std::string_view voice_dir, std::string *error,
                    EngineOpenFailure *failure) {
  auto *engine = new Engine;
  engine->voice_dir = voice_dir.empty() ? default_voice_dir() : std::string(voice_dir);
  const std::string path = plugin_path.empty() ? default_plugin_path() : std::string(plugin_path);
  if (!plugin_open(path, &engine->plugin, error)) {
    if (failure != nullptr) *failure = EngineOpenFailure::kPlugin;
    delete engine;
    return nullptr;
  }
  /* An empty directory leaves the choice to the plug-in. */
  engine->voice = engine->plugin.register_voice(engine->voice_dir.empty() ? nullptr : engine->voice_dir.c_str());
  if (engine->voice == nullptr) {
    *error = "the voice could not be registered from " +
             (engine->voice_dir.empty() ? std::string("the working directory") : engine->voice_dir);
    if (failure != nullptr) *failure = EngineOpenFailure::kVoice;
    engine_close(engine);
    return nullptr;
  }
  return engine;
}

void engine_close(Engine *engine) {
  if (engine == nullptr) return;
  if (engine->voice != nullptr) engine->plugin.unregister_voice(engine->voice);
  plugin_close(&engine->plugin);
  delete engine;
}

const char *engine_plugin_module(void) { return VOICE_CY_CARADEL_MODULE; }

const std::string &engine_plugin_path(const Engine *engine) { return engine->plugin.path; }

const std::string &engine_voice_dir(const Engine *engine) { return engine->voice_dir; }

std::vector<EngineSetting> engine_settings(const Engine *engine) { return rows_of(engine->voice->settings); }

std::vector<EngineSetting> engine_feature_functions(const Engine *engine) {
  return rows_of(engine->voice->feature_functions);
}

bool engine_read_text(std::string_view utf8, const EngineTextOptions &options, EngineText *text,
                      std::string *error, std::string *notes, bool *unencodable) {
  InputOptions input;
  input.ssml = options.markup == EngineMarkup::kDetect ? input_looks_like_ssml(utf8)
                                                       : options.markup == EngineMarkup::kSsml;
  input.replacement = options.replacement;
  std::vector<TextSpan> spans;
  if (!read_input(utf8, input, &spans, error, notes, unencodable)) return false;
  text->spans.clear();
  for (TextSpan &s : spans)
    text->spans.push_back(
        {std::move(s.text), std::move(s.interpret_as), std::move(s.format), s.rate, s.pitch, s.volume});
  return true;
}

std::vector<EngineToken> engine_words(Engine *engine, const EngineText &text) {
  Utterance *utt = utt_new(engine->voice);
  Relation *tokens = host_tokenize(utt, spans_of(text));
  host_token_words(utt);
  std::vector<EngineToken> out;
  for (Item *t = tokens->head; t != nullptr; t = t->next) {
    EngineToken token{text_of(t, "prepunctuation"), text_of(t, "name"), text_of(t, "punc"), {}};
    for (Item *w = t->down; w != nullptr; w = w->next) token.words.push_back(text_of(w, "name"));
    out.push_back(std::move(token));
  }
  destroy_utterance(utt);
  return out;
}

EngineAnalysis engine_analyse(Engine *engine, const EngineText &text) {
  Utterance *utt = engine_utterance(engine, text);
  EngineAnalysis out = read_analysis(utt);
  engine_utterance_free(utt);
  return out;
}

bool engine_pronounce(Engine *engine, std::string_view utf8_word, std::string *phones, std::string *error) {
  const Val *fn = published(engine, "wordtosegments_func", error);
  std::string word;
  if (fn == nullptr || !voice_text(utf8_word, &word, error)) return false;
  /* The function reads the item's "name"; the item needs an utterance. */
  Utterance *utt = utt_new(engine->voice);
  Item *item = relation_append(utt_relation_create(utt, "Word"), nullptr);
  put_item_text(item, "name", word.c_str());
  *phones = take_list_text(value_to_itemfunc(fn)(item));
  destroy_utterance(utt);
  return true;
}

bool engine_xsampa(Engine *engine, std::string_view utf8, std::string *phones, std::string *error) {
  const Val *fn = published(engine, "xsampa_to_xkavro_func", error);
  std::string transcription;
  if (fn == nullptr || !voice_text(utf8, &transcription, error)) return false;
  *phones = take_list_text(value_to_xsampafunc(fn)(transcription.c_str()));
  return true;
}

const Voice *engine_voice(const Engine *engine) { return engine->voice; }

Utterance *engine_utterance(Engine *engine, const EngineText &text) {
  Utterance *utt = utt_new(engine->voice);
  host_analyse(utt, spans_of(text));
  return utt;
}

void engine_utterance_free(Utterance *utt) { destroy_utterance(utt); }

std::vector<TextSpan> engine_spans(const EngineText &text) { return spans_of(text); }
