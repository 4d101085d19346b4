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

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/pron_score.h"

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
** program, else in ../lib or the installed library directory from it; an
** empty voice_dir means $CARADEL_VOICE_DIR, else ../voice (the build tree),
** ../share/caradel/voice (installed) or ../share/voice_cy_caradel from the
** program, else the plug-in's own rule (the working directory). Returns the
** engine, or null with a message in *error and, unless failure is null,
** what failed in *failure. An engine serves one thread at a time; open one
** engine per thread (each registers a voice of its own). */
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
  kMarkdown, /* Markdown, read as plain text's structure (engine/markdown.h) */
};

struct EngineTextOptions {
  EngineMarkup markup = EngineMarkup::kDetect;
  char replacement = 0; /* non-zero: stands for what the voice's text cannot hold */
  bool strict = false;  /* refuse what the voice's text cannot hold, unfolded */
};

/* A stretch of read text with the reading its markup asks for. */
struct EngineSpan {
  std::string text;         /* the voice's ISO-8859-14 */
  std::string interpret_as; /* SSML say-as, empty outside one */
  std::string format;       /* its format, may be empty */
  double rate = 1.0;        /* SSML <prosody>: speaking rate factor, 1 outside one */
  double pitch = 0.0;       /* its pitch shift in semitones */
  double volume = 1.0;      /* its amplitude factor */
  std::string ph_alphabet{}; /* SSML <phoneme>: "x-sampa" or "x-kavro", empty outside one */
  std::string ph{};         /* its pronunciation as written */
  std::string ph_place{};   /* "line L, column C" of ph in the input */
  bool lines = false;       /* plain text: its lines are structure ("Text structure") */
};

struct EngineText {
  std::vector<EngineSpan> spans;
};

/* Reads UTF-8 input, plain or SSML (<speak>, <say-as>, <sub>, <break>,
** <prosody>, <phoneme>), into *text; needs no engine. Characters the voice's
** ISO-8859-14 text lacks are folded to what it holds (’ to ', – to -, … to
** ..., ł to l, ° to "gradd", € to "ewro": data/fold.txt); one with no such
** reading (an emoji) is skipped, or read as the replacement when one is
** set, and *notes names it and its place, a line each. Returns true, or
** false with a message in *error naming the place: malformed markup, a
** NUL, malformed UTF-8, or with strict any character the voice's text
** cannot hold (strict does not fold). *unencodable (may be null) is set
** when the failure is such a character, which a replacement would have
** read. */
bool engine_read_text(std::string_view utf8, const EngineTextOptions &options, EngineText *text,
                      std::string *error, std::string *notes, bool *unencodable = nullptr);

/* Checks what of the text needs the voice: the text of each <phoneme> must
** read as one word and its ph convert to the voice's phones. Returns true,
** or false with "line L, column C: ..." in *error. Text that is not
** checked is read all the same, a <phoneme> that fails read as if it were
** not there. */
bool engine_check_text(Engine *engine, const EngineText &text, std::string *error);

/* ---- the analysis, in UTF-8 ---- */

struct EngineToken {
  std::string prepunctuation, name, punc;
  std::vector<std::string> words; /* empty: the voice does not speak it */
};

/* The tokens of the text, cut with the voice's settings and the engine's
** rules for quotes, brackets and long tokens (docs/engine.md), each with
** the words the voice reads it as. */
std::vector<EngineToken> engine_words(Engine *engine, const EngineText &text);

/* The same a sentence at a time: each gets every sentence's tokens in
** order, and memory stays that of one sentence however long the text.
** Stops when each returns false, and then returns false. */
bool engine_words_each(Engine *engine, const EngineText &text,
                       const std::function<bool(const std::vector<EngineToken> &)> &each);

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
  std::string source; /* "phoneme markup" when <phoneme> gave its phones, else empty */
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
** of speech, syllables with stress, tones, segments, pauses and times. The
** text is analysed a sentence at a time (docs/engine.md says where
** sentences end); one pause stands between two sentences. */
EngineAnalysis engine_analyse(Engine *engine, const EngineText &text);

/* The same a sentence at a time, so that memory stays that of one
** sentence: each gets every sentence that has words, its times running
** on from the sentence before and, after the first, without its own first
** pause (the pauses after the sentence before stand for it). Stops when
** each returns false, and then returns false. */
bool engine_analyse_each(Engine *engine, const EngineText &text,
                         const std::function<bool(const EngineAnalysis &)> &each);

/* ---- words and transcriptions ---- */

/* The voice's pronunciation of one UTF-8 word as the pipeline makes it:
** from the user lexicon when it has the word, else from the voice lexicon
** ("vox_lexicon"), else through the published "wordtosegments_func": phone
** names joined by blanks, "-" between syllables, "1" on stressed vowels
** ("" when it gives nothing). Returns true, or false with a message when
** the voice publishes no such function or the word is not UTF-8 the
** voice's text can hold. */
bool engine_pronounce(Engine *engine, std::string_view utf8_word, std::string *phones, std::string *error);

/* An X-SAMPA transcription (UTF-8) in the voice's phones through its
** published "xsampa_to_xkavro_func", written as by engine_pronounce.
** Returns true, or false with a message as engine_pronounce. */
bool engine_xsampa(Engine *engine, std::string_view utf8, std::string *phones, std::string *error);

/* ---- the user lexicon: words a user fixes without rebuilding the voice ---- */

/* The alphabet of a user lexicon's pronunciations: X-SAMPA, converted by
** the voice's "xsampa_to_xkavro_func", or the voice's own phones as
** engine_pronounce writes them (x-kavro: phones apart by blanks, "-"
** between syllables, "1" on stressed vowels). */
enum class EngineAlphabet { kXkavro, kXsampa };

/* Adds the user lexicon file at path (UTF-8, lines "word<TAB>pronunciation";
** "# alphabet: x-sampa" or "# alphabet: x-kavro" chooses the alphabet, x-kavro
** when none does; other lines starting with # are comments; blank lines are
** skipped). A word is read as the voice reads text, so "Caerdydd" and
** "caerdydd" are one word and a mutated form is a word of its own; one the
** voice reads as more than one word is refused. Every line is checked
** first: returns true with all of them added, later files winning over
** earlier ones, or false with "FILE:LINE: why" and nothing added. The user
** lexicon is asked before the voice lexicon and the voice's function, in
** analysis, speech and engine_pronounce. */
bool engine_load_lexicon(Engine *engine, const std::string &path, std::string *error);

/* The same for word -> pronunciation pairs held in memory, named `name`
** in messages ("NAME: \"word\": why") and as their source. */
bool engine_add_lexicon(Engine *engine, const std::vector<std::pair<std::string, std::string>> &entries,
                        EngineAlphabet alphabet, const std::string &name, std::string *error);

/* Forgets every user lexicon entry. */
void engine_clear_user_lexicon(Engine *engine);

/* engine_pronounce with where the pronunciation came from: "user lexicon
** (FILE:LINE)", "voice lexicon", or "the voice" (its function). */
bool engine_explain(Engine *engine, std::string_view utf8_word, std::string *phones, std::string *source,
                    std::string *error);

/* Whether the voice's phone `phone` (a name without stress digit) is a
** vowel, by its phone feature "vc"; names that are no phone are not. */
bool engine_phone_is_vowel(Engine *engine, std::string_view phone);

/* Scores the checked word list read from `in` (named `name` in messages)
** against engine_pronounce (core/pron_score.h), a hyphenated word part by
** part as the voice reads it. Returns false with
** "NAME:LINE: why" for a malformed line or a word the voice cannot hold. */
bool engine_score_words(Engine *engine, std::istream &in, const std::string &name, PronScore *score,
                        std::string *error);

/* ---- speech ---- */

/* Where engine_say spent its time, seconds of the calling thread's clock,
** added up over its sentences. */
struct EngineSayStats {
  double analysis = 0; /* text to timed segments */
  double search = 0;   /* phone records, diphone graph, unit search, plan */
  double join = 0;     /* decoding and joining the units */
  double prosody = 0;  /* rate, pitch, volume, output rate */
  double audio_seconds = 0; /* of output */
  std::size_t units = 0, gaps = 0, broken = 0;
  std::size_t pairs = 0;    /* phone pairs spoken (units + gaps) */
  /* For measuring the voice: every chosen unit id in order; the join cost
  ** of every join between neighbouring diphones' units; and where each
  ** join (unit to unit inside a shared phone) lies in the output, seconds. */
  std::vector<std::uint32_t> unit_ids;
  std::vector<std::int64_t> join_costs;
  std::vector<double> join_seconds;
};

/* How engine_say speaks. The SSML <prosody> of a stretch of text multiplies
** rate and volume and adds to pitch. */
struct EngineSayOptions {
  double rate = 1.0;    /* speaking rate factor: 2 speaks twice as fast; 0.25..4 */
  double pitch = 0.0;   /* pitch shift in semitones; -12..12 */
  double volume = 1.0;  /* gain factor; 0..4, clipped samples are limited smoothly */
  int sample_rate = 0;  /* output rate in Hz; 0: the voice's own rate */
  EngineSayStats *stats = nullptr; /* when set, filled in */
  /* A plain back end to measure the search against: the first unit of
  ** every diphone, butted with a short crossfade instead of joined. */
  bool naive = false;
};

/* A word or phone as it sounds in the output, seconds from the start of
** the audio of one engine_say call. */
struct EngineTiming {
  enum Kind { kWord, kPhone } kind = kPhone;
  std::string name; /* UTF-8: the word, or the phone ("pau" for a pause) */
  double start = 0, end = 0;
};

/* Receives what engine_say produces, in order, as soon as it is produced:
** a sentence's timings, then its audio. */
class EngineSink {
 public:
  virtual ~EngineSink() = default;
  /* Samples: 16-bit mono at the output rate. Returns false to stop. */
  virtual bool audio(const std::int16_t *samples, std::size_t count) = 0;
  virtual void timing(const EngineTiming &) {}
  /* Something that did not stop the speech: a unit that could not be
  ** decoded (replaced by silence), a diphone the voice lacks (bridged). */
  virtual void warning(const std::string &) {}
  /* Sentences spoken of all the text's sentences. */
  virtual void progress(std::size_t /*done*/, std::size_t /*total*/) {}
};

/* Speaks the text: sentence by sentence, analyses it, searches the voice's
** units, joins them, applies the prosody and hands audio and timings to
** sink. Returns true when the whole text was spoken (or the sink stopped
** it), false with a message when the voice cannot speak (no database
** tables, no diphone function). An engine serves one thread at a time. */
bool engine_say(Engine *engine, const EngineText &text, const EngineSayOptions &options, EngineSink *sink,
                std::string *error);

/* The voice's own sample rate in Hz (its "sample_rate"). */
int engine_voice_sample_rate(const Engine *engine);

/* ---- audio out ---- */

/* A sink whose output ends in a file or a stream: engine_say's audio in a
** sound file, or its timings in a text file. */
class EngineOutput : public EngineSink {
 public:
  /* Completes and closes the output (a file's lengths, the encoder's last
  ** pages, the timings file's text). Returns true, or false with a message
  ** naming the output when writing it failed, then or before (a failed
  ** write also makes audio() return false, which stops engine_say). Call
  ** it once, after the last audio; an output destroyed without it is
  ** closed with no word of failure. */
  virtual bool finish(std::string *error) = 0;
};

enum class EngineAudioFormat { kWav, kFlac, kOggVorbis };

/* The format a file name's extension asks for: .wav WAV, .flac FLAC, .ogg
** or .oga Ogg Vorbis, in any case. Returns true, or false with a message
** naming the extension (or its lack) when it is none of these. */
bool engine_audio_format(std::string_view path, EngineAudioFormat *format, std::string *error);

/* Creates (or truncates) the file at path for 16-bit mono audio at
** sample_rate Hz, in the format its extension asks for; WAV and FLAC keep
** the samples exactly. Returns the output, or null with a message naming
** the path: an unknown extension, a file that cannot be created, a rate
** the format cannot hold. */
std::unique_ptr<EngineOutput> engine_audio_file(const std::string &path, int sample_rate, std::string *error);

/* The same output held in memory: *bytes (which must outlive the output)
** is emptied and takes the encoded file in the given format, complete
** once finish has returned true. Returns the output, or null with a
** message when the sample rate is not one the format can hold. */
std::unique_ptr<EngineOutput> engine_audio_memory(EngineAudioFormat format, int sample_rate, std::string *bytes,
                                                  std::string *error);

/* The 44-byte header of a streamed WAV (16-bit mono PCM at sample_rate Hz)
** with both length fields, the RIFF size and the data size, 0xFFFFFFFF:
** "read to the end of the stream". */
std::string engine_wav_stream_header(int sample_rate);

/* Streams WAV to the open descriptor fd: the stream header at once, then
** each chunk of samples little-endian, written out before audio() returns
** (nothing is buffered). When the reader has gone (EPIPE) the speech stops
** (audio returns false) and that is no failure: finish returns true. Any
** other failed write stops it too and finish reports it, naming `name`
** ("standard output"). fd stays the caller's to close. The process must
** ignore SIGPIPE, or a reader that goes kills it. Returns the output, or
** null with a message when sample_rate is not positive or the header
** cannot be written. */
std::unique_ptr<EngineOutput> engine_wav_stream(int fd, std::string_view name, int sample_rate,
                                                std::string *error);

/* Creates (or truncates) a timings file at path: Audacity labels when the
** name ends in .txt (any case), JSON otherwise (see docs/engine.md). The
** output takes the timings and counts the audio (the JSON gives its
** length; audio() always returns true); finish writes the file. Returns
** the output, or null with a message naming the path when it cannot be
** created. */
std::unique_ptr<EngineOutput> engine_timings_file(const std::string &path, int sample_rate, std::string *error);

/* The JSON timings document of engine_timings_file, put into *text by
** finish instead of a file. */
std::unique_ptr<EngineOutput> engine_timings_memory(int sample_rate, std::string *text);

/* Hands each call on: audio to the audio sink and, once it took it, to the
** timings sink (which counts it), timings to the timings sink, warnings
** and progress to the callbacks. audio() returns the audio sink's answer.
** Any of them may be null or empty; the sinks stay the caller's. */
class EngineTee : public EngineSink {
 public:
  using WarningFn = std::function<void(const std::string &message)>;
  using ProgressFn = std::function<void(std::size_t done, std::size_t total)>;

  EngineTee(EngineSink *audio, EngineSink *timings, WarningFn on_warning = {}, ProgressFn on_progress = {});
  bool audio(const std::int16_t *samples, std::size_t count) override;
  void timing(const EngineTiming &timing) override;
  void warning(const std::string &message) override;
  void progress(std::size_t done, std::size_t total) override;

 private:
  EngineSink *audio_, *timings_;
  WarningFn on_warning_;
  ProgressFn on_progress_;
};

/* ---- the voice's own result, for tools that walk it ---- */

/* The registered voice. */
const Voice *engine_voice(const Engine *engine);

/* The text analysed as one utterance, for tools that walk it: short text
** such as a sentence or a prompt (engine_analyse cuts long text into
** sentences; this does not). Release it with engine_utterance_free. */
Utterance *engine_utterance(Engine *engine, const EngineText &text);

/* Releases an utterance of engine_utterance; null does nothing. */
void engine_utterance_free(Utterance *utt);

#endif
