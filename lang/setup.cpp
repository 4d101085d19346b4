/*
** Language set-up: the encoding and phoneset, the tokenizer settings the
** host cuts text with, the language's item functions (words, segments,
** phrase tones), the phone alphabet conversion and the item feature
** functions.
*/
#include "lang/setup.h"

#include "core/features.h"
#include "core/val.h"
#include "lang/features.h"
#include "lang/phoneset.h"
#include "lang/pronounce.h"
#include "core/rewrite.h"
#include "lang/tones.h"
#include "lang/xsampa.h"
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
  put_text_feature(s, "encoding", "ISO-8859-14");
  put_text_feature(s, "language_name", "Welsh");
  put_feature(s, "phoneset", make_phoneset_value(&phoneset_welsh));
  put_text_feature(s, "silence", phoneset_welsh.silence);
  put_text_feature(s, "text_whitespace", kWhitespace);
  put_text_feature(s, "text_postpunctuation", kPostpunctuation);
  put_text_feature(s, "text_prepunctuation", kPrepunctuation);
  put_text_feature(s, "text_singlecharsymbols", kSingleCharSymbols);
  put_feature(s, "tokentowords_func", make_itemfunc_value(tokentowords_func));
  put_feature(s, "wordtosegments_func", make_itemfunc_value(wordtosegments_func));
  put_feature(s, "xsampa_to_xkavro_func", make_xsampafunc_value(xsampa_to_xkavro_func));
  /* The host applies the reverse table itself; it is constant data. */
  put_feature(s, "xkavro_to_xsampa_rules",
              make_userdata_value(const_cast<RewriteRule *>(xkavro_to_xsampa_table())));
  put_feature(s, "phrasesylendtone_func", make_itemfunc_value(phrasesylendtone_func));
  register_language_feature_functions(voice->feature_functions);
}
