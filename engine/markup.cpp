/*
** The reference host's text input: SSML through pugixml, and UTF-8 to
** ISO-8859-14 with the position of any character the encoding lacks.
*/
#include "engine/markup.h"

#include <pugixml.hpp>

#include <cstdio>
#include <cstring>

#include "core/iso8859_14.h"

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

/* The number of bytes of the UTF-8 character that starts with lead. */
std::size_t utf8_length(unsigned char lead) {
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

/* "U+0107 'ć'" for the character at text[at], as the user wrote it. */
std::string describe_character(const std::string &text, std::size_t at, std::uint32_t cp) {
  if (cp == 0xFFFFFFFFu) return "a byte that is not valid UTF-8";
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", cp);
  unsigned char lead = static_cast<unsigned char>(text[at]);
  std::size_t n = utf8_length(lead);
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return buf; /* control characters */
  return std::string(buf) + " '" + text.substr(at, n) + "'";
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
};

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

class SsmlWalker {
 public:
  explicit SsmlWalker(std::string_view source) : source_(source) {}

  void walk(const pugi::xml_node &node, const std::string &as, const std::string &format) {
    for (pugi::xml_node child : node.children()) {
      if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
        add(child.value(), as, format,
            {0, offset(child), child.type() == pugi::node_cdata ? PieceKind::cdata : PieceKind::markup});
        continue;
      }
      if (child.type() != pugi::node_element) continue;
      const char *name = child.name();
      if (std::strcmp(name, "say-as") == 0) {
        walk(child, child.attribute("interpret-as").value(), child.attribute("format").value());
      } else if (std::strcmp(name, "sub") == 0 && child.attribute("alias")) {
        add(child.attribute("alias").value(), as, format,
            {0, attribute_offset(source_, offset(child), "alias"), PieceKind::markup});
      } else if (std::strcmp(name, "break") == 0) {
        add(" ", "", "", {0, offset(child), PieceKind::inserted});
      } else {
        walk(child, as, format);
        if (std::strcmp(name, "p") == 0 || std::strcmp(name, "s") == 0)
          add(" ", "", "", {0, offset(child), PieceKind::inserted});
      }
    }
  }

  std::vector<RawSpan> spans;

 private:
  /* Where pugixml found the node: an element's name, a text's first byte. */
  std::size_t offset(const pugi::xml_node &node) const {
    std::ptrdiff_t at = node.offset_debug();
    return at < 0 ? 0 : static_cast<std::size_t>(at);
  }

  /* Neighbouring pieces of the same reading join into one span. */
  void add(const std::string &text, const std::string &as, const std::string &format, Piece piece) {
    if (!spans.empty() && spans.back().interpret_as == as && spans.back().format == format &&
        as.empty()) {
      piece.at = spans.back().text.size();
      spans.back().text += text;
      spans.back().pieces.push_back(piece);
      return;
    }
    spans.push_back({text, as, format, {piece}});
  }

  std::string_view source_;
};

}  // namespace

bool input_looks_like_ssml(std::string_view utf8) {
  std::size_t i = utf8.find_first_not_of(" \t\r\n");
  if (i == std::string_view::npos) return false;
  std::string_view rest = utf8.substr(i);
  return rest.substr(0, 6) == "<speak" || rest.substr(0, 5) == "<?xml";
}

bool read_input(std::string_view utf8, const InputOptions &options, std::vector<TextSpan> *spans,
                std::string *error, std::string *notes, bool *unencodable) {
  if (unencodable != nullptr) *unencodable = false;
  std::vector<RawSpan> raw;
  if (options.ssml) {
    pugi::xml_document doc;
    pugi::xml_parse_result r = doc.load_buffer(utf8.data(), utf8.size(),
                                               pugi::parse_default | pugi::parse_ws_pcdata,
                                               pugi::encoding_utf8);
    if (!r) {
      std::size_t line, col;
      line_column(utf8, static_cast<std::size_t>(r.offset), &line, &col);
      *error = "malformed markup at line " + std::to_string(line) + ", column " +
               std::to_string(col) + ": " + r.description();
      return false;
    }
    pugi::xml_node root = doc.document_element();
    if (std::strcmp(root.name(), "speak") != 0) {
      *error = std::string("the markup's root element is <") + root.name() + ">, not <speak>";
      return false;
    }
    SsmlWalker walker(utf8);
    walker.walk(root, "", "");
    raw = std::move(walker.spans);
  } else {
    raw.push_back({std::string(utf8), "", "", {{0, 0, PieceKind::verbatim}}});
  }

  spans->clear();
  std::size_t replaced_total = 0;
  std::string first_note;
  for (const RawSpan &r : raw) {
    TextSpan span;
    Utf8Problem p{};
    std::size_t replaced = 0;
    if (!utf8_to_iso8859_14(r.text, &span.text, &p, options.replacement, &replaced)) {
      std::size_t line, col;
      line_column(utf8, source_offset(utf8, r, p.offset), &line, &col);
      *error = "line " + std::to_string(line) + ", column " + std::to_string(col) + ": " +
               describe_character(r.text, p.offset, p.code_point) +
               " has no place in the voice's ISO-8859-14 text";
      if (unencodable != nullptr) *unencodable = true;
      return false;
    }
    if (replaced != 0 && first_note.empty()) {
      std::size_t line, col;
      line_column(utf8, source_offset(utf8, r, p.offset), &line, &col);
      first_note = describe_character(r.text, p.offset, p.code_point) + " at line " + std::to_string(line) +
                   ", column " + std::to_string(col);
    }
    replaced_total += replaced;
    span.interpret_as = attribute_text(r.interpret_as);
    span.format = attribute_text(r.format);
    spans->push_back(std::move(span));
  }
  if (notes != nullptr) {
    notes->clear();
    if (replaced_total != 0)
      *notes = std::to_string(replaced_total) + " character(s) not in ISO-8859-14 replaced, the first " +
               first_note;
  }
  return true;
}
