/*
** Notation matching against the generated table, and the reading of a
** notation's pieces through the voice's tokentowords.
*/
#include "engine/notations.h"

#include <cstring>

#include "core/features.h"
#include "core/utterance.h"
#include "core/val.h"
#include "engine/utt_build.h"

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

/* Digits, with at most one "." or "," between digits. */
bool is_number(std::string_view s) {
  if (s.empty() || !digit(s.front()) || !digit(s.back())) return false;
  int marks = 0;
  for (char c : s)
    if (c == '.' || c == ',') ++marks;
    else if (!digit(c)) return false;
  return marks <= 1;
}

/* "H.MM" or "H:MM", an hour 0-23 and minutes 00-59, as "H:MM"; else empty. */
std::string clock_head(std::string_view s) {
  const std::size_t mark = s.find_first_of(".:");
  if (mark == std::string_view::npos || mark == 0 || mark > 2 || s.size() != mark + 3) return {};
  for (std::size_t i = 0; i < s.size(); ++i)
    if (i != mark && !digit(s[i])) return {};
  const int hour = mark == 1 ? s[0] - '0' : (s[0] - '0') * 10 + (s[1] - '0');
  if (hour > 23 || s[mark + 1] > '5') return {};
  std::string head(s);
  head[mark] = ':';
  return head;
}

/* The head of a kind before an ending, as the piece it is read as; empty
** when s is no head of that kind. A decade's century may be nothing. */
bool head_of(char kind, std::string_view s, std::string *head) {
  switch (kind) {
    case 'n':
      *head = s;
      return is_number(s);
    case 'c':
      *head = clock_head(s);
      return !head->empty();
    case 'm':
      *head = s;
      return s.size() > 1 && (s[0] == '\xA3' || s[0] == '$') && is_number(s.substr(1));
    case 'd':
      *head = s;
      return s.empty() || (s.size() == 2 && digit(s[0]) && digit(s[1]));
  }
  return false;
}

const char *item_text(const Item *item, const char *name) {
  return feature_text_or(item->contents->features, name, "");
}

/* True when no entry can match a name without a digit: every kind's head
** is digits, so only a decade whose ending has none would ("80au" has). */
bool needs_digit(void) {
  for (std::size_t i = 0; i < notation_table_size; ++i) {
    const NotationEntry &e = notation_table[i];
    if (e.kind == 'd' && std::strpbrk(e.ending, "0123456789") == nullptr) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> notation_pieces(std::string_view name) {
  static const bool digit_first = needs_digit();
  if (digit_first && name.find_first_of("0123456789") == std::string_view::npos) return {};
  for (std::size_t i = 0; i < notation_table_size; ++i) {
    const NotationEntry &e = notation_table[i];
    const std::size_t n = std::strlen(e.ending);
    std::string head;
    if (name.size() <= n || name.substr(name.size() - n) != e.ending) {
      /* A decade alone ("80au") is all ending. */
      if (!(e.kind == 'd' && name == e.ending)) continue;
    }
    if (!head_of(e.kind, name.substr(0, name.size() - n), &head)) continue;
    std::vector<std::string> pieces;
    if (!head.empty()) pieces.push_back(head);
    for (const char *w = e.words; *w != '\0';) {
      const char *end = std::strchr(w, ' ');
      if (end == nullptr) end = w + std::strlen(w);
      pieces.emplace_back(w, end);
      w = *end == ' ' ? end + 1 : end;
    }
    return pieces;
  }
  return {};
}

Val *notation_words(Item *token, ItemFunc tokentowords) {
  Utterance *utt = utterance_of_item(token);
  Val *found = feature_value(utt->relations, "Notation");
  Relation *scratch = found != nullptr ? value_to_relation(found) : utt_relation_create(utt, "Notation");
  /* The neighbours as the pieces' own, by name: a piece reads "p.name"
  ** and "n.name". */
  if (token->prev != nullptr) put_item_text(relation_append(scratch, nullptr), "name", item_text(token->prev, "name"));
  Item *first = nullptr, *last = nullptr;
  const std::string pieces = item_text(token, "notation");
  for (std::size_t at = 0; at <= pieces.size();) {
    std::size_t end = pieces.find(' ', at);
    if (end == std::string::npos) end = pieces.size();
    last = relation_append(scratch, nullptr);
    if (first == nullptr) first = last;
    put_item_text(last, "name", pieces.substr(at, end - at).c_str());
    put_item_text(last, "punc", "");
    at = end + 1;
  }
  put_item_text(last, "punc", item_text(token, "punc"));
  if (token->next != nullptr) put_item_text(relation_append(scratch, nullptr), "name", item_text(token->next, "name"));

  std::vector<std::string> words;
  for (Item *p = first; p != last->next; p = p->next) {
    Val *list = tokentowords(p);
    for (Val *c = list; c != nullptr; c = cell_tail(c)) words.emplace_back(value_to_text(cell_head(c)));
    delete_value(list);
  }
  put_item_text(token, "punc", item_text(last, "punc"));
  while (scratch->head != nullptr) destroy_item(scratch->head);

  Val *list = nullptr;
  for (std::size_t i = words.size(); i-- > 0;) list = make_cell(make_string_value(words[i].c_str()), list);
  return list;
}
