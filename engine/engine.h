/*
** engine/ is the reference host engine. It reaches the voice only through
** the public header voice_cy_caradel.h and the plug-in's two exports, and
** may use core/ and the database layout voxdb/format.h, nothing else. This
** header is all that programs (cli/, the tools) use of it.
**
** The reference engine: the voice plug-in loaded with its voice registered,
** text read for the voice, and what the voice makes of it as plain data.
*/
#ifndef CARADEL_ENGINE_ENGINE_H
#define CARADEL_ENGINE_ENGINE_H

#include <string>
#include <string_view>
#include <vector>

struct Utterance;
struct Voice;

/* One loaded plug-in with one registered voice. */
struct Engine;

/* What engine_open could not do. */
enum class EngineOpenFailure {
  kPlugin, /* the library would not load, or is no voice plug-in */
  kVoice,  /* the plug-in refused the voice (and said why on stderr) */
};

/* Loads the plug-in at plugin_path and registers the voice whose data lies
** below voice_dir (a directory or a voice database file). An empty
** plugin_path means $CARADEL_PLUGIN, else the module beside the running
** program, else in ../lib from it; an empty voice_dir means
** $CARADEL_VOICE_DIR, else ../voice or ../share/voice_cy_caradel from the
** program, else the plug-in's own rule (the working directory). Returns the
** engine, or null with a message in *error and, unless failure is null,
** what failed in *failure. */
Engine *engine_open(std::string_view plugin_path, std::string_view voice_dir, std::string *error,
                    EngineOpenFailure *failure = nullptr);

/* Unregisters the voice and unloads the plug-in. Every utterance of
** engine_utterance must have been released. Null does nothing. */
void engine_close(Engine *engine);

/* The plug-in's file name, which the search for it looks for. */
const char *engine_plugin_module(void);

/* The plug-in as loaded, and the voice directory it was given ("": the
** working directory). */
const std::string &engine_plugin_path(const Engine *engine);
const std::string &engine_voice_dir(const Engine *engine);

/* ---- the voice's published values ---- */

/* A setting or feature function as a person reads it. */
struct EngineSetting {
  std::string name;
  std::string kind;  /* "int", "float", "string", a type name, or "list" */
  std::string value; /* 50, 1.5, "text" (quoted), (object), (list of N) */
};

/* The voice's settings, newest first as the voice lists them. */
std::vector<EngineSetting> engine_settings(const Engine *engine);

/* The voice's item feature functions, in the voice's order. */
std::vector<EngineSetting> engine_feature_functions(const Engine *engine);

/* ---- text input ---- */

enum class EngineMarkup {
  kDetect, /* SSML when the text starts with <speak or <?xml */
  kPlain,
  kSsml,
};

struct EngineTextOptions {
  EngineMarkup markup = EngineMarkup::kDetect;
  char replacement = 0; /* non-zero: stands for what the voice's text cannot hold */
};

/* A stretch of read text with the reading its markup asks for. */
struct EngineSpan {
  std::string text;         /* the voice's ISO-8859-14 */
  std::string interpret_as; /* SSML say-as, empty outside one */
  std::string format;       /* its format, may be empty */
};

struct EngineText {
  std::vector<EngineSpan> spans;
};

/* Reads UTF-8 input, plain or SSML (<speak>, <say-as>, <sub>, <break>),
** into *text; needs no engine. Returns true, or false with a message in
** *error: malformed markup or a character the voice's text cannot hold,
** with its position. With a replacement such characters are replaced and
** *notes says how many. *unencodable (may be null) is set when the failure
** is such a character, which a replacement would have read. */
bool engine_read_text(std::string_view utf8, const EngineTextOptions &options, EngineText *text,
                      std::string *error, std::string *notes, bool *unencodable = nullptr);

/* ---- the analysis, in UTF-8 ---- */

struct EngineToken {
  std::string prepunctuation, name, punc;
  std::vector<std::string> words; /* empty: the voice does not speak it */
};

/* The tokens of the text, cut with the voice's settings, each with the
** words the voice reads it as. */
std::vector<EngineToken> engine_words(Engine *engine, const EngineText &text);

struct EngineSyllable {
  int stress = 0;                  /* 1 stressed, 0 not */
  std::string endtone;             /* the phrase's tone on its last syllable, else empty */
  std::vector<std::string> phones; /* without stress digits */
  std::vector<double> ends;        /* each phone's end: seconds from the start, to the ms */
};

struct EngineWord {
  std::string word, gpos;
  std::string prepunctuation, token, punc; /* of the token it comes from */
  bool first_of_token = false;
  std::vector<EngineSyllable> syllables;
};

struct EnginePhrase {
  std::string brk;                   /* "B" minor break, "BB" end of sentence */
  std::string tone;                  /* empty: none */
  std::vector<double> pauses_before; /* ends of the pauses before it, seconds */
  std::vector<EngineWord> words;
};

struct EngineSegment {
  std::string phone;
  double end; /* seconds from the start, to the ms; 0 when the voice gave none */
};

struct EngineAnalysis {
  std::vector<EnginePhrase> phrases;
  std::vector<double> pauses_after;    /* ends of the pauses after the last phrase */
  std::vector<EngineSegment> segments; /* every segment in order, pauses included */
};

/* The voice's whole analysis of the text: phrases, words with their parts
** of speech, syllables with stress, tones, segments, pauses and times. */
EngineAnalysis engine_analyse(Engine *engine, const EngineText &text);

/* ---- words and transcriptions ---- */

/* The voice's pronunciation of one UTF-8 word through its published
** "wordtosegments_func": phone names joined by blanks, "-" between
** syllables, "1" on stressed vowels ("" when it gives nothing). Returns
** true, or false with a message when the voice publishes no such function
** or the word is not UTF-8 the voice's text can hold. */
bool engine_pronounce(Engine *engine, std::string_view utf8_word, std::string *phones, std::string *error);

/* An X-SAMPA transcription (UTF-8) in the voice's phones through its
** published "xsampa_to_xkavro_func", written as by engine_pronounce.
** Returns true, or false with a message as engine_pronounce. */
bool engine_xsampa(Engine *engine, std::string_view utf8, std::string *phones, std::string *error);

/* ---- the voice's own result, for tools that walk it ---- */

/* The registered voice. */
const Voice *engine_voice(const Engine *engine);

/* The text analysed as engine_analyse does it, as the utterance itself;
** release it with engine_utterance_free. */
Utterance *engine_utterance(Engine *engine, const EngineText &text);

/* Releases an utterance of engine_utterance; null does nothing. */
void engine_utterance_free(Utterance *utt);

#endif
