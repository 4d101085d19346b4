/*
** The reference engine: one plug-in, one voice, and the pipeline's result
** read out of the utterance into plain data.
*/
#include "engine/engine.h"

#include <cmath>
#include <memory>
#include <cstdio>

#include "core/features.h"
#include "core/iso8859_14.h"
#include "core/utterance.h"
#include "core/val.h"
#include "engine/describe.h"
#include "engine/engine_internal.h"
#include "engine/markdown.h"
#include "engine/markup.h"
#include "engine/pipeline.h"
#include "engine/plugin_loader.h"
#include "engine/sentences.h"
#include "engine/utt_build.h"
#include "voice_cy_caradel.h"

namespace {

// Walks the chain in its own order and copies each name and description into strings, so the rows
// stay valid after the voice is gone. A null list gives no rows.
std::vector<EngineSetting> rows_of(const Features *list) {
  std::vector<EngineSetting> rows;
  for (const FeatureEntry *e = list != nullptr ? list->first : nullptr; e != nullptr; e = e->next)
    rows.push_back({e->name, value_kind(e->value), value_display(e->value)});
  return rows;
}

std::vector<TextSpan> spans_of(const EngineText &text) {
  std::vector<TextSpan> spans;
  for (const EngineSpan &s : text.spans)
    spans.push_back({s.text, s.interpret_as, s.format, s.rate, s.pitch, s.volume, s.ph_alphabet, s.ph, s.ph_place, {}});
  // The lines flag is copied by index in a second pass, which works because spans holds exactly
  // one entry per source span, in the same order.
  for (std::size_t i = 0; i < spans.size(); ++i) spans[i].lines = text.spans[i].lines;
  return spans;
}

/* A <phoneme> span's pronunciation as the voice's phones: its text must
** read as one word. False with why. */
bool phoneme_phones(Engine *engine, const TextSpan &span, std::vector<std::string> *phones, std::string *why) {
  std::string name;
  // The word itself is not needed here, only whether the text reads as one. On failure the message
  // is cut at its first semicolon and given a new ending: "A; B" becomes "A; a <phoneme> holds one
  // word". Without a semicolon find gives npos and the whole message is kept.
  if (!user_lexicon_word(engine, span.text, &name, why)) {
    *why = why->substr(0, why->find(';')) + "; a <phoneme> holds one word";
    return false;
  }
  // Any alphabet name other than "x-sampa" is taken as x-kavro, so callers test for an empty name
  // first.
  const EngineAlphabet alphabet = span.ph_alphabet == "x-sampa" ? EngineAlphabet::kXsampa : EngineAlphabet::kXkavro;
  return user_lexicon_phones(engine, span.ph, alphabet, phones, why);
}

/* The spans with their <phoneme> pronunciations converted; one that does
** not convert is left out (engine_check_text reports it). */
std::vector<TextSpan> spans_for(Engine *engine, const EngineText &text) {
  std::vector<TextSpan> spans = spans_of(text);
  std::string why;
  // The conversion runs only for spans with an alphabet. Clearing after a failure drops whatever
  // was already written to phones, so a half-converted pronunciation cannot reach the analysis;
  // the reason in why is discarded.
  for (TextSpan &s : spans)
    if (!s.ph_alphabet.empty() && !phoneme_phones(engine, s, &s.phones, &why)) s.phones.clear();
  return spans;
}

std::string text_of(const Item *item, const char *name) {
  return iso8859_14_to_utf8(feature_text_or(item->contents->features, name, ""));
}

/* A time to the millisecond. */
double to_ms(double seconds) { return std::round(seconds * 1000.0) / 1000.0; }

/* A segment's "end" (0 when the voice gave none). */
double raw_end(const Item *segment) { return feature_float_or(segment->contents->features, "end", 0.0f); }

// Gives null when the utterance has no relation of that name, and the callers here treat that as
// an empty one.
Relation *relation_named(const Utterance *utt, const char *name) {
  Val *v = feature_value(utt->relations, name);
  return v != nullptr ? value_to_relation(v) : nullptr;
}

bool is_pause(const Item *segment) { return item_in_relation(segment, "SylStructure") == nullptr; }

/* *out set to a feature's text as UTF-8, keeping the string's room: text
** that is ASCII, as most is, is the same bytes. */
void set_text(std::string *out, const char *latin) {
  if (latin == nullptr) latin = "";
  const char *end = latin;
  // One pass finds both the terminator and whether a byte has its high bit set, so the length is
  // known for either branch without a second scan.
  bool ascii = true;
  for (; *end != '\0'; ++end) ascii = ascii && (static_cast<unsigned char>(*end) & 0x80) == 0;
  if (ascii)
    out->assign(latin, static_cast<std::size_t>(end - latin));
  else
    *out = iso8859_14_to_utf8(std::string_view(latin, static_cast<std::size_t>(end - latin)));
}

void set_text_of(std::string *out, const Item *item, const char *name) {
  set_text(out, feature_text_or(item->contents->features, name, ""));
}

// Counts the item itself and its following siblings, 0 for null. read_analysis sizes each vector
// with it before filling, so the element pointers it steps along are not invalidated by growth.
std::size_t count_from(const Item *item) {
  std::size_t n = 0;
  for (; item != nullptr; item = item->next) ++n;
  return n;
}

/* Reads one sentence's analysed utterance into *out, reusing what the
** previous sentence's reading left there (every field is set anew).
** Pauses are the segments of "Segment" outside "SylStructure"; they are
** counted at the phrase boundary where they stand. *clock is where the
** sentence starts in the text's time: the sentence before it ended with a
** pause, so a later sentence's own first pause is left out and its times
** run on from there; *clock becomes its end. */
void read_analysis(const Utterance *utt, bool first, double *clock, EngineAnalysis *out) {
  // The reading takes two passes over the segments: the first fills out->segments and the clock,
  // the second walks phrases, words and syllables while seg and at follow along. Without a
  // "Segment" relation seg stays null, no pauses are found and *clock is left as it was.
  Relation *seg_rel = relation_named(utt, "Segment");
  Item *seg = seg_rel != nullptr ? seg_rel->head : nullptr;
  double offset = *clock;
  // Taking the dropped pause's end off the offset closes the gap it would leave. With *clock at
  // 2.5 and a first pause ending at 0.2, the offset is 2.3, so a phone ending at 0.3 in the
  // sentence is reported at 2.6.
  if (!first && seg != nullptr && is_pause(seg)) {
    offset -= raw_end(seg);
    seg = seg->next;
  }
  // The offset is added before rounding, and captured by value because it no longer changes from
  // here on.
  auto end_of = [offset](const Item *s) { return to_ms(raw_end(s) + offset); };
  std::size_t at = 0; /* seg's place in out->segments */
  // Takes the run of pauses at the cursor and leaves seg on the first segment that is not one. It
  // shares seg and at by reference with the phone loop below, so calls must come in the order of
  // the text.
  auto pauses = [&seg, &at, &end_of](std::vector<double> *ends) {
    ends->clear();
    for (; seg != nullptr && is_pause(seg); seg = seg->next, ++at) ends->push_back(end_of(seg));
  };
  // Sized after the leading pause was skipped, so that pause is absent from the list and index 0
  // matches seg. Resizing instead of clearing keeps the strings of earlier elements and their
  // memory.
  out->segments.resize(count_from(seg));
  EngineSegment *segment = out->segments.data();
  // Uses its own pointer s, because seg must still stand at the first segment when the phrase walk
  // begins.
  for (Item *s = seg; s != nullptr; s = s->next, ++segment) {
    set_text_of(&segment->phone, s, "name");
    segment->end = end_of(s);
    // The clock takes the unrounded end of the last segment, so millisecond rounding does not add
    // up over a long text.
    if (s->next == nullptr) *clock = raw_end(s) + offset;
  }
  Relation *phrase_rel = relation_named(utt, "Phrase");
  Item *first_phrase = phrase_rel != nullptr ? phrase_rel->head : nullptr;
  out->phrases.resize(count_from(first_phrase));
  EnginePhrase *phrase = out->phrases.data();
  for (Item *p = first_phrase; p != nullptr; p = p->next, ++phrase) {
    set_text_of(&phrase->brk, p, "name");
    // The element may be left from the sentence before, and the syllable loop sets a tone only
    // when it finds one, so an old tone would otherwise survive.
    phrase->tone.clear();
    // Must run before the phrase's words: the cursor stands at the boundary now, and the phone
    // loop would step over these pauses as if they were phones.
    pauses(&phrase->pauses_before);
    phrase->words.resize(count_from(first_daughter(p)));
    EngineWord *word = phrase->words.data();
    for (Item *w = first_daughter(p); w != nullptr; w = w->next, ++word) {
      set_text_of(&word->word, w, "name");
      set_text_of(&word->gpos, w, "gpos");
      // Defaults for a word without a token; the branch below overwrites them where a token is
      // found.
      word->first_of_token = false;
      word->source.clear();
      Item *in_token = item_in_relation(w, "Token");
      if (Item *token = parent_item(in_token); token != nullptr) {
        set_text_of(&word->prepunctuation, token, "prepunctuation");
        set_text_of(&word->token, token, "name");
        set_text_of(&word->punc, token, "punc");
        // Items under one token are siblings, so having no previous one marks the first word. A
        // token read as three words gives true, false, false.
        word->first_of_token = in_token->prev == nullptr;
        /* host_syllables gives a <phoneme>'s phones to its token's first word. */
        if (word->first_of_token && item_has_feature(token, "phonemes")) word->source = "phoneme markup";
      } else {
        // Reused words must lose the token text of the previous sentence when this word has no
        // token.
        word->prepunctuation.clear();
        word->token.clear();
        word->punc.clear();
      }
      Item *first_syllable = first_daughter(item_in_relation(w, "SylStructure"));
      word->syllables.resize(count_from(first_syllable));
      EngineSyllable *syllable = word->syllables.data();
      for (Item *syl = first_syllable; syl != nullptr; syl = syl->next, ++syllable) {
        syllable->stress = feature_int_or(syl->contents->features, "stress", 0);
        set_text_of(&syllable->endtone, syl, "endtone");
        // A later syllable's tone replaces an earlier one, so the phrase ends up with the last
        // non-empty endtone among its words.
        if (!syllable->endtone.empty()) phrase->tone = syllable->endtone;
        const std::size_t phones = count_from(first_daughter(syl));
        syllable->phones.resize(phones);
        syllable->ends.resize(phones);
        std::size_t i = 0;
        for (Item *ph = first_daughter(syl); ph != nullptr; ph = ph->next, ++i) {
          // The same phone is a different Item in each relation, so the comparison is on the
          // shared contents. On a match the text and time already converted in the first pass are
          // copied; otherwise they are read from the phone itself.
          if (seg != nullptr && seg->contents == ph->contents) { /* read as a segment already */
            syllable->phones[i] = out->segments[at].phone;
            syllable->ends[i] = out->segments[at].end;
          } else {
            set_text_of(&syllable->phones[i], ph, "name");
            syllable->ends[i] = end_of(ph);
          }
          // The cursor moves one step per phone whether or not it matched, and seg and at move
          // together, so at remains the index of seg in out->segments.
          if (seg != nullptr) {
            seg = seg->next;
            ++at;
          }
        }
      }
    }
  }
  // What the cursor finds after the last word are the closing pauses, so this has to come after
  // all phrases have been walked.
  pauses(&out->pauses_after);
}

/* The tokens of an utterance's "Token" with their words. */
std::vector<EngineToken> read_tokens(const Utterance *utt) {
  std::vector<EngineToken> out;
  Relation *tokens = relation_named(utt, "Token");
  for (Item *t = tokens != nullptr ? tokens->head : nullptr; t != nullptr; t = t->next) {
    EngineToken token{text_of(t, "prepunctuation"), text_of(t, "name"), text_of(t, "punc"), {}};
    // A token with no items below it keeps an empty word list, which is how callers see that it is
    // not spoken.
    for (Item *w = t->down; w != nullptr; w = w->next) token.words.push_back(text_of(w, "name"));
    out.push_back(std::move(token));
  }
  return out;
}

/* A UTF-8 word as the voice's ISO-8859-14 text, or false with why. */
bool voice_text(std::string_view utf8, std::string *out, std::string *error) {
  Utf8Problem problem{};
  if (utf8_to_iso8859_14(utf8, out, &problem)) return true;
  const std::string quoted = "\"" + std::string(utf8) + "\"";
  // The all-ones code point marks malformed UTF-8; any other value is a real character that the
  // voice's character set lacks, shown in at least four hex digits, so 0x142 appears as U+0142.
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
    // The blank goes in only once there is text before it, so the result has no leading blank: the
    // elements "k" and "a1" give "k a1". An empty list gives "".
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
  // On this failure no voice has been registered yet, so the engine is simply deleted, without
  // going through engine_close.
  if (!plugin_open(path, &engine->plugin, error)) {
    if (failure != nullptr) *failure = EngineOpenFailure::kPlugin;
    delete engine;
    return nullptr;
  }
  /* An empty directory leaves the choice to the plug-in. */
  engine->voice = engine->plugin.register_voice(engine->voice_dir.empty() ? nullptr : engine->voice_dir.c_str());
  // The plug-in is open by now, so cleanup goes through engine_close, which skips unregistering
  // for a null voice but still closes the plug-in. The message is built first because it reads
  // engine->voice_dir.
  if (engine->voice == nullptr) {
    *error = "the voice could not be registered from " +
             (engine->voice_dir.empty() ? std::string("the working directory") : engine->voice_dir);
    if (failure != nullptr) *failure = EngineOpenFailure::kVoice;
    engine_close(engine);
    return nullptr;
  }
  // Built last because it reads the settings of the registered voice.
  engine->lexicon = std::make_unique<VoiceLexicon>(engine->voice->settings);
  return engine;
}

// Teardown runs against the order of engine_open: what depends on the voice goes first, then the
// voice, then the library.
void engine_close(Engine *engine) {
  if (engine == nullptr) return;
  engine->lexicon.reset(); /* it points into the plug-in's tables */
  engine->words.clear();
  engine->units.reset(); /* its reader decodes with the voice's codec */
  // Unregistering calls into the plug-in's code, so it must happen before plugin_close.
  if (engine->voice != nullptr) engine->plugin.unregister_voice(engine->voice);
  plugin_close(&engine->plugin);
  delete engine;
}

const char *engine_plugin_module(void) { return VOICE_CY_CARADEL_MODULE; }

const std::string &engine_plugin_path(const Engine *engine) { return engine->plugin.path; }

const std::string &engine_voice_dir(const Engine *engine) { return engine->voice_dir; }

// The rows are copies, so a caller may keep them after engine_close.
std::vector<EngineSetting> engine_settings(const Engine *engine) { return rows_of(engine->voice->settings); }

std::vector<EngineSetting> engine_feature_functions(const Engine *engine) {
  return rows_of(engine->voice->feature_functions);
}

bool engine_read_text(std::string_view utf8, const EngineTextOptions &options, EngineText *text,
                      std::string *error, std::string *notes, bool *unencodable) {
  // Declared at function level because utf8 becomes a view of it for Markdown, and that view is
  // read until read_input returns.
  std::string plain; /* Markdown's, read as plain text */
  if (options.markup == EngineMarkup::kMarkdown) utf8 = plain = markdown_to_text(utf8);
  InputOptions input;
  input.ssml = options.markup == EngineMarkup::kDetect ? input_looks_like_ssml(utf8)
                                                       : options.markup == EngineMarkup::kSsml;
  input.replacement = options.replacement;
  input.strict = options.strict;
  std::vector<TextSpan> spans;
  // Returning here leaves *text as the caller passed it; its old spans are cleared only after the
  // input was read successfully.
  if (!read_input(utf8, input, &spans, error, notes, unencodable)) return false;
  text->spans.clear();
  for (TextSpan &s : spans)
    text->spans.push_back({std::move(s.text), std::move(s.interpret_as), std::move(s.format), s.rate, s.pitch,
                           s.volume, std::move(s.ph_alphabet), std::move(s.ph), std::move(s.ph_place)});
  // Reading spans again after the moves is fine because lines is a plain flag that the loop above
  // did not move from.
  for (std::size_t i = 0; i < spans.size(); ++i) text->spans[i].lines = spans[i].lines;
  return true;
}

bool engine_check_text(Engine *engine, const EngineText &text, std::string *error) {
  // Starts from spans_of rather than spans_for, since the latter swallows the conversion failures
  // this function has to report. It stops at the first one, and the converted phones are thrown
  // away.
  for (const TextSpan &s : spans_of(text)) {
    std::vector<std::string> phones;
    std::string why;
    if (!s.ph_alphabet.empty() && !phoneme_phones(engine, s, &phones, &why)) {
      *error = s.ph_place + ": <phoneme> ph \"" + iso8859_14_to_utf8(s.ph) + "\" for \"" +
               iso8859_14_to_utf8(s.text) + "\": " + why;
      return false;
    }
  }
  return true;
}

bool engine_each_sentence(Engine *engine, const EngineText &text, bool analyse,
                          const std::function<bool(Utterance *)> &each) {
  // Phoneme spans are converted once for the whole text. The vector must outlive the loop, as both
  // the reader and host_append_tokens work from it for every sentence.
  const std::vector<TextSpan> spans = spans_for(engine, text);
  SentenceReader reader(engine->voice->settings, spans);
  std::vector<HostToken> tokens;
  while (reader.next(&tokens)) {
    // The utterance is destroyed at the end of each turn, also when each stops the loop, so a
    // callback must copy what it wants to keep and not hold the pointer.
    std::unique_ptr<Utterance, void (*)(Utterance *)> utt(utt_new(engine->voice), destroy_utterance);
    host_append_tokens(utt.get(), tokens, spans);
    // Without analysis just the words of the tokens are made, which is enough for read_tokens and
    // spares the work behind phrases and segments.
    if (analyse)
      host_analyse_tokens(utt.get(), engine->lexicon.get(), &engine->user, &engine->words);
    else
      host_token_words(utt.get());
    if (!each(utt.get())) return false;
  }
  return true;
}

bool engine_words_each(Engine *engine, const EngineText &text,
                       const std::function<bool(const std::vector<EngineToken> &)> &each) {
  return engine_each_sentence(engine, text, false, [&](Utterance *utt) { return each(read_tokens(utt)); });
}

std::vector<EngineToken> engine_words(Engine *engine, const EngineText &text) {
  std::vector<EngineToken> out;
  // The callback never stops the reading, so the result of engine_words_each carries no news and
  // is ignored.
  engine_words_each(engine, text, [&out](const std::vector<EngineToken> &tokens) {
    out.insert(out.end(), tokens.begin(), tokens.end());
    return true;
  });
  return out;
}

bool engine_analyse_each(Engine *engine, const EngineText &text,
                         const std::function<bool(const EngineAnalysis &)> &each) {
  // The clock and the first flag live outside the callback because they carry over from sentence
  // to sentence: read_analysis moves the clock on, and the flag decides whether a leading pause is
  // kept.
  double clock = 0;
  bool first = true;
  EngineAnalysis sentence; /* each sentence's reading takes the room of the one before */
  return engine_each_sentence(engine, text, true, [&](Utterance *utt) {
    Relation *segments = relation_named(utt, "Segment");
    // Skipping leaves first and clock unchanged, so if the text opens with an unspoken sentence,
    // the next one still counts as the first and keeps its leading pause.
    if (segments == nullptr || segments->head == nullptr) return true; /* nothing spoken */
    read_analysis(utt, first, &clock, &sentence);
    first = false;
    return each(sentence);
  });
}

EngineAnalysis engine_analyse(Engine *engine, const EngineText &text) {
  EngineAnalysis out;
  engine_analyse_each(engine, text, [&out](const EngineAnalysis &sentence) {
    auto append = [](auto *to, const auto &from) { to->insert(to->end(), from.begin(), from.end()); };
    /* The pauses after one sentence stand before the next one's phrase. */
    std::vector<double> carried = std::move(out.pauses_after);
    // Joins the pauses across a sentence boundary. If the text so far ended with a pause at 1.2
    // and the new sentence's first phrase lists none, that phrase gets {1.2}; later phrases are
    // copied unchanged because carried is empty by then.
    for (const EnginePhrase &p : sentence.phrases) {
      out.phrases.push_back(p);
      if (!carried.empty()) {
        carried.insert(carried.end(), p.pauses_before.begin(), p.pauses_before.end());
        out.phrases.back().pauses_before = std::move(carried);
        carried.clear();
      }
    }
    // Here carried still holds something only if the sentence had no phrases; those pauses then
    // stay at the end, ahead of the sentence's own.
    out.pauses_after = carried;
    append(&out.pauses_after, sentence.pauses_after);
    append(&out.segments, sentence.segments);
    return true;
  });
  return out;
}

// Shares the whole lookup with engine_explain, so both give the same pronunciation, and drops the
// source.
bool engine_pronounce(Engine *engine, std::string_view utf8_word, std::string *phones, std::string *error) {
  std::string source;
  return engine_explain(engine, utf8_word, phones, &source, error);
}

bool engine_explain(Engine *engine, std::string_view utf8_word, std::string *phones, std::string *source,
                    std::string *error) {
  // Both checks come before the lookups, so a voice without this function fails even for a word
  // that a lexicon could answer.
  const Val *fn = published(engine, "wordtosegments_func", error);
  std::string word;
  if (fn == nullptr || !voice_text(utf8_word, &word, error)) return false;
  /* The user's words, then the voice lexicon, as host_syllables asks them. */
  std::string name = word, why;
  // User entries are looked up under the form the voice reads the word as. If the word does not
  // read as one, the lookup falls back to its plain text and the reason is dropped. With no user
  // entries the reading is skipped.
  if (!engine->user.empty() && !user_lexicon_word(engine, word, &name, &why)) name = word;
  if (const UserEntry *fixed = engine->user.find(name.c_str()); fixed != nullptr) {
    *phones = take_list_text(UserLexicon::phone_list(*fixed));
    *source = "user lexicon (" + fixed->source + ")";
    return true;
  }
  // The voice lexicon is asked with the word as given, not with the name used for the user's
  // entries. A null answer means it has no entry, and the voice's function is tried next.
  if (Val *own = engine->lexicon->pronounce(word.c_str()); own != nullptr) {
    *phones = take_list_text(own);
    *source = "voice lexicon";
    return true;
  }
  *source = "the voice";
  /* The function reads the item's "name"; the item needs an utterance. */
  Utterance *utt = utt_new(engine->voice);
  // The item is appended without contents to share and then given its name, which must be set
  // before the function is called on it.
  Item *item = relation_append(utt_relation_create(utt, "Word"), nullptr);
  put_item_text(item, "name", word.c_str());
  *phones = take_list_text(value_to_itemfunc(fn)(item));
  // By now the phones are an ordinary string and their list is deleted, so nothing in the result
  // refers to the utterance.
  destroy_utterance(utt);
  return true;
}

bool engine_xsampa(Engine *engine, std::string_view utf8, std::string *phones, std::string *error) {
  const Val *fn = published(engine, "xsampa_to_xkavro_func", error);
  std::string transcription;
  // Stops before the voice is called if the function is not published or the transcription does
  // not fit the voice's text; the message was set by whichever check failed.
  if (fn == nullptr || !voice_text(utf8, &transcription, error)) return false;
  *phones = take_list_text(value_to_xsampafunc(fn)(transcription.c_str()));
  return true;
}

const Voice *engine_voice(const Engine *engine) { return engine->voice; }

Utterance *engine_utterance(Engine *engine, const EngineText &text) {
  Utterance *utt = utt_new(engine->voice);
  // All spans go into a single utterance without a SentenceReader, so memory grows with the text.
  // Phoneme spans that do not convert are dropped silently here too.
  host_analyse(utt, spans_for(engine, text), engine->lexicon.get(), &engine->user, &engine->words);
  return utt;
}

void engine_utterance_free(Utterance *utt) { destroy_utterance(utt); }

// These spans carry the pronunciation as written; their phones are not filled in, since that takes
// an engine.
std::vector<TextSpan> engine_spans(const EngineText &text) { return spans_of(text); }
