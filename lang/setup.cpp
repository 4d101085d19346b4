/*
** Language set-up: the phoneset, the tokenizer settings the host cuts text
** with, and the language's item functions.
*/
#include "lang/setup.h"

#include "core/features.h"
#include "core/val.h"
#include "lang/phoneset.h"
#include "text/tokentowords.h"

/* The host's tokenizer settings: white space separates tokens; these marks
** come off the end of a token; nothing comes off its front, and no character
** is a token of its own. */
static constexpr char kWhitespace[] = " \t\n\r";
static constexpr char kPostpunctuation[] = ".,:;!?";
static constexpr char kPrepunctuation[] = "";
static constexpr char kSingleCharSymbols[] = "";

void language_setup(Voice *voice) {
  Features *s = voice->settings;
  /* ORDER: as the host reads them back, newest first. */
  put_feature(s, "phoneset", make_phoneset_value(&phoneset_welsh));
  put_text_feature(s, "silence", phoneset_welsh.silence);
  put_text_feature(s, "text_whitespace", kWhitespace);
  put_text_feature(s, "text_postpunctuation", kPostpunctuation);
  put_text_feature(s, "text_prepunctuation", kPrepunctuation);
  put_text_feature(s, "text_singlecharsymbols", kSingleCharSymbols);
  put_feature(s, "tokentowords_func", make_itemfunc_value(tokentowords_func));
}
