/*
** Labelled recordings: the format's rules, its reader and writer, the
** recordings index, and label segments from an analysed utterance.
*/
#include "tools/voicebuild/labels.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>

#include "core/features.h"
#include "core/utterance.h"
#include "core/val.h"

namespace {

using nlohmann::json;

// The path of a field for messages, with i counted from 0: i = 3 and "stress" give
// "segments[3].stress".
std::string segment_field(std::size_t i, const char *field) {
  return "segments[" + std::to_string(i) + "]." + field;
}

// The result is false on every call, so a caller can set the message and return in one statement.
// The message names the field only; labels_read and labels_read_index put the path in front.
bool fail(std::string *error, const std::string &field, const std::string &why) {
  *error = field + ": " + why;
  return false;
}

/* ------------------------------------------------------------ reading */

/* Typed fields of one JSON object, each failure naming the field as
** prefix + key. */
class Fields {
 public:
  // Keeps a reference to object and the error pointer but copies nothing of them, so both must
  // outlive the reader. Callers check first that the value is a JSON object.
  Fields(const json &object, std::string prefix, std::string *error)
      : object_(object), prefix_(std::move(prefix)), error_(error) {}

  // Fails on a key outside the list, so a misspelt optional field such as "tone" is reported
  // instead of passing as left out.
  bool only(std::initializer_list<const char *> keys) {
    for (const auto &entry : object_.items()) {
      bool known = false;
      for (const char *k : keys) known = known || entry.key() == k;
      if (!known) return fail(error_, prefix_ + entry.key(), "unknown field");
    }
    return true;
  }
  // True for a key whose value is null as well: such a field counts as present and then fails as
  // mistyped, not as missing.
  bool has(const char *key) const { return object_.contains(key); }

  bool text(const char *key, std::string *out) {
    const json *v = find(key);
    if (v == nullptr) return false;
    if (!v->is_string()) return fail(error_, prefix_ + key, "must be a string");
    *out = v->get<std::string>();
    return true;
  }
  bool integer(const char *key, int *out) {
    const json *v = find(key);
    if (v == nullptr) return false;
    // A number written with a fraction or an exponent is refused even when its value is whole: 3
    // passes, 3.0 does not.
    if (!v->is_number_integer()) return fail(error_, prefix_ + key, "must be an integer");
    long long n = v->get<long long>();
    // The bounds lie inside a 32-bit int, so the cast below cannot change n.
    if (n < -1000000000LL || n > 1000000000LL) return fail(error_, prefix_ + key, "out of range");
    *out = static_cast<int>(n);
    return true;
  }
  // Takes integers too, so a segment may start at 0 as well as at 0.0.
  bool number(const char *key, double *out) {
    const json *v = find(key);
    if (v == nullptr) return false;
    if (!v->is_number()) return fail(error_, prefix_ + key, "must be a number");
    *out = v->get<double>();
    return true;
  }
  // The pointer leads into the JSON document and lives only as long as it does. Null means that
  // the message is already set.
  const json *array(const char *key) {
    const json *v = find(key);
    if (v != nullptr && !v->is_array()) {
      fail(error_, prefix_ + key, "must be an array");
      return nullptr;
    }
    return v;
  }

 private:
  // Absence is an error here, with the message set. An optional field must therefore be asked for
  // with has() before it is read.
  const json *find(const char *key) {
    auto it = object_.find(key);
    if (it == object_.end()) {
      fail(error_, prefix_ + key, "missing");
      return nullptr;
    }
    return &*it;
  }

  const json &object_;
  std::string prefix_;
  std::string *error_;
};

// Checks the shape of one segment: known keys, types, and context that is whole or absent. Order,
// times and most ranges wait for labels_check. Expects *seg at its defaults, since fields the file
// leaves out are not written.
bool read_segment(const json &v, std::size_t i, LabelSegment *seg, std::string *error) {
  std::string prefix = "segments[" + std::to_string(i) + "].";
  if (!v.is_object()) return fail(error, "segments[" + std::to_string(i) + "]", "must be an object");
  Fields f(v, prefix, error);
  if (!f.only({"phone", "start", "end", "word", "syllable", "stress", "phrase", "break", "tone"})) return false;
  // The first failure ends the chain, so its message is not overwritten by a later field's.
  if (!f.text("phone", &seg->phone) || !f.number("start", &seg->start) || !f.number("end", &seg->end))
    return false;
  /* A pause carries none of the context; a phone carries all of it but the
  ** tone, which labels_check places. */
  const bool context = f.has("word") || f.has("syllable") || f.has("stress") || f.has("phrase") ||
                       f.has("break") || f.has("tone");
  // Any phone may pass here without context and keeps word -1; labels_check then refuses it unless
  // it is a pause.
  if (!context) return true;
  if (seg->phone == kLabelsPause)
    return fail(error, prefix + "word", std::string("a pause (\"") + kLabelsPause + "\") has no word context");
  // Once one context field is there these five are all required: a segment with only "word" fails
  // with "syllable" missing.
  if (!f.integer("word", &seg->word) || !f.integer("syllable", &seg->syllable) ||
      !f.integer("stress", &seg->stress) || !f.integer("phrase", &seg->phrase) || !f.text("break", &seg->brk))
    return false;
  // In LabelSegment -1 means no word, so a -1 in the file would otherwise be taken by labels_check
  // for a field left out.
  if (seg->word < 0) return fail(error, prefix + "word", "must be 0 or more");
  if (f.has("tone")) {
    if (!f.text("tone", &seg->tone)) return false;
    // An empty string stands for no tone in LabelSegment, so a tone written as "" could not be
    // told from an absent one.
    if (seg->tone.empty()) return fail(error, prefix + "tone", "must not be empty (leave it out for none)");
  }
  return true;
}

bool read_recording(const json &doc, LabelledRecording *rec, std::string *error) {
  if (!doc.is_object()) {
    *error = "not a JSON object";
    return false;
  }
  Fields f(doc, "", error);
  std::string format;
  // The format comes before the check for unknown keys, so a file of another format is reported as
  // that and not by some field it happens to have.
  if (!f.text("format", &format)) return false;
  if (format != kLabelsFormat) return fail(error, "format", "\"" + format + "\" is not \"" + kLabelsFormat + "\"");
  if (!f.only({"format", "text", "audio", "sample_rate", "speaker", "setting", "segments"})) return false;
  if (!f.text("text", &rec->text) || !f.text("audio", &rec->audio) || !f.integer("sample_rate", &rec->sample_rate) ||
      !f.text("speaker", &rec->speaker) || !f.text("setting", &rec->setting))
    return false;
  const json *segs = f.array("segments");
  if (segs == nullptr) return false;
  // One default segment per array entry, filled in place, so the indices in messages match the
  // file's.
  rec->segments.assign(segs->size(), LabelSegment{});
  for (std::size_t i = 0; i < segs->size(); ++i)
    if (!read_segment((*segs)[i], i, &rec->segments[i], error)) return false;
  // The rules between neighbours need the whole list, so they run once every segment has been
  // read.
  return labels_check(*rec, error);
}

bool read_json_file(const std::string &path, json *doc, std::string *error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot be read";
    return false;
  }
  // The extra parentheses keep this from being parsed as the declaration of a function.
  std::string text((std::istreambuf_iterator<char>(in)), {});
  try {
    *doc = json::parse(text);
  } catch (const json::parse_error &e) {
    *error = path + ": not JSON: " + e.what();
    return false;
  }
  return true;
}

/* ------------------------------------------------------------ writing */

void put_string(std::string *out, std::string_view s) {
  out->push_back('"');
  // Unsigned, because as a signed char the bytes of UTF-8 sequences would be negative and fall
  // into the control character branch below.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      *out += esc;
    } else {
      out->push_back(static_cast<char>(c));
    }
  }
  out->push_back('"');
}

// Rounding is off by at most half a microsecond. Sample 1000 at 48000 Hz is 0.0208333 s, written
// 0.020833; times the rate that is 999.98, which rounds back to 1000.
void put_seconds(std::string *out, double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6f", s);
  *out += buf;
}

bool write_file(const std::string &path, const std::string &text, std::string *error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes what is still buffered, so the one test below covers a failed open, a failed
  // write and a failed flush.
  out.close();
  if (!out) {
    *error = path + ": cannot be written";
    return false;
  }
  return true;
}

/* ---------------------------------------------------------- utterance */

Relation *relation_named(const Utterance *utt, const char *name) {
  Val *v = feature_value(utt->relations, name);
  return v != nullptr ? value_to_relation(v) : nullptr;
}

/* Index of every item of a relation (top level), by its shared contents. */
std::map<const ItemContents *, int> item_indices(const Utterance *utt, const char *relation) {
  std::map<const ItemContents *, int> out;
  Relation *rel = relation_named(utt, relation);
  int n = 0;
  // The key is the contents and not the item, because one word has a separate item in each
  // relation it belongs to, all sharing the contents. A missing relation gives an empty map.
  for (Item *i = rel != nullptr ? rel->head : nullptr; i != nullptr; i = i->next) out[i->contents] = n++;
  return out;
}

}  // namespace

// One pass that stops at the first broken rule. Each segment is checked by itself, then against
// the one before for time and against the last phone with context for the indices.
bool labels_check(const LabelledRecording &rec, std::string *error) {
  if (rec.text.empty()) return fail(error, "text", "must not be empty");
  if (rec.audio.empty()) return fail(error, "audio", "must not be empty");
  if (rec.speaker.empty()) return fail(error, "speaker", "must not be empty");
  if (rec.setting.empty()) return fail(error, "setting", "must not be empty");
  if (rec.sample_rate <= 0) return fail(error, "sample_rate", "must be positive");
  if (rec.segments.empty()) return fail(error, "segments", "must not be empty");
  const LabelSegment *prev = nullptr;     /* the segment before */
  // Pauses do not move this one, so the context rules also hold across a pause: the phones on both
  // sides of it are compared with each other.
  const LabelSegment *prev_phone = nullptr; /* the last one with context */
  for (std::size_t i = 0; i < rec.segments.size(); ++i) {
    const LabelSegment &s = rec.segments[i];
    if (s.phone.empty()) return fail(error, segment_field(i, "phone"), "must not be empty");
    // NaN compares false with everything and would slip past s.start < 0, hence the test for a
    // finite value.
    if (!std::isfinite(s.start) || s.start < 0) return fail(error, segment_field(i, "start"), "must be 0 or more");
    if (!std::isfinite(s.end) || s.end <= s.start)
      return fail(error, segment_field(i, "end"), "must be after the start");
    // Equal times are fine: a segment may start exactly where the one before ends.
    if (prev != nullptr && s.start < prev->end)
      return fail(error, segment_field(i, "start"), "before the end of the segment before");
    prev = &s;
    if (s.word < 0) {
      if (s.phone != kLabelsPause)
        return fail(error, segment_field(i, "word"), "missing (only a pause has no word)");
      // labels_json writes context only for word 0 or more, so anything set here would be lost in
      // the file.
      if (s.syllable >= 0 || s.stress != 0 || s.phrase >= 0 || !s.brk.empty() || !s.tone.empty())
        return fail(error, segment_field(i, "word"), "missing for a segment with other context");
      continue;
    }
    if (s.phone == kLabelsPause) return fail(error, segment_field(i, "word"), "a pause has no word context");
    if (s.syllable < 0) return fail(error, segment_field(i, "syllable"), "must be 0 or more");
    if (s.stress != 0 && s.stress != 1) return fail(error, segment_field(i, "stress"), "must be 0 or 1");
    if (s.phrase < 0) return fail(error, segment_field(i, "phrase"), "must be 0 or more");
    if (s.brk != "B" && s.brk != "BB") return fail(error, segment_field(i, "break"), "must be \"B\" or \"BB\"");
    if (prev_phone != nullptr) {
      const LabelSegment &p = *prev_phone;
      // Only going back is refused. A jump from word 0 to word 2 is valid, as a word without
      // phones leaves its index unused.
      if (s.word < p.word) return fail(error, segment_field(i, "word"), "goes back");
      if (s.phrase < p.phrase) return fail(error, segment_field(i, "phrase"), "goes back");
      // Syllables count from 0 in each word, so equal numbers mean the same syllable only within
      // one word: word 0 syllable 1 followed by word 1 syllable 0 does not go back.
      const bool same_word = s.word == p.word, same_syllable = same_word && s.syllable == p.syllable;
      if (same_word && s.syllable < p.syllable) return fail(error, segment_field(i, "syllable"), "goes back");
      if (same_word && s.phrase != p.phrase)
        return fail(error, segment_field(i, "phrase"), "differs within a word");
      if (same_syllable && s.stress != p.stress)
        return fail(error, segment_field(i, "stress"), "differs within a syllable");
      if (same_syllable && s.tone != p.tone) return fail(error, segment_field(i, "tone"), "differs within a syllable");
      if (s.phrase == p.phrase && s.brk != p.brk)
        return fail(error, segment_field(i, "break"), "differs within a phrase");
      /* A syllable that carries a tone must close its phrase. */
      if (!same_syllable && !p.tone.empty() && s.phrase == p.phrase)
        return fail(error, segment_field(i, "tone"), "on a syllable that does not end its phrase");
    }
    prev_phone = &s;
  }
  return true;
}

bool labels_read(const std::string &path, LabelledRecording *rec, std::string *error) {
  json doc;
  if (!read_json_file(path, &doc, error)) return false;
  *rec = LabelledRecording{};
  // The messages of read_recording name only the field, so the path is added here; those of
  // read_json_file already carry it. After a failure *rec may be partly filled.
  if (!read_recording(doc, rec, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

// Builds the text by hand, which fixes the order of the keys and the layout. It checks nothing
// itself: labels_write runs labels_check first.
std::string labels_json(const LabelledRecording &rec) {
  std::string out = "{\n  \"format\": ";
  put_string(&out, kLabelsFormat);
  out += ",\n  \"text\": ";
  put_string(&out, rec.text);
  out += ",\n  \"audio\": ";
  put_string(&out, rec.audio);
  out += ",\n  \"sample_rate\": " + std::to_string(rec.sample_rate);
  out += ",\n  \"speaker\": ";
  put_string(&out, rec.speaker);
  out += ",\n  \"setting\": ";
  put_string(&out, rec.setting);
  out += ",\n  \"segments\": [";
  for (std::size_t i = 0; i < rec.segments.size(); ++i) {
    const LabelSegment &s = rec.segments[i];
    // The comma goes before each entry but the first, since JSON allows none after the last.
    out += i == 0 ? "\n    {\"phone\": " : ",\n    {\"phone\": ";
    put_string(&out, s.phone);
    out += ", \"start\": ";
    put_seconds(&out, s.start);
    out += ", \"end\": ";
    put_seconds(&out, s.end);
    if (s.word >= 0) {
      out += ", \"word\": " + std::to_string(s.word) + ", \"syllable\": " + std::to_string(s.syllable) +
             ", \"stress\": " + std::to_string(s.stress) + ", \"phrase\": " + std::to_string(s.phrase) +
             ", \"break\": ";
      put_string(&out, s.brk);
      // Left out when empty, because read_segment refuses an empty tone.
      if (!s.tone.empty()) {
        out += ", \"tone\": ";
        put_string(&out, s.tone);
      }
    }
    out += "}";
  }
  out += "\n  ]\n}\n";
  return out;
}

bool labels_write(const std::string &path, const LabelledRecording &rec, std::string *error) {
  // Checked before write_file opens the path and truncates it, so a recording that breaks a rule
  // leaves an existing file as it was.
  if (!labels_check(rec, error)) {
    *error = path + ": not written: " + *error;
    return false;
  }
  return write_file(path, labels_json(rec), error);
}

bool labels_write_index(const std::string &path, const std::vector<std::string> &labels_files,
                        std::string *error) {
  std::string out = "{\n  \"format\": ";
  put_string(&out, kLabelsIndexFormat);
  out += ",\n  \"recordings\": [";
  for (std::size_t i = 0; i < labels_files.size(); ++i) {
    out += i == 0 ? "\n    " : ",\n    ";
    put_string(&out, labels_files[i]);
  }
  // An empty list closes its bracket on the same line, as [].
  out += labels_files.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return write_file(path, out, error);
}

bool labels_read_index(const std::string &path, std::vector<std::string> *labels_files, std::string *error) {
  labels_files->clear();
  json doc;
  if (!read_json_file(path, &doc, error)) return false;
  // The failures inside return through one place, where the path is put before the message and the
  // list is emptied.
  auto read = [&](std::string *why) {
    if (!doc.is_object()) return fail(why, "(top)", "not a JSON object");
    Fields f(doc, "", why);
    std::string format;
    if (!f.text("format", &format)) return false;
    if (format != kLabelsIndexFormat)
      return fail(why, "format", "\"" + format + "\" is not \"" + kLabelsIndexFormat + "\"");
    if (!f.only({"format", "recordings"})) return false;
    const json *list = f.array("recordings");
    if (list == nullptr) return false;
    // Empty for an index named without a directory; the join then gives the listed path alone.
    // With the index at set/index.json, a/1.json becomes set/a/1.json.
    const std::filesystem::path dir = std::filesystem::path(path).parent_path();
    for (std::size_t i = 0; i < list->size(); ++i) {
      const json &v = (*list)[i];
      const std::string field = "recordings[" + std::to_string(i) + "]";
      if (!v.is_string() || v.get<std::string>().empty()) return fail(why, field, "must be a file name");
      std::filesystem::path p = v.get<std::string>();
      // Joining an absolute path would replace the directory instead of extending it.
      if (p.is_absolute()) return fail(why, field, "must be relative to the index's directory");
      labels_files->push_back((dir / p).string());
    }
    return true;
  };
  std::string why;
  if (read(&why)) return true;
  // Entries before the bad one are already in the list; the caller gets none of them.
  labels_files->clear();
  *error = path + ": " + why;
  return false;
}

// One segment per item of "Segment". Start and end stay 0, so the result fails labels_check until
// the caller has set the times.
std::vector<LabelSegment> labels_from_utterance(const Utterance *utt) {
  std::vector<LabelSegment> out;
  const std::map<const ItemContents *, int> words = item_indices(utt, "Word");
  const std::map<const ItemContents *, int> phrases = item_indices(utt, "Phrase");
  Relation *segs = relation_named(utt, "Segment");
  for (Item *s = segs != nullptr ? segs->head : nullptr; s != nullptr; s = s->next) {
    LabelSegment seg;
    seg.phone = feature_text_or(s->contents->features, "name", "");
    // From the segment's item in "SylStructure" the parent is the syllable and the parent of that
    // the word. Where no word is found the segment keeps word -1 and no context, as a pause must.
    Item *in_syl = item_in_relation(s, "SylStructure");
    Item *syl = parent_item(in_syl);
    Item *word = parent_item(syl);
    if (word != nullptr) {
      auto w = words.find(word->contents);
      seg.word = w != words.end() ? w->second : -1;
      seg.syllable = 0;
      // The syllables before this one in the word are counted, so the third gets 2.
      for (Item *k = syl->prev; k != nullptr; k = k->prev) ++seg.syllable;
      // Any stress other than 0 becomes 1, the only other value labels_check takes.
      seg.stress = item_has_feature(syl, "stress") && item_feature_int(syl, "stress") != 0 ? 1 : 0;
      // Every segment of the syllable gets the same tone, as labels_check demands.
      if (item_has_feature(syl, "endtone")) seg.tone = item_feature_text(syl, "endtone");
      // The phrase is the parent of the word's item in "Phrase", not of the one in "SylStructure",
      // so the word has to change relation first.
      Item *phrase = parent_item(item_in_relation(word, "Phrase"));
      if (phrase != nullptr) {
        auto p = phrases.find(phrase->contents);
        seg.phrase = p != phrases.end() ? p->second : -1;
        // The phrase's name is taken as its break without a check; labels_check accepts only "B"
        // and "BB".
        seg.brk = feature_text_or(phrase->contents->features, "name", "");
      }
    }
    out.push_back(seg);
  }
  return out;
}
