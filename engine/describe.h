/*
** Describing values for people: the kind and a printable form of a Val.
*/
#ifndef CARADEL_ENGINE_DESCRIBE_H
#define CARADEL_ENGINE_DESCRIBE_H

#include <string>

#include "voice_cy_caradel.h"

/* "int", "float", "string", a registry type name, or "list". */
std::string value_kind(const Val *v);

/* 50, 1, "text" (quoted), (object) for objects and functions, (list of N). */
std::string value_display(const Val *v);

#endif
