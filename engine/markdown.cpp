/*
** Markdown to the plain text of the engine's line rules, a line at a time:
** block structure first (fences, headings, rules, tables, quotes), then the
** inline markers of what is left.
*/
#include "engine/markdown.h"

#include <cctype>
#include <vector>

namespace {

/* How far a link's text or target is looked for: bounds the work on a line
** of unclosed brackets, a longer one being read as it stands. */
constexpr std::size_t kMaxLinkBytes = 1000;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || (c & 0x80) != 0; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

/* A line of one mark (three or more of "-", "*" or "_", "=" for a heading
** underline) with blanks between. */
bool rule_line(std::string_view s) {
  s = trim(s);
  if (s.empty()) return false;
  const char mark = s[0];
  if (mark != '-' && mark != '*' && mark != '_' && mark != '=') return false;
  std::size_t n = 0;
  for (char c : s) {
    if (c == mark) ++n;
    else if (!blank(c)) return false;
  }
  return n >= 3 || mark == '=';
}

/* A table's rule under its header: "|---|:--:|", of "|", "-", ":" only. */
bool table_rule(std::string_view s) {
  s = trim(s);
  if (s.find('|') == std::string_view::npos || s.find('-') == std::string_view::npos) return false;
  for (char c : s)
    if (c != '|' && c != '-' && c != ':' && !blank(c)) return false;
  return true;
}

/* The text of a link or image's "(target)" after index at, skipped:
** returns the index after its ")", or at when there is none. */
std::size_t skip_target(std::string_view s, std::size_t at) {
  if (at >= s.size() || s[at] != '(') return at;
  int depth = 0;
  for (std::size_t i = at; i < s.size() && i - at < kMaxLinkBytes; ++i) {
    if (s[i] == '(') ++depth;
    else if (s[i] == ')' && --depth == 0) return i + 1;
  }
  return at;
}

/* The inline markers left out: emphasis (*, _ at a word's edge, ~~), code
** ticks, link and image targets with their brackets, autolink brackets;
** a backslash keeps the mark after it. */
std::string inline_text(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\\' && i + 1 < s.size() && std::ispunct(static_cast<unsigned char>(s[i + 1]))) {
      out += s[++i];
    } else if (c == '*' || c == '`') {
      continue;
    } else if (c == '~' && i + 1 < s.size() && s[i + 1] == '~') {
      ++i;
    } else if (c == '_' && !(i > 0 && word_char(s[i - 1]) && i + 1 < s.size() && word_char(s[i + 1]))) {
      continue;
    } else if (c == '!' && i + 1 < s.size() && s[i + 1] == '[') {
      continue; /* the image's alternative text is read as a link's */
    } else if (c == '[') {
      const std::size_t close = s.substr(0, i + kMaxLinkBytes).find(']', i);
      if (close == std::string_view::npos) {
        out += c;
        continue;
      }
      out += inline_text(s.substr(i + 1, close - i - 1));
      i = skip_target(s, close + 1) - 1;
    } else if (c == '<' && (s.substr(i + 1, 4) == "http" || s.substr(i + 1, 7) == "mailto:")) {
      const std::size_t close = s.substr(0, i + kMaxLinkBytes).find('>', i);
      if (close == std::string_view::npos) {
        out += c;
        continue;
      }
      out += s.substr(i + 1, close - i - 1);
      i = close;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string markdown_to_text(std::string_view utf8) {
  std::vector<std::string> lines;
  bool in_code = false;
  std::string fence;
  for (std::size_t start = 0; start <= utf8.size();) {
    std::size_t end = utf8.find('\n', start);
    if (end == std::string_view::npos) end = utf8.size();
    std::string_view line = utf8.substr(start, end - start);
    start = end + 1;
    std::string_view body = trim(line);
    /* Fenced code: neither the fences nor what lies between is read. */
    if (body.substr(0, 3) == "```" || body.substr(0, 3) == "~~~") {
      if (!in_code) {
        in_code = true;
        fence = std::string(body.substr(0, 3));
        lines.emplace_back();
      } else if (body.substr(0, 3) == fence) {
        in_code = false;
        lines.emplace_back();
      }
      continue;
    }
    if (in_code) continue;
    while (!body.empty() && body[0] == '>') body = trim(body.substr(1));
    if (table_rule(body) || rule_line(body)) {
      lines.emplace_back(); /* a rule, or a heading's underline: a paragraph end */
      continue;
    }
    std::size_t hashes = 0;
    while (hashes < body.size() && body[hashes] == '#') ++hashes;
    if (hashes >= 1 && hashes <= 6 && (hashes == body.size() || blank(body[hashes]))) {
      std::string_view heading = trim(body.substr(hashes));
      while (!heading.empty() && heading.back() == '#') heading.remove_suffix(1);
      lines.push_back(inline_text(trim(heading)));
      lines.emplace_back();
      continue;
    }
    if (!body.empty() && body[0] == '|') {
      /* A table row: its cells as a list, a line each. */
      std::string_view row = body.substr(1);
      if (!row.empty() && row.back() == '|') row.remove_suffix(1);
      for (std::size_t at = 0; at <= row.size();) {
        std::size_t bar = row.find('|', at);
        if (bar == std::string_view::npos) bar = row.size();
        if (std::string_view cell = trim(row.substr(at, bar - at)); !cell.empty()) lines.push_back(inline_text(cell));
        at = bar + 1;
      }
      continue;
    }
    /* "+ item" is a list item as "- item" is. */
    if (body.size() > 1 && body[0] == '+' && blank(body[1])) {
      lines.push_back("-" + inline_text(body.substr(1)));
      continue;
    }
    /* "* item" keeps its marker, which the line rules leave unread. */
    if (body.size() > 1 && body[0] == '*' && blank(body[1])) {
      lines.push_back("*" + inline_text(body.substr(1)));
      continue;
    }
    lines.push_back(inline_text(body));
  }
  std::string out;
  for (const std::string &l : lines) out += l + "\n";
  return out;
}
