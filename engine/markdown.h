/*
** Markdown read as a person hears it: the document rewritten as the plain
** text whose lines the engine reads as structure (docs/engine.md, "Text
** structure" and "Markdown").
*/
#ifndef CARADEL_ENGINE_MARKDOWN_H
#define CARADEL_ENGINE_MARKDOWN_H

#include <string>
#include <string_view>

/* The UTF-8 Markdown as plain UTF-8 text: a heading's text with a blank
** line after it; emphasis and code markers, link targets, images' targets,
** table rules, horizontal rules and fenced code blocks left out; a table
** row's cells a line each; a block quote's text without its ">". Never
** fails: what is no Markdown stays as it stands. */
std::string markdown_to_text(std::string_view utf8);

#endif
