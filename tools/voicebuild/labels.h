/*
** Labelled recordings in the voice builder's one label format, "caradel-
** labels 1" (docs/voice-building.md, "Labels"): a recording's prompt, its
** audio file and its phone segments with their times and linguistic
** context. The stand-in speaker writes it, and so can a real speaker's
** forced alignment; the database builder reads it.
*/
#ifndef CARADEL_TOOLS_VOICEBUILD_LABELS_H
#define CARADEL_TOOLS_VOICEBUILD_LABELS_H

#include <string>
#include <vector>

struct Utterance;

/* The value of "format" that this reader and writer know. */
inline constexpr char kLabelsFormat[] = "caradel-labels 1";
/* The value of "format" of a recordings index (labels_write_index). */
inline constexpr char kLabelsIndexFormat[] = "caradel-recordings 1";
/* The voice's silence phone: the only phone without word context. */
inline constexpr char kLabelsPause[] = "pau";

/* One phone of a recording. A pause has word -1 and none of the fields
** after it. */
struct LabelSegment {
  std::string phone;
  double start = 0, end = 0; /* seconds from the start of the audio */
  int word = -1;             /* index of the word in the recording's text */
  int syllable = -1;         /* index of the syllable in its word */
  int stress = 0;            /* 1: the syllable is stressed */
  int phrase = -1;           /* index of the phrase in the text */
  std::string brk;           /* the phrase's break: "B" or "BB" */
  std::string tone;          /* on the phrase's last syllable only; "": none */
};

struct LabelledRecording {
  std::string text;    /* the prompt as read, UTF-8 */
  std::string audio;   /* the audio file, relative to the labels file's directory */
  std::string speaker; /* "standin", or the real speaker's name */
  std::string setting; /* how it was read: "default", "p40r150", ... */
  int sample_rate = 0; /* of the audio, Hz */
  std::vector<LabelSegment> segments;
};

/* Checks a recording against the format's rules: every string field set,
** a positive rate, segments in order without overlap (gaps allowed), each
** with start < end, pauses named kLabelsPause and without context, word,
** syllable and phrase indices that never go back, one stress per syllable,
** one break per phrase, and a tone only on every segment of a phrase's
** last syllable. Returns true, or false with the first broken rule in
** *error, naming the field (as "segments[3].stress"). */
bool labels_check(const LabelledRecording &rec, std::string *error);

/* Reads the labels file at path into *rec. Returns true, or false with a
** message naming the file and the field: not JSON, another format, a
** missing, unknown or mistyped field, or a rule of labels_check broken. */
bool labels_read(const std::string &path, LabelledRecording *rec, std::string *error);

/* The labels file's text: one segment a line, times to the microsecond
** (which keeps every sample position at rates up to 500 kHz). */
std::string labels_json(const LabelledRecording &rec);

/* Writes the labels file at path. Returns true, or false with a message
** when rec breaks a rule of labels_check or the file cannot be written. */
bool labels_write(const std::string &path, const LabelledRecording &rec, std::string *error);

/* Writes a recordings index at path: the labels files in the order given,
** as paths relative to the index's directory. Returns true, or false with
** a message naming the path when it cannot be written. */
bool labels_write_index(const std::string &path, const std::vector<std::string> &labels_files,
                        std::string *error);

/* Reads a recordings index: *labels_files gets each labels file's path,
** the index's directory joined to the path it lists. Returns true, or
** false with a message naming the file and the field. */
bool labels_read_index(const std::string &path, std::vector<std::string> *labels_files, std::string *error);

/* The segments of an analysed utterance ("Segment", with "SylStructure",
** "Word" and "Phrase" as engine/pipeline.h builds them) with their context
** and no times: word and phrase indices count every item of "Word" and
** "Phrase", so a word the voice gives no phones leaves its index unused. */
std::vector<LabelSegment> labels_from_utterance(const Utterance *utt);

#endif
