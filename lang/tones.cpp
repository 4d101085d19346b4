/*
** Phrase-final tones. Sentences are runs of phrases closed by a "BB"
** phrase; all comparisons are of whole strings, byte for byte.
*/
#include "lang/tones.h"

#include <cstring>

#include "core/path.h"
#include "core/utterance.h"
#include "core/val.h"

namespace {

bool text_is(const char *text, const char *want) { return std::strcmp(text, want) == 0; }

bool named(const Item *phrase, const char *name) { return text_is(path_text(phrase, "name"), name); }

/* The last character of the punctuation after the phrase's last token, as
** a string of at most one byte. */
void final_punctuation(const Item *phrase, char out[2]) {
  const char *punc = path_text(phrase, "daughtern.R:Token.parent.punc");
  const std::size_t n = std::strlen(punc);
  // Only the final byte counts: "?!" yields "!", so such a phrase fails the "?" tests, and empty
  // punctuation yields "".
  out[0] = n > 0 ? punc[n - 1] : '\0';
  out[1] = '\0';
}

// False when the path reaches no item, so "daughter.n" on a one-word phrase is simply no match.
bool gpos_is(const Item *phrase, const char *path, const char *gpos) {
  Item *w = follow_path(phrase, path);
  return w != nullptr && text_is(path_text(w, "gpos"), gpos);
}

const char *first_word_name(const Item *phrase) {
  Item *w = follow_path(phrase, "daughter");
  return w != nullptr ? path_text(w, "name") : "";
}

}  // namespace

Item *sentence_first_phrase(const Item *phrase) {
  // The test is on the preceding phrase, so a "BB" phrase belongs to the sentence it closes, not
  // to the next one.
  Item *p = item_in_relation(phrase, "Phrase");
  while (p != nullptr && previous_item(p) != nullptr && !named(previous_item(p), "BB")) p = previous_item(p);
  return p;
}

Item *sentence_last_phrase(const Item *phrase) {
  // A "BB" phrase is its own answer; null when no "BB" follows.
  Item *p = item_in_relation(phrase, "Phrase");
  while (p != nullptr && !named(p, "BB")) p = next_item(p);
  return p;
}

int is_wh_question(const Item *phrase) {
  Item *last = sentence_last_phrase(phrase);
  for (Item *p = sentence_first_phrase(phrase); p != nullptr; p = next_item(p)) {
    // The question word must open a phrase, or come second after a "cc" word.
    if (gpos_is(p, "daughter", "wp") || (gpos_is(p, "daughter", "cc") && gpos_is(p, "daughter.n", "wp"))) return 1;
    if (same_item(p, last)) break;
  }
  return 0;
}

int is_alternative_question(const Item *phrase) {
  Item *last = sentence_last_phrase(phrase);
  if (last == nullptr) return 0;
  int before = 0;
  char punc[2];
  for (Item *p = sentence_first_phrase(phrase); p != nullptr; p = next_item(p)) {
    final_punctuation(p, punc);
    if (same_item(p, last)) {
      /* "neu" is Welsh for "or": a Welsh alternative question turns on it. */
      const char *first = first_word_name(p);
      // With phrases "B" ending in ",", then "BB" opening with "neu" and ending in "?", before is
      // 1 and the result is 1; a lone "BB" leaves it 0.
      return named(p, "BB") && text_is(punc, "?") && (text_is(first, "or") || text_is(first, "neu")) &&
             before > 0;
    }
    // One earlier phrase that is not a "B" ending in a comma rules out the whole sentence.
    if (!named(p, "B") || !text_is(punc, ",")) return 0;
    ++before;
  }
  return 0;
}

Val *phrasesylendtone_func(Item *phrase) {
  char punc[2];
  final_punctuation(phrase, punc);
  const char *tone = nullptr;
  if (named(phrase, "BB") && text_is(punc, "?")) {
    // The "H" in the wh branch needs a first word of gpos "content", so the question word must
    // have opened an earlier phrase.
    const bool one_word = path_int(phrase, "phrase_num_words") == 1;
    const char *first = first_word_name(phrase);
    if (is_alternative_question(phrase))
      tone = "L";
    else if (is_wh_question(phrase))
      tone = one_word && gpos_is(phrase, "daughter", "content") && !text_is(first, "please") ? "H" : "L";
    else
      tone = one_word && text_is(first, "please") ? "L" : "H";
  } else if (named(phrase, "BB")) {
    tone = "L";
  } else if (named(phrase, "B")) {
    // Here a wh-question overrides the alternative reading, whereas in the "BB" branch the
    // alternative test comes first.
    tone = is_alternative_question(phrase) && !is_wh_question(phrase) ? "H" : "L*";
  }
  // Null for a phrase named neither "B" nor "BB".
  return tone != nullptr ? make_string_value(tone) : nullptr;
}
