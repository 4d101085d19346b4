/*
** The reference host's text input: plain text or SSML markup in UTF-8, cut
** into spans that carry the say-as reading the markup asks for, and
** converted to the voice's ISO-8859-14.
*/
#ifndef CARADEL_ENGINE_MARKUP_H
#define CARADEL_ENGINE_MARKUP_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/* A stretch of input text with the reading its markup gives it. */
struct TextSpan {
  std::string text;         /* ISO-8859-14 */
  std::string interpret_as; /* say-as interpret-as, empty outside a say-as */
  std::string format;       /* say-as format, may be empty */
  double rate = 1.0;        /* <prosody> speaking rate factor, 1 outside one */
  double pitch = 0.0;       /* <prosody> pitch shift in semitones */
  double volume = 1.0;      /* <prosody> amplitude factor */
  std::string ph_alphabet{}; /* <phoneme>: "x-sampa" or "x-kavro", empty outside one */
  std::string ph{};         /* its ph (ISO-8859-14), as written */
  std::string ph_place{};   /* "line L, column C" of the ph value */
  std::vector<std::string> phones{}; /* ph as the voice's phones, once the engine converted it */
  bool lines = false;       /* plain text: its lines are structure (engine/sentences.h) */
};

/* Deeper markup is refused: the reader walks it recursively. */
inline constexpr std::size_t kMaxMarkupDepth = 200;

struct InputOptions {
  bool ssml = false;        /* parse as SSML; see input_looks_like_ssml */
  char replacement = 0;     /* non-zero: stands for characters ISO-8859-14 lacks */
  bool strict = false;      /* refuse what ISO-8859-14 lacks instead of folding or skipping it */
};

/* True when the text, after leading white space, starts with "<speak" or
** with an XML declaration. */
bool input_looks_like_ssml(std::string_view utf8);

/* Cuts UTF-8 input into spans. Plain text is one span. SSML must have a
** <speak> root with nothing but white space, comments and processing
** instructions around it, nested at most kMaxMarkupDepth deep;
** <say-as interpret-as="..." format="..."> marks its text;
** <sub alias="..."> reads the alias; <prosody rate="..." pitch="..."
** volume="..."> gives its text a rate, pitch and volume (nested ones
** multiply rates and volumes and add pitches, "default" returns to the
** plain value; each result is kept in the ranges of engine/prosody.h);
** <phoneme alphabet="x-sampa|x-kavro" ph="..."> gives its text (a span of
** its own) a pronunciation, which the engine converts and checks, a
** missing ph or another alphabet refused here;
** <break> and the ends of <p> and <s> separate like white space; the text
** of other elements is read as it stands.
**
** The text is converted to ISO-8859-14: control characters other than
** tab and line ends, and the no-break space, become spaces; a character
** the charset lacks is folded by the table of engine/fold.h (curly quotes
** to plain ones, a letter with a mark to its base letter, a symbol to its
** Welsh word); one still left is replaced by options.replacement when it is
** set, else skipped, and *notes names it and its place (the first ten, then
** a count), a line each. options.strict refuses such characters instead,
** without folding. A NUL (raw, or &#0; in markup) and malformed UTF-8 are
** refused unless options.replacement is set.
**
** Returns true, or false with a message in *error: malformed markup or a
** prosody value that is malformed or out of range, with its line and
** column, or a refused character with its line and column in the input, an
** entity reference's at its '&'. *unencodable (may be null) tells the last
** kind of failure (which a replacement would have read) from the others.
** The values <prosody> accepts are listed in docs/engine.md. */
bool read_input(std::string_view utf8, const InputOptions &options, std::vector<TextSpan> *spans,
                std::string *error, std::string *notes, bool *unencodable = nullptr);

#endif
