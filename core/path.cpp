/*
** Feature paths: tokenising into a private buffer, the step walk, and the
** answer from a feature function or the item's stored features.
*/
#include "core/path.h"

#include <cstring>

#include "core/diag.h"
#include "core/features.h"
#include "core/utterance.h"
#include "core/val.h"

namespace {

/* Cuts a private copy of the path at each '.' or ':'; past the last token it
** keeps giving empty tokens, which count as last tokens too. */
struct PathTokens {
  char buf[PATH_MAX_BYTES + 1];
  char *cursor;   /* start of the next token, or null past the end */

  explicit PathTokens(const char *path) {
    std::size_t n = std::strlen(path);
    if (n > PATH_MAX_BYTES) fatal_exit();
    std::memcpy(buf, path, n + 1);
    cursor = buf;
  }

  /* Returns the next token; sets *last when no separator follows it. */
  const char *next(bool *last) {
    if (cursor == nullptr) {
      *last = true;
      return "";
    }
    char *token = cursor;
    char *sep = std::strpbrk(cursor, ".:");
    if (sep == nullptr) {
      cursor = nullptr;
      *last = true;
    } else {
      *sep = '\0';
      cursor = sep + 1;
      *last = false;
    }
    return token;
  }
};

/* One step token applied to item; tokens that name no step leave it as is.
** "R" consumes the following token as the relation name. */
Item *apply_step(Item *item, const char *token, PathTokens &tokens) {
  if (std::strcmp(token, "n") == 0) return next_item(item);
  if (std::strcmp(token, "p") == 0) return previous_item(item);
  if (std::strcmp(token, "nn") == 0) return next_item(next_item(item));
  if (std::strcmp(token, "pp") == 0) return previous_item(previous_item(item));
  if (std::strcmp(token, "parent") == 0) return parent_item(item);
  if (std::strcmp(token, "daughter") == 0) return first_daughter(item);
  if (std::strcmp(token, "daughtern") == 0) return last_daughter(item);
  if (std::strcmp(token, "R") == 0) {
    bool last;
    return item_in_relation(item, tokens.next(&last));
  }
  return item;
}

const Val *feature_answer(const Item *item, const char *name) {
  if (item == nullptr) return missing_value();
  Utterance *utt = utterance_of_item(item);
  if (utt != nullptr) {
    Val *fn = feature_value(utt->feature_functions, name);
    if (fn != nullptr) {
      const Val *answer = value_to_ffunc(fn)(const_cast<Item *>(item));
      return answer != nullptr ? answer : missing_value();
    }
  }
  const Val *own = item_feature_value(item, name);
  return own != nullptr ? own : missing_value();
}

}  // namespace

const Val *path_value(const Item *item, const char *path) {
  PathTokens tokens(path);
  Item *current = const_cast<Item *>(item);
  bool last;
  const char *token = tokens.next(&last);
  while (current != nullptr && !last) {
    current = apply_step(current, token, tokens);
    token = tokens.next(&last);
  }
  /* Walking off the tree before the last token leaves no item to ask. */
  if (current == nullptr) return missing_value();
  return feature_answer(current, token);
}

Item *compiled_path_item(const Item *item, const CompiledPath *path) {
  return compiled_path_item_from(item, path, 0);
}

Item *compiled_path_item_from(const Item *item, const CompiledPath *path, int first) {
  Item *current = const_cast<Item *>(item);
  for (int i = first; i < path->step_count && current != nullptr; ++i) {
    switch (path->steps[i].kind) {
      case PATH_STEP_NEXT: current = current->next; break;
      case PATH_STEP_PREV: current = current->prev; break;
      case PATH_STEP_NEXT2: current = next_item(current->next); break;
      case PATH_STEP_PREV2: current = previous_item(current->prev); break;
      case PATH_STEP_PARENT: current = parent_item(current); break;
      case PATH_STEP_DAUGHTER: current = current->down; break;
      case PATH_STEP_DAUGHTERN: current = last_daughter(current); break;
      default: current = item_in_relation(current, path->text + path->steps[i].relation); break;
    }
  }
  return current;
}

FeatureFunction compiled_path_function(const Item *current, const CompiledPath *path, PathBinding *binding) {
  Utterance *utt = utterance_of_item(current);
  if (utt == nullptr) return nullptr;
  if (binding != nullptr && binding->utt == utt) return binding->fn;
  Val *v = feature_value(utt->feature_functions, path->text + path->feature);
  FeatureFunction fn = v != nullptr ? value_to_ffunc(v) : nullptr;
  if (binding != nullptr) *binding = {utt, fn};
  return fn;
}

const Val *compiled_path_answer(const Item *current, const CompiledPath *path, FeatureFunction fn) {
  if (current == nullptr) return missing_value();
  if (fn != nullptr) {
    const Val *answer = fn(const_cast<Item *>(current));
    return answer != nullptr ? answer : missing_value();
  }
  const Val *own = item_feature_value(current, path->text + path->feature);
  return own != nullptr ? own : missing_value();
}

const Val *compiled_path_value(const Item *item, const CompiledPath *path, PathBinding *binding) {
  const Item *current = compiled_path_item(item, path);
  if (current == nullptr) return missing_value();
  return compiled_path_answer(current, path, compiled_path_function(current, path, binding));
}

const char *path_text(const Item *item, const char *path) {
  return value_to_text(path_value(item, path));
}

std::int32_t path_int(const Item *item, const char *path) {
  return value_to_int(path_value(item, path));
}

Item *follow_path(const Item *item, const char *path) {
  PathTokens tokens(path);
  Item *current = const_cast<Item *>(item);
  bool last;
  while (current != nullptr) {
    const char *token = tokens.next(&last);
    if (*token == '\0') break;
    current = apply_step(current, token, tokens);
  }
  return current;
}

void register_feature_function(Features *list, const char *name, FeatureFunction fn) {
  put_feature(list, name, make_ffunc_value(fn));
}
