/*
** The reference host's pipeline: tokens, words, phrases, parts of speech,
** syllables and segments, tones.
*/
#include "engine/pipeline.h"

#include "core/features.h"
#include "core/utterance.h"
#include "core/val.h"
#include "engine/gpos.h"
#include "engine/notations.h"
#include "engine/sentences.h"
#include "engine/utt_build.h"
#include "engine/user_lexicon.h"
#include "engine/voice_lexicon.h"
#include "engine/word_cache.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

Relation *relation_named(Utterance *utt, const char *name) {
  Val *v = feature_value(utt->relations, name);
  return v != nullptr ? value_to_relation(v) : utt_relation_create(utt, name);
}

/* Texts the pipeline stores on many items, as static values: storing one
** allocates nothing. */
constexpr Val kEmptyText = static_string_atom("");
constexpr Val kBreakBB = static_string_atom("BB"), kBreakB = static_string_atom("B");
constexpr Val kPau = static_string_atom("pau");

/* Every text of one byte, and its static value: punctuation, white space,
** words such as "a", "y" and "i". */
constexpr auto kByteTexts = [] {
  std::array<std::array<char, 2>, 256> texts{};
  for (int i = 0; i < 256; ++i) texts[i] = {static_cast<char>(i), '\0'};
  return texts;
}();
constexpr auto kByteValues = [] {
  std::array<Val, 256> values{};
  for (int i = 0; i < 256; ++i) values[i] = static_string_atom(kByteTexts[i].data());
  return values;
}();

/* put_item_text, with the empty text and the texts of one byte as static
** values. */
void put_item_common_text(Item *item, const char *name, const char *text) {
  if (text[0] == '\0')
    put_item_feature(item, name, static_val(&kEmptyText));
  else if (text[1] == '\0')
    put_item_feature(item, name, static_val(&kByteValues[static_cast<unsigned char>(text[0])]));
  else
    put_item_text(item, name, text);
}

/* A string value of a list (a word of tokentowords, a phone of
** wordtosegments) stored on an item without copying it. */
void put_item_string_value(Item *item, const char *name, Val *v) {
  if (value_type(v) == VAL_STRING && value_to_text(v) != nullptr)
    put_item_feature(item, name, v);
  else
    put_item_text(item, name, value_to_text(v));
}

/* A tokenizer setting of the voice; the reader's default when absent. */
const char *setting(const Utterance *utt, const char *name, const char *fallback) {
  return feature_text_or(utt->features, name, fallback);
}

}  // namespace

Relation *host_append_tokens(Utterance *utt, const std::vector<HostToken> &tokens,
                             const std::vector<TextSpan> &spans) {
  Relation *rel = relation_named(utt, "Token");
  for (const HostToken &token : tokens) {
    const TextSpan &span = spans[token.span];
    Item *t = relation_append(rel, nullptr);
    if (token.name.size() > 1) /* the name's own copy goes with the utterance */
      put_item_feature(t, "name", make_heap_text_value(utt->heap, token.name.c_str()));
    else
      put_item_common_text(t, "name", token.name.c_str());
    put_item_common_text(t, "punc", token.punc.c_str());
    put_item_common_text(t, "prepunctuation", token.prepunctuation.c_str());
    put_item_common_text(t, "whitespace", token.whitespace.c_str());
    if (token.paragraph_end) put_item_int(t, "paragraph_end", 1);
    if (!span.interpret_as.empty()) {
      put_item_text(t, "interpret-as", span.interpret_as.c_str());
      put_item_text(t, "interpret-as-format", span.format.c_str());
    } else if (std::vector<std::string> pieces = notation_pieces(token.name); !pieces.empty()) {
      /* "5km": the name stays as written, the words come from the pieces. */
      std::string joined;
      for (const std::string &p : pieces) joined += (joined.empty() ? "" : " ") + p;
      put_item_text(t, "notation", joined.c_str());
    }
    /* Only inside a <prosody> that changes something, so plain text's
    ** tokens stay as they were. */
    if (span.rate != 1.0) put_item_float(t, "prosody_rate", static_cast<float>(span.rate));
    if (span.pitch != 0.0) put_item_float(t, "prosody_pitch", static_cast<float>(span.pitch));
    if (span.volume != 1.0) put_item_float(t, "prosody_volume", static_cast<float>(span.volume));
    if (!span.phones.empty()) {
      std::string joined;
      for (const std::string &p : span.phones) joined += (joined.empty() ? "" : " ") + p;
      put_item_text(t, "phonemes", joined.c_str());
    }
  }
  return rel;
}

Relation *host_tokenize(Utterance *utt, const std::vector<TextSpan> &spans) {
  Relation *rel = relation_named(utt, "Token");
  SentenceReader reader(utt->features, spans);
  std::vector<HostToken> sentence;
  while (reader.next(&sentence)) host_append_tokens(utt, sentence, spans);
  return rel;
}

Relation *host_token_words(Utterance *utt) {
  Relation *tokens = relation_named(utt, "Token");
  Relation *words = relation_named(utt, "Word");
  ItemFunc tokentowords = value_to_itemfunc(feature_value(utt->features, "tokentowords_func"));
  for (Item *t = tokens->head; t != nullptr; t = t->next) {
    Val *list = item_has_feature(t, "notation") ? notation_words(t, tokentowords) : tokentowords(t);
    Item *last = nullptr;
    for (Val *c = list; c != nullptr; c = cell_tail(c)) {
      last = item_append_daughter_after(t, last, nullptr);
      put_item_string_value(last, "name", cell_head(c));
      relation_append(words, last);
    }
    delete_value(list);
  }
  return words;
}

namespace {

/* The break a token's punctuation asks for: "BB", "B" or none. Several
** marks together take the strongest ("?!" and ".," both give "BB"). */
const Val *punctuation_break(const char *punc) {
  if (std::strpbrk(punc, ".?!") != nullptr) return &kBreakBB;
  if (std::strpbrk(punc, ",;:") != nullptr) return &kBreakB;
  return nullptr;
}

const char *item_text(const Item *item, const char *name, const char *fallback = "") {
  return feature_text_or(item->contents->features, name, fallback);
}

}  // namespace

Relation *host_phrase(Utterance *utt) {
  Relation *tokens = relation_named(utt, "Token");
  Relation *phrases = relation_named(utt, "Phrase");
  Item *open = nullptr; /* the phrase in progress; it has at least one word */
  Item *last = nullptr; /* its last word */
  for (Item *t = tokens->head; t != nullptr; t = t->next) {
    for (Item *w = t->down; w != nullptr; w = w->next) {
      if (open == nullptr) {
        open = relation_append(phrases, nullptr);
        last = nullptr;
      }
      last = item_append_daughter_after(open, last, w);
    }
    const Val *brk = punctuation_break(item_text(t, "punc"));
    if (brk != nullptr && open != nullptr) {
      put_item_feature(open, "name", static_val(brk));
      open = nullptr;
    }
  }
  if (open != nullptr) put_item_feature(open, "name", static_val(&kBreakBB));
  return phrases;
}

const char *host_gpos(std::string_view word) {
  std::size_t lo = 0, hi = gpos_table_size;
  while (lo < hi) {
    std::size_t mid = (lo + hi) / 2;
    if (gpos_table[mid].word < word) lo = mid + 1; else hi = mid;
  }
  return lo < gpos_table_size && gpos_table[lo].word == word ? gpos_table[lo].gpos : "content";
}

namespace {

/* The classes of the part-of-speech table, as static values. */
constexpr Val kGposClasses[] = {static_string_atom("content"), static_string_atom("aux"), static_string_atom("cc"),
                                static_string_atom("det"),     static_string_atom("in"),  static_string_atom("part"),
                                static_string_atom("pron"),    static_string_atom("wp")};

void put_gpos(Item *word, const char *gpos) {
  for (const Val &v : kGposClasses)
    if (std::strcmp(v.atom.payload.s, gpos) == 0) return put_item_feature(word, "gpos", static_val(&v));
  put_item_text(word, "gpos", gpos);
}

}  // namespace

void host_gpos(Utterance *utt) {
  for (Item *w = relation_named(utt, "Word")->head; w != nullptr; w = w->next)
    put_gpos(w, host_gpos(item_text(w, "name")));
}

namespace {

/* A segment of "Segment" only, named after the voice's silence phone. */
void append_pause(Relation *segments, const char *silence) {
  if (segments->tail != nullptr && item_in_relation(segments->tail, "SylStructure") == nullptr) return;
  Item *pause = relation_append(segments, nullptr);
  if (std::strcmp(silence, "pau") == 0)
    put_item_feature(pause, "name", static_val(&kPau));
  else
    put_item_text(pause, "name", silence);
}

/* True when the word ends a phrase named "BB". */
bool ends_sentence_phrase(const Item *word) {
  Item *in_phrase = item_in_relation(word, "Phrase");
  Item *phrase = parent_item(in_phrase);
  return in_phrase != nullptr && in_phrase->next == nullptr && phrase != nullptr &&
         std::strcmp(item_text(phrase, "name"), "BB") == 0;
}

}  // namespace

Relation *host_syllables(Utterance *utt, const VoiceLexicon *lexicon, const UserLexicon *user, WordCache *cache) {
  Relation *words = relation_named(utt, "Word");
  Relation *structure = relation_named(utt, "SylStructure");
  Relation *syllables = relation_named(utt, "Syllable");
  Relation *segments = relation_named(utt, "Segment");
  ItemFunc wordtosegments = value_to_itemfunc(feature_value(utt->features, "wordtosegments_func"));
  std::optional<VoiceLexicon> own; /* for a caller that keeps none */
  if (lexicon == nullptr) lexicon = &own.emplace(utt->features);
  const char *silence = setting(utt, "silence", "pau");
  if (words->head != nullptr) append_pause(segments, silence);
  for (Item *w = words->head; w != nullptr; w = w->next) {
    Item *word = relation_append(structure, w);
    /* The user's words first; then the voice lexicon, the voice's own
    ** readings, before its function. */
    const char *name = item_text(w, "name", nullptr);
    const UserEntry *fixed = user != nullptr ? user->find(name) : nullptr;
    UserEntry marked; /* <phoneme>: the pronunciation its markup gives, first of all */
    const Item *in_token = item_in_relation(w, "Token");
    if (const Item *token = parent_item(in_token);
        token != nullptr && token->down == in_token && item_has_feature(token, "phonemes")) {
      const std::string phones = item_text(token, "phonemes");
      for (std::size_t at = 0; at < phones.size();) {
        std::size_t end = std::min(phones.find(' ', at), phones.size());
        if (end > at) marked.phones.push_back(phones.substr(at, end - at));
        at = end + 1;
      }
      fixed = &marked;
    }
    /* The voice's own reading (its lexicon's, else its function's), from
    ** the cache when the word was met before: both answer from the text. */
    Val *list = nullptr;
    const WordCache::Entry *kept = nullptr;
    if (fixed != nullptr) {
      list = UserLexicon::phone_list(*fixed);
    } else if (cache != nullptr && name != nullptr) {
      kept = cache->find(name);
      if (kept == nullptr) {
        Val *fresh = lexicon->pronounce(name);
        if (fresh == nullptr) fresh = wordtosegments(w);
        kept = &cache->keep(name, fresh);
        delete_value(fresh);
      }
    } else {
      list = lexicon->pronounce(name);
      if (list == nullptr) list = wordtosegments(w);
    }
    Item *syllable = nullptr; /* made at its first phone, so "-" runs give none empty */
    Item *last_syllable = nullptr, *last_segment = nullptr;
    /* One phone text of the pronunciation; value, when not null, is the
    ** list's value of it, which a phone without stress digits keeps;
    ** shared, when not null, is the cache's value of its name. */
    auto add_phone = [&](const char *text, Val *value, Val *shared) {
      std::string_view phone = text;
      if (phone == "-") {
        syllable = nullptr;
        return;
      }
      if (syllable == nullptr) {
        syllable = last_syllable = item_append_daughter_after(word, last_syllable, nullptr);
        last_segment = nullptr;
        put_item_feature(syllable, "stress", static_val(small_int_value(0)));
        relation_append(syllables, syllable);
      }
      bool stressed = false;
      while (!phone.empty() && phone.back() >= '0' && phone.back() <= '3') {
        stressed = stressed || phone.back() != '0';
        phone.remove_suffix(1);
      }
      if (stressed) put_item_feature(syllable, "stress", static_val(small_int_value(1)));
      last_segment = item_append_daughter_after(syllable, last_segment, nullptr);
      if (value != nullptr && phone.size() == std::strlen(text))
        put_item_string_value(last_segment, "name", value);
      else if (shared != nullptr || (cache != nullptr && (shared = cache->text_value(phone)) != nullptr))
        put_item_feature(last_segment, "name", shared);
      else
        put_item_text(last_segment, "name", std::string(phone).c_str());
      relation_append(segments, last_segment);
    };
    if (kept != nullptr)
      for (const WordCache::Phone &p : *kept) add_phone(p.text.c_str(), nullptr, p.name);
    for (Val *c = list; c != nullptr; c = cell_tail(c)) {
      const char *text = value_to_text(cell_head(c));
      add_phone(text != nullptr ? text : "", cell_head(c), nullptr);
    }
    delete_value(list);
    if (ends_sentence_phrase(w)) append_pause(segments, silence);
  }
  if (words->head != nullptr) append_pause(segments, silence);
  return segments;
}

void host_tones(Utterance *utt) {
  Val *fn = feature_value(utt->features, "phrasesylendtone_func");
  if (fn == nullptr || value_type(fn) != VAL_ITEMFUNC) return;
  ItemFunc tone = value_to_itemfunc(fn);
  for (Item *p = relation_named(utt, "Phrase")->head; p != nullptr; p = p->next) {
    Val *label = tone(p);
    if (label == nullptr) continue;
    Item *last = nullptr;
    for (Item *w = last_daughter(p); w != nullptr && last == nullptr; w = w->prev)
      last = last_daughter(item_in_relation(w, "SylStructure"));
    const bool text = value_type(label) == VAL_STRING && value_to_text(label) != nullptr;
    if (last != nullptr && text && label->atom.refcount == 0) {
      put_item_feature(last, "endtone", label); /* a fresh value: the item becomes its holder */
      continue;
    }
    if (last != nullptr && text) put_item_text(last, "endtone", value_to_text(label));
    delete_value(label);
  }
}

namespace {

/* The pause after a paragraph is longer than a sentence's by this. */
constexpr float kParagraphPause = 0.4f;

/* True when the segment is a pause after a word of a token that ends a
** paragraph. */
bool ends_paragraph(const Item *segment, const char *silence) {
  const Item *prev = segment->prev;
  if (prev == nullptr || item_in_relation(segment, "SylStructure") != nullptr ||
      std::strcmp(item_text(segment, "name"), silence) != 0)
    return false;
  Item *syllable = parent_item(item_in_relation(prev, "SylStructure"));
  Item *word = syllable != nullptr ? parent_item(syllable) : nullptr;
  Item *token = word != nullptr ? parent_item(item_in_relation(word, "Token")) : nullptr;
  return token != nullptr && feature_int_or(token->contents->features, "paragraph_end", 0) != 0;
}

/* Lengthens the pauses after paragraphs ("paragraph_end" on the token), the
** segments after them moving on. */
void lengthen_paragraph_pauses(Utterance *utt) {
  const char *silence = setting(utt, "silence", "pau");
  float shift = 0.0f;
  for (Item *s = relation_named(utt, "Segment")->head; s != nullptr; s = s->next) {
    if (ends_paragraph(s, silence)) shift += kParagraphPause;
    if (shift != 0.0f) put_item_float(s, "end", feature_float_or(s->contents->features, "end", 0.0f) + shift);
  }
}

}  // namespace

void host_durations(Utterance *utt) {
  Val *fn = feature_value(utt->features, "duration_func");
  if (fn == nullptr || value_type(fn) != VAL_UTTFUNC) return;
  value_to_uttfunc(fn)(utt);
  lengthen_paragraph_pauses(utt);
}

void host_analyse(Utterance *utt, const std::vector<TextSpan> &spans, const VoiceLexicon *lexicon,
                  const UserLexicon *user, WordCache *cache) {
  host_tokenize(utt, spans);
  host_analyse_tokens(utt, lexicon, user, cache);
}

void host_analyse_tokens(Utterance *utt, const VoiceLexicon *lexicon, const UserLexicon *user, WordCache *cache) {
  host_token_words(utt);
  host_phrase(utt);
  host_gpos(utt);
  host_syllables(utt, lexicon, user, cache);
  host_tones(utt);
  host_durations(utt);
}
