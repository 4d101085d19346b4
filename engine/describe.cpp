/*
** Describing values for people.
*/
#include "engine/describe.h"

#include <cstdio>

#include "core/val.h"

// Both functions here turn a Val into text, testing for null and then for a list cell before
// asking for the value's type, so an atom's payload is read only once both are ruled out.
std::string value_kind(const Val *v) {
  if (v == nullptr) return "null";
  if (is_cell(v)) return "list";
  return val_type_name(value_type(v));
}

std::string value_display(const Val *v) {
  if (v == nullptr) return "(null)";
  if (is_cell(v)) return "(list of " + std::to_string(list_length(v)) + ")";
  char buf[64];
  switch (value_type(v)) {
    case VAL_INT: return std::to_string(v->atom.payload.i);
    case VAL_FLOAT:
      // %g drops trailing zeros, so 1.0 prints as 1.
      std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v->atom.payload.f));
      return buf;
    case VAL_STRING:
      return v->atom.payload.s == nullptr ? "(null text)"
                                          : "\"" + std::string(v->atom.payload.s) + "\"";
    default: return "(object)";
  }
}
