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

/* "U+0107 'ć'" for the character at text[at], as the user wrote it. */
std::string describe_character(const std::string &text, std::size_t at, std::uint32_t cp) {
  if (cp == 0xFFFFFFFFu) return "a byte that is not valid UTF-8";
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", cp);
  unsigned char lead = static_cast<unsigned char>(text[at]);
  std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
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

/* One piece of UTF-8 input before conversion, with where it starts. */
struct RawSpan {
  std::string text;
  std::string interpret_as, format;
  std::size_t offset; /* byte offset of the piece in the input, for messages */
};

class SsmlWalker {
 public:

  void walk(const pugi::xml_node &node, const std::string &as, const std::string &format) {
    for (pugi::xml_node child : node.children()) {
      if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
        add(child.value(), as, format, static_cast<std::size_t>(child.offset_debug()));
        continue;
      }
      if (child.type() != pugi::node_element) continue;
      const char *name = child.name();
      if (std::strcmp(name, "say-as") == 0) {
        walk(child, child.attribute("interpret-as").value(), child.attribute("format").value());
      } else if (std::strcmp(name, "sub") == 0 && child.attribute("alias")) {
        add(child.attribute("alias").value(), as, format,
            static_cast<std::size_t>(child.offset_debug()));
      } else if (std::strcmp(name, "break") == 0) {
        add(" ", "", "", static_cast<std::size_t>(child.offset_debug()));
      } else {
        walk(child, as, format);
        if (std::strcmp(name, "p") == 0 || std::strcmp(name, "s") == 0)
          add(" ", "", "", static_cast<std::size_t>(child.offset_debug()));
      }
    }
  }

  std::vector<RawSpan> spans;

 private:
  /* Neighbouring pieces of the same reading join into one span. */
  void add(const std::string &text, const std::string &as, const std::string &format,
           std::size_t offset) {
    if (!spans.empty() && spans.back().interpret_as == as && spans.back().format == format &&
        as.empty()) {
      spans.back().text += text;
      return;
    }
    spans.push_back({text, as, format, offset});
  }
};

}  // namespace

bool input_looks_like_ssml(std::string_view utf8) {
  std::size_t i = utf8.find_first_not_of(" \t\r\n");
  if (i == std::string_view::npos) return false;
  std::string_view rest = utf8.substr(i);
  return rest.substr(0, 6) == "<speak" || rest.substr(0, 5) == "<?xml";
}

bool read_input(std::string_view utf8, const InputOptions &options, std::vector<TextSpan> *spans,
                std::string *error, std::string *notes) {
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
    SsmlWalker walker;
    walker.walk(root, "", "");
    raw = std::move(walker.spans);
  } else {
    raw.push_back({std::string(utf8), "", "", 0});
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
      line_column(utf8, r.offset + p.offset, &line, &col);
      *error = "line " + std::to_string(line) + ", column " + std::to_string(col) + ": " +
               describe_character(r.text, p.offset, p.code_point) +
               " has no place in the voice's ISO-8859-14 text (--replace CHAR reads it as CHAR)";
      return false;
    }
    if (replaced != 0 && first_note.empty()) {
      std::size_t line, col;
      line_column(utf8, r.offset + p.offset, &line, &col);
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
