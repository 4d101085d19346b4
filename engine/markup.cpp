/*
** The reference host's text input: SSML through pugixml, the values of
** <prosody>, and UTF-8 to ISO-8859-14 with the position of any character
** the encoding lacks.
*/
#include "engine/markup.h"

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/iso8859_14.h"
#include "engine/fold.h"
#include "engine/prosody.h"

namespace {

/* Line and column (both from 1) of a byte offset. */
void line_column(std::string_view text, std::size_t offset, std::size_t *line, std::size_t *col) {
  *line = 1;
  *col = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++*line;
      *col = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++*col; /* count characters, not UTF-8 continuation bytes */
    }
  }
}

/* "line L, column C" of a byte offset. */
std::string input_place(std::string_view text, std::size_t offset) {
  std::size_t line, col;
  line_column(text, offset, &line, &col);
  return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

/* The text pugixml parses: the input, with its NULs (which would cut the
** parser's strings short) written as character references, and the way
** back from an offset of it to one of the input. */
struct MarkupText {
  std::string_view input;
  std::string text;
  /* Past each rewritten NUL: its end in text, and the bytes gained so far. */
  std::vector<std::pair<std::size_t, std::size_t>> grown;

  std::size_t input_offset(std::size_t at) const {
    std::size_t gained = 0;
    for (const auto &[end, total] : grown) {
      if (end > at) break;
      gained = total;
    }
    return at - gained;
  }
  std::string place(std::size_t at) const { return input_place(input, input_offset(at)); }
};

/* The number of bytes of the UTF-8 character that starts with lead. */
std::size_t utf8_length(unsigned char lead) {
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

/* "U+0107 'ć'" for the character at text[at], as the user wrote it. */
std::string describe_character(std::string_view text, std::size_t at, std::uint32_t cp) {
  if (cp == 0xFFFFFFFFu) return "a byte that is not valid UTF-8";
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", cp);
  unsigned char lead = static_cast<unsigned char>(text[at]);
  std::size_t n = utf8_length(lead);
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return buf; /* control characters */
  return std::string(buf) + " '" + std::string(text.substr(at, n)) + "'";
}

/* Attribute values as the voice's text; they are ASCII words in practice. */
std::string attribute_text(const std::string &utf8) {
  std::string out;
  Utf8Problem p{};
  utf8_to_iso8859_14(utf8, &out, &p, '?');
  return out;
}

/* How a piece's text stands in the input. */
enum class PieceKind {
  verbatim, /* byte for byte: plain text input */
  markup,   /* character data or an attribute value: entity references and
            ** line ends in the input became other bytes */
  cdata,    /* a CDATA section: only its line ends became other bytes */
  inserted, /* white space standing for an element: all of it at the element */
};

/* Where a stretch of a span's text comes from. */
struct Piece {
  std::size_t at;     /* byte offset of the stretch in the span's text */
  std::size_t source; /* byte offset where it starts in the input */
  PieceKind kind;
};

/* One stretch of UTF-8 input before conversion, made of pieces. */
struct RawSpan {
  std::string text;
  std::string interpret_as, format;
  std::vector<Piece> pieces; /* in order of at, the first at 0 */
  ProsodySettings prosody{};
  std::string ph_alphabet{}, ph{}, ph_place{}; /* <phoneme>; empty outside one */
  int phoneme = 0;                       /* which <phoneme>, 0 outside one */
};

bool same_prosody(const ProsodySettings &a, const ProsodySettings &b) {
  return a.rate == b.rate && a.pitch == b.pitch && a.volume == b.volume;
}

/* The byte just past an entity reference pugixml decodes (&amp; &lt; &gt;
** &quot; &apos; &#N; &#xN;) starting at src[i], or npos when there is none
** there and the '&' stands for itself. */
std::size_t entity_end(std::string_view src, std::size_t i) {
  auto name_char = [](char c) {
    return c == '#' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  std::size_t semi = i + 1;
  while (semi < src.size() && name_char(src[semi])) ++semi;
  if (semi >= src.size() || src[semi] != ';') return std::string_view::npos;
  std::string_view name = src.substr(i + 1, semi - i - 1);
  if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos") return semi + 1;
  if (name.size() < 2 || name[0] != '#') return std::string_view::npos;
  bool hex = name[1] == 'x';
  std::string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty()) return std::string_view::npos;
  for (char c : digits)
    if (!(c >= '0' && c <= '9') && !(hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))))
      return std::string_view::npos;
  return semi + 1;
}

/* The input offset of byte k of a span's text. Markup pieces walk the input
** and the text together: an entity reference is one character of the text,
** and "\r\n" or a lone "\r" one byte (pugixml's line end and attribute white
** space conversions). */
std::size_t source_offset(std::string_view src, const RawSpan &span, std::size_t k) {
  const Piece *piece = &span.pieces.front();
  for (const Piece &p : span.pieces)
    if (p.at <= k) piece = &p;
  if (piece->kind == PieceKind::verbatim) return piece->source + (k - piece->at);
  if (piece->kind == PieceKind::inserted) return piece->source;
  std::size_t i = piece->source;
  for (std::size_t j = piece->at; j < k && i < src.size();) {
    std::size_t end = piece->kind == PieceKind::markup && src[i] == '&' ? entity_end(src, i)
                                                                        : std::string_view::npos;
    if (end != std::string_view::npos) {
      i = end;
      j += utf8_length(static_cast<unsigned char>(span.text[j]));
    } else if (src[i] == '\r') {
      i += i + 1 < src.size() && src[i + 1] == '\n' ? 2 : 1;
      ++j;
    } else {
      ++i;
      ++j;
    }
  }
  return i;
}

/* The offset of the value of attribute name in the start tag whose name
** begins at src[tag]; tag itself when it is not found. */
std::size_t attribute_offset(std::string_view src, std::size_t tag, std::string_view name) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t i = tag;
  while (i < src.size() && !space(src[i]) && src[i] != '/' && src[i] != '>') ++i;
  for (;;) {
    while (i < src.size() && space(src[i])) ++i;
    std::size_t start = i;
    while (i < src.size() && src[i] != '=' && !space(src[i]) && src[i] != '/' && src[i] != '>') ++i;
    std::string_view attr = src.substr(start, i - start);
    while (i < src.size() && space(src[i])) ++i;
    if (attr.empty() || i >= src.size() || src[i] != '=') return tag;
    ++i;
    while (i < src.size() && space(src[i])) ++i;
    if (i >= src.size() || (src[i] != '"' && src[i] != '\'')) return tag;
    char quote = src[i++];
    if (attr == name) return i;
    i = src.find(quote, i);
    if (i == std::string_view::npos) return tag;
    ++i;
  }
}

/* ---- the values of <prosody> ---- */

/* Changes in Hz are read against the pitch of a typical male voice, the
** voice's own kind; the value only turns hertz into semitones. */
constexpr double kNominalPitchHz = 120.0;

struct Label {
  const char *name;
  double value;
};

/* The words each attribute takes besides "default" (factors, semitones,
** factors), in the order the message lists them. */
constexpr Label kRateLabels[] = {
    {"x-slow", 0.5}, {"slow", 0.75}, {"medium", 1.0}, {"fast", 1.5}, {"x-fast", 2.0},
};
constexpr Label kPitchLabels[] = {
    {"x-low", -6.0}, {"low", -3.0}, {"medium", 0.0}, {"high", 3.0}, {"x-high", 6.0},
};
constexpr Label kVolumeLabels[] = {
    {"silent", 0.0}, {"x-soft", 0.25}, {"soft", 0.5}, {"medium", 1.0}, {"loud", 1.5}, {"x-loud", 2.0},
};

/* A value as written: an optional sign, a decimal number and a unit. */
struct Quantity {
  char sign = 0;    /* '+', '-' or 0 */
  double number = 0;
  std::string unit; /* lower-cased: "", "%", "st", "hz", "db", ... */
};

std::string lower_trimmed(std::string_view v) {
  std::size_t a = v.find_first_not_of(" \t\r\n"), b = v.find_last_not_of(" \t\r\n");
  std::string out(a == std::string_view::npos ? std::string_view() : v.substr(a, b - a + 1));
  for (char &c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

/* Reads v (lower-cased and trimmed) as a Quantity; false when it does not
** start with digits, or with a sign and digits ("1.5", ".5", "+20"). */
bool read_quantity(const std::string &v, Quantity *q) {
  std::size_t i = 0;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) q->sign = v[i++];
  std::size_t start = i, digits = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) ++digits;
  if (i < v.size() && v[i] == '.')
    for (++i; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) ++digits;
  if (digits == 0) return false;
  /* from_chars reads the digits alone: no locale, no "inf" or "nan". Too
  ** many digits are a value out of any range, not a malformed one. */
  std::errc ec = std::from_chars(v.data() + start, v.data() + i, q->number).ec;
  if (ec == std::errc::result_out_of_range) q->number = HUGE_VAL;
  else if (ec != std::errc()) return false;
  q->unit = v.substr(i);
  return true;
}

/* What an attribute asks for: back to the plain value, or a factor (rate,
** volume) or semitones (pitch) to combine with the enclosing one. */
struct ProsodyValue {
  bool reset = false;
  double x = 0;
};

bool find_label(const std::string &v, const Label *labels, std::size_t n, ProsodyValue *out) {
  if (v == "default") {
    out->reset = true;
    return true;
  }
  for (std::size_t i = 0; i < n; ++i)
    if (v == labels[i].name) {
      out->x = labels[i].value;
      return true;
    }
  return false;
}

/* 1 + n% or 1 - n% with a sign, n% of the plain value without. */
double percentage(const Quantity &q) {
  double f = q.number / 100.0;
  return q.sign == '+' ? 1.0 + f : q.sign == '-' ? 1.0 - f : f;
}

double signed_number(const Quantity &q) { return q.sign == '-' ? -q.number : q.number; }

bool parse_rate(const std::string &v, ProsodyValue *out) {
  Quantity q;
  if (find_label(v, kRateLabels, std::size(kRateLabels), out)) return true;
  if (!read_quantity(v, &q)) return false;
  if (q.unit == "%") {
    out->x = percentage(q);
  } else if (q.unit.empty() && q.sign == 0) {
    out->x = q.number; /* a signed factor would be neither a factor nor a change */
  } else {
    return false;
  }
  return true;
}

bool parse_pitch(const std::string &v, ProsodyValue *out) {
  Quantity q;
  if (find_label(v, kPitchLabels, std::size(kPitchLabels), out)) return true;
  if (!read_quantity(v, &q)) return false;
  if (q.unit == "st") {
    out->x = signed_number(q);
  } else if (q.unit == "%") {
    out->x = 12.0 * std::log2(percentage(q));
  } else if (q.unit == "hz") {
    /* A change with a sign, a pitch to speak at without. */
    double hz = q.sign != 0 ? kNominalPitchHz + signed_number(q) : q.number;
    out->x = 12.0 * std::log2(hz / kNominalPitchHz);
  } else {
    return false;
  }
  return true;
}

bool parse_volume(const std::string &v, ProsodyValue *out) {
  Quantity q;
  if (find_label(v, kVolumeLabels, std::size(kVolumeLabels), out)) return true;
  if (!read_quantity(v, &q)) return false;
  if (q.unit == "%") {
    out->x = percentage(q);
  } else if (q.unit == "db") {
    out->x = std::pow(10.0, signed_number(q) / 20.0);
  } else if (q.unit.empty() && q.sign == 0) {
    out->x = q.number;
  } else {
    return false;
  }
  return true;
}

/* The three attributes: how each is read, the forms a message lists, its
** range, and the field it sets. */
struct ProsodyAttribute {
  const char *name;
  bool (*parse)(const std::string &, ProsodyValue *);
  const char *forms;
  double min, max;
  const char *unit; /* of the range in a message */
  double ProsodySettings::*field;
};

const ProsodyAttribute kProsodyAttributes[] = {
    {"rate", parse_rate,
     "a factor (1.5), a percentage (150%, +50%, -20%), x-slow, slow, medium, fast, x-fast or default",
     kProsodyRateMin, kProsodyRateMax, "", &ProsodySettings::rate},
    {"pitch", parse_pitch,
     "semitones (+2st, -3st), a percentage (+10%), hertz (+20Hz, 150Hz), x-low, low, medium, high, x-high "
     "or default",
     kProsodyPitchMin, kProsodyPitchMax, " semitones", &ProsodySettings::pitch},
    {"volume", parse_volume,
     "a factor (0.5), a percentage (50%, +20%), decibels (+6dB, -3dB), silent, x-soft, soft, medium, loud, "
     "x-loud or default",
     kProsodyVolumeMin, kProsodyVolumeMax, "", &ProsodySettings::volume},
};

std::string format_value(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3g", x);
  return buf;
}

class SsmlWalker {
 public:
  explicit SsmlWalker(const MarkupText &markup) : markup_(markup), source_(markup.text) {}

  /* Walks node's children with the reading and prosody around them; stops
  ** at the first malformed prosody value or an element nested deeper than
  ** kMaxMarkupDepth, leaving its message in error. */
  void walk(const pugi::xml_node &node, const std::string &as, const std::string &format,
            const ProsodySettings &prosody, std::size_t depth = 1) {
    for (pugi::xml_node child : node.children()) {
      if (!error.empty()) return;
      if (child.type() == pugi::node_element && depth >= kMaxMarkupDepth) {
        error = place(offset(child)) + ": markup nested deeper than " + std::to_string(kMaxMarkupDepth) +
                " elements";
        return;
      }
      if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
        add(child.value(), as, format,
            {0, offset(child), child.type() == pugi::node_cdata ? PieceKind::cdata : PieceKind::markup}, prosody);
        continue;
      }
      if (child.type() != pugi::node_element) continue;
      const char *name = child.name();
      if (std::strcmp(name, "say-as") == 0) {
        walk(child, child.attribute("interpret-as").value(), child.attribute("format").value(), prosody,
             depth + 1);
      } else if (std::strcmp(name, "sub") == 0 && child.attribute("alias")) {
        add(child.attribute("alias").value(), as, format,
            {0, attribute_offset(source_, offset(child), "alias"), PieceKind::markup}, prosody);
      } else if (std::strcmp(name, "break") == 0) {
        add(" ", "", "", {0, offset(child), PieceKind::inserted}, prosody);
      } else if (std::strcmp(name, "phoneme") == 0) {
        walk_phoneme(child, as, format, prosody, depth);
      } else if (std::strcmp(name, "prosody") == 0) {
        ProsodySettings inner;
        if (prosody_of(child, prosody, &inner)) walk(child, as, format, inner, depth + 1);
      } else {
        walk(child, as, format, prosody, depth + 1);
        if (std::strcmp(name, "p") == 0 || std::strcmp(name, "s") == 0)
          add(" ", "", "", {0, offset(child), PieceKind::inserted}, prosody);
      }
    }
  }

  std::vector<RawSpan> spans;
  std::string error; /* "line L, column C: ..." */

 private:
  /* Where pugixml found the node: an element's name, a text's first byte. */
  std::size_t offset(const pugi::xml_node &node) const {
    std::ptrdiff_t at = node.offset_debug();
    return at < 0 ? 0 : static_cast<std::size_t>(at);
  }

  /* <phoneme>: its text a span of its own with the pronunciation, a
  ** missing ph or an alphabet other than x-sampa and x-kavro refused. */
  void walk_phoneme(const pugi::xml_node &el, const std::string &as, const std::string &format,
                    const ProsodySettings &prosody, std::size_t depth) {
    pugi::xml_attribute ph = el.attribute("ph"), alphabet = el.attribute("alphabet");
    if (!ph || std::string_view(ph.value()).find_first_not_of(" \t\r\n") == std::string_view::npos) {
      error = place(offset(el)) + ": <phoneme> has no ph";
      return;
    }
    const std::string name = alphabet.value();
    if (name != "x-sampa" && name != "x-kavro") {
      error = place(alphabet ? attribute_offset(source_, offset(el), "alphabet") : offset(el)) +
              ": <phoneme> alphabet \"" + name + "\" is neither x-sampa nor x-kavro";
      return;
    }
    if (phoneme_ != nullptr) {
      error = place(offset(el)) + ": <phoneme> inside <phoneme>";
      return;
    }
    RawSpan inside;
    inside.ph_alphabet = name;
    inside.ph = ph.value();
    inside.ph_place = place(attribute_offset(source_, offset(el), "ph"));
    inside.phoneme = ++phonemes_;
    phoneme_ = &inside;
    walk(el, as, format, prosody, depth + 1);
    phoneme_ = nullptr;
  }

  /* Neighbouring pieces of the same reading join into one span. */
  void add(const std::string &text, const std::string &as, const std::string &format, Piece piece,
           const ProsodySettings &prosody) {
    const int phoneme = phoneme_ != nullptr ? phoneme_->phoneme : 0;
    if (!spans.empty() && spans.back().interpret_as == as && spans.back().format == format &&
        as.empty() && same_prosody(spans.back().prosody, prosody) && spans.back().phoneme == phoneme) {
      piece.at = spans.back().text.size();
      spans.back().text += text;
      spans.back().pieces.push_back(piece);
      return;
    }
    spans.push_back({text, as, format, {piece}, prosody});
    if (phoneme_ != nullptr) {
      spans.back().ph_alphabet = phoneme_->ph_alphabet;
      spans.back().ph = phoneme_->ph;
      spans.back().ph_place = phoneme_->ph_place;
      spans.back().phoneme = phoneme;
    }
  }

  /* The prosody inside element el from the one around it: each attribute
  ** combined with the outer value (prosody_combine keeps it in range), or
  ** the plain value for "default". Returns false with error set when a
  ** value is malformed or out of range, at the value's first character. */
  bool prosody_of(const pugi::xml_node &el, const ProsodySettings &outer, ProsodySettings *inner) {
    *inner = outer;
    for (const ProsodyAttribute &a : kProsodyAttributes) {
      pugi::xml_attribute attr = el.attribute(a.name);
      if (!attr) continue;
      const std::string written = attr.value();
      ProsodyValue v;
      std::string why;
      if (!a.parse(lower_trimmed(written), &v)) {
        why = "is none of: " + std::string(a.forms);
      } else if (!v.reset && !(v.x >= a.min && v.x <= a.max)) {
        why = std::isfinite(v.x) ? "is " + format_value(v.x) + a.unit + ", outside " : "is outside ";
        why += format_value(a.min) + ".." + format_value(a.max) + a.unit;
      }
      if (!why.empty()) {
        error = place(attribute_offset(source_, offset(el), a.name)) + ": <prosody> " + a.name + " \"" +
                written + "\" " + why;
        return false;
      }
      ProsodySettings change;
      change.*a.field = v.x;
      ProsodySettings plain;
      inner->*a.field = v.reset ? plain.*a.field : (prosody_combine(*inner, change).*a.field);
    }
    return true;
  }

  std::string place(std::size_t at) const { return markup_.place(at); }

  const MarkupText &markup_;
  std::string_view source_;
  const RawSpan *phoneme_ = nullptr; /* the <phoneme> being walked */
  int phonemes_ = 0;                 /* <phoneme> elements so far */
};

}  // namespace

bool input_looks_like_ssml(std::string_view utf8) {
  std::size_t i = utf8.find_first_not_of(" \t\r\n");
  if (i == std::string_view::npos) return false;
  std::string_view rest = utf8.substr(i);
  return rest.substr(0, 6) == "<speak" || rest.substr(0, 5) == "<?xml";
}

namespace {

/* Skipped characters named one by one; the rest are counted. */
constexpr std::size_t kNamedSkips = 10;

/* What became of the characters the voice's text cannot hold as they are. */
struct Conversion {
  std::string text;               /* ISO-8859-14 */
  std::size_t replaced = 0;       /* by the replacement character */
  std::size_t skipped = 0;        /* left out, having no reading */
  std::vector<std::pair<std::size_t, std::uint32_t>> named; /* the first of each kind: offset, code point */
  std::size_t problem = 0;        /* the offset of a refused character */
  std::uint32_t problem_cp = 0;   /* it, 0xFFFFFFFF for malformed UTF-8 */
};

/* White space to the reader: controls other than tab and line ends would
** reach the terminal or the voice raw, and a no-break space is a space. */
bool reads_as_space(std::uint32_t cp) {
  return (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r' && cp != 0) || (cp >= 0x7F && cp < 0xA0) ||
         cp == 0xA0;
}

/* UTF-8 to the voice's text. A NUL, malformed UTF-8, and (strict) any
** character the charset lacks stop it, unless a replacement is set; other
** characters it lacks are folded (engine/fold.h), else replaced, else
** skipped. Returns false with the refused character's place. */
bool convert(std::string_view in, const InputOptions &options, Conversion *c) {
  c->text.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    std::uint32_t cp = 0;
    const std::size_t n = utf8_decode(in, i, &cp);
    if (n == 0) cp = 0xFFFFFFFFu;
    const int byte = n != 0 && cp != 0 ? iso8859_14_from_unicode(cp) : -1;
    const char *folded = nullptr;
    if (n != 0 && reads_as_space(cp)) {
      c->text.push_back(' ');
    } else if (byte >= 0) {
      c->text.push_back(static_cast<char>(byte));
    } else if (n != 0 && cp != 0 && !options.strict && (folded = fold_character(cp)) != nullptr) {
      c->text += folded;
    } else {
      const bool refused = n == 0 || cp == 0 || options.strict;
      if (options.replacement == 0 && refused) {
        c->problem = i;
        c->problem_cp = cp;
        return false;
      }
      if (c->named.size() < kNamedSkips) c->named.push_back({i, cp});
      if (options.replacement != 0) {
        c->text.push_back(options.replacement);
        ++c->replaced;
      } else {
        ++c->skipped;
      }
    }
    i += n != 0 ? n : 1;
  }
  return true;
}

/* The value of a character reference "&#N;" or "&#xN;" from src[i] to
** end, or -1 when it is none. */
long reference_value(std::string_view src, std::size_t i, std::size_t end) {
  if (end - i < 4 || src[i + 1] != '#') return -1;
  const bool hex = src[i + 2] == 'x';
  long v = 0;
  for (std::size_t k = i + (hex ? 3 : 2); k + 1 < end; ++k) {
    const char d = src[k];
    const int digit = d >= '0' && d <= '9' ? d - '0' : d >= 'a' && d <= 'f' ? d - 'a' + 10 : d >= 'A' && d <= 'F' ? d - 'A' + 10 : 0;
    v = v * (hex ? 16 : 10) + digit;
    if (v > 0x10FFFF) return v;
  }
  return v;
}

/* Writes src into m->text with its NULs, raw or as a reference (&#0;,
** &#x0;), turned into references to replacement (in a CDATA section, the
** character itself); comments are passed over. Returns the input offset
** of the first NUL, npos when there is none. */
std::size_t markup_nuls(std::string_view src, char replacement, MarkupText *m) {
  const std::string reference = "&#" + std::to_string(static_cast<unsigned char>(replacement)) + ";";
  std::size_t first = std::string_view::npos;
  std::string &out = m->text;
  out.reserve(src.size());
  auto rewrite = [&](std::size_t at, std::size_t length, const std::string &with) {
    if (first == std::string_view::npos) first = at;
    out += with;
    const std::size_t gained = (m->grown.empty() ? 0 : m->grown.back().second) + with.size() - length;
    m->grown.push_back({out.size(), gained});
  };
  for (std::size_t i = 0; i < src.size();) {
    struct Section {
      std::string_view open, close;
      bool cdata;
    };
    for (const Section &sec : {Section{"<!--", "-->", false}, Section{"<![CDATA[", "]]>", true}}) {
      if (src.compare(i, sec.open.size(), sec.open) != 0) continue;
      std::size_t end = src.find(sec.close, i + sec.open.size());
      end = end == std::string_view::npos ? src.size() : end + sec.close.size();
      for (; i < end; ++i)
        if (src[i] == '\0') rewrite(i, 1, sec.cdata ? std::string(1, replacement) : reference);
        else out.push_back(src[i]);
    }
    if (i >= src.size()) break;
    const std::size_t end = src[i] == '&' ? entity_end(src, i) : std::string_view::npos;
    if (src[i] == '\0') {
      rewrite(i, 1, reference);
      ++i;
    } else if (end != std::string_view::npos && reference_value(src, i, end) == 0) {
      rewrite(i, end - i, reference);
      i = end;
    } else {
      out.push_back(src[i++]);
    }
  }
  return first;
}

/* Anything but white space, comments, processing instructions and the
** document type outside the root element, or a second root: its offset.
** (The document is parsed as a fragment, so that text outside the root is
** kept to be found here.) */
bool outside_root(const pugi::xml_document &doc, std::size_t *at) {
  bool seen_root = false;
  for (pugi::xml_node n : doc.children()) {
    const bool text = n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata;
    if ((n.type() == pugi::node_element && seen_root) ||
        (text && std::string_view(n.value()).find_first_not_of(" \t\r\n") != std::string_view::npos)) {
      std::ptrdiff_t off = n.offset_debug();
      *at = off < 0 ? 0 : static_cast<std::size_t>(off);
      return true;
    }
    seen_root = seen_root || n.type() == pugi::node_element;
  }
  return false;
}

}  // namespace

bool read_input(std::string_view utf8, const InputOptions &options, std::vector<TextSpan> *spans,
                std::string *error, std::string *notes, bool *unencodable) {
  if (unencodable != nullptr) *unencodable = false;
  if (notes != nullptr) notes->clear();
  std::vector<RawSpan> raw;
  MarkupText markup{utf8, {}, {}}; /* the SSML as parsed */
  if (options.ssml) {
    /* The NULs are refused only once the markup has parsed and been walked,
    ** so that a refusal is one a replacement would read past. */
    const std::size_t nul = markup_nuls(utf8, options.replacement != 0 ? options.replacement : '?', &markup);
    pugi::xml_document doc;
    pugi::xml_parse_result r = doc.load_buffer(markup.text.data(), markup.text.size(),
                                               pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_fragment,
                                               pugi::encoding_utf8);
    if (!r) {
      *error = "malformed markup at " + markup.place(static_cast<std::size_t>(r.offset)) + ": " + r.description();
      return false;
    }
    pugi::xml_node root = doc.document_element();
    if (!root) {
      *error = "the markup has no <speak> element";
      return false;
    }
    if (std::strcmp(root.name(), "speak") != 0) {
      *error = std::string("the markup's root element is <") + root.name() + ">, not <speak>";
      return false;
    }
    std::size_t at = 0;
    if (outside_root(doc, &at)) {
      *error = "malformed markup at " + markup.place(at) + ": text or markup outside the <speak> element";
      return false;
    }
    SsmlWalker walker(markup);
    walker.walk(root, "", "", ProsodySettings{});
    if (!walker.error.empty()) {
      *error = walker.error;
      return false;
    }
    if (nul != std::string_view::npos && options.replacement == 0) {
      *error = input_place(utf8, nul) + ": " + (utf8[nul] == '\0' ? "U+0000" : "the reference to U+0000") +
               " has no place in the voice's ISO-8859-14 text";
      if (unencodable != nullptr) *unencodable = true;
      return false;
    }
    raw = std::move(walker.spans);
  } else {
    /* Plain text is converted where it lies: its span holds no copy. */
    raw.push_back({"", "", "", {{0, 0, PieceKind::verbatim}}});
  }

  spans->clear();
  std::size_t replaced = 0, skipped = 0;
  std::vector<std::string> named;
  for (const RawSpan &r : raw) {
    const std::string_view text = options.ssml ? std::string_view(r.text) : utf8;
    const std::string_view parsed = options.ssml ? std::string_view(markup.text) : utf8;
    Conversion c;
    if (!convert(text, options, &c)) {
      *error = markup.place(source_offset(parsed, r, c.problem)) + ": " +
               describe_character(text, c.problem, c.problem_cp) +
               " has no place in the voice's ISO-8859-14 text";
      if (unencodable != nullptr) *unencodable = true;
      return false;
    }
    for (const auto &[at, cp] : c.named)
      if (named.size() < kNamedSkips)
        named.push_back(describe_character(text, at, cp) + " at " + markup.place(source_offset(parsed, r, at)));
    replaced += c.replaced;
    skipped += c.skipped;
    TextSpan span;
    span.text = std::move(c.text);
    span.interpret_as = attribute_text(r.interpret_as);
    span.format = attribute_text(r.format);
    span.rate = r.prosody.rate;
    span.pitch = r.prosody.pitch;
    span.volume = r.prosody.volume;
    span.lines = !options.ssml;
    span.ph_alphabet = r.ph_alphabet;
    span.ph = attribute_text(r.ph);
    span.ph_place = r.ph_place;
    spans->push_back(std::move(span));
  }
  if (notes != nullptr && replaced != 0) {
    *notes = std::to_string(replaced) + " character(s) not in ISO-8859-14 replaced, the first " + named.front();
  } else if (notes != nullptr && skipped != 0) {
    for (const std::string &n : named) *notes += (notes->empty() ? "" : "\n") + n + " skipped: it has no reading";
    if (skipped > named.size())
      *notes += "\n" + std::to_string(skipped - named.size()) + " more character(s) with no reading skipped";
  }
  return true;
}
