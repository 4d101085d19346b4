/*
** Build manifests of the database builder: a text file that lists one unit
** a line with its diphone, audio file, piece ends and optional context.
*/
#ifndef CARADEL_TOOLS_MANIFEST_H
#define CARADEL_TOOLS_MANIFEST_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/phoneset_file.h"
#include "tools/voxdb_writer.h"

/* Reads the manifest at path. Each unit line is
**   DIPHONE AUDIO END... [KEY=VALUE...]
** DIPHONE is "left-right"; AUDIO a .wav file (16-bit mono PCM at `rate`) or
** a .raw/.pcm file (16-bit little-endian mono), relative to the manifest's
** folder unless absolute; END the piece ends in samples; KEY one of
** word_class, endtone, label (set on both phones) or boundary (samples from
** the unit's start to its phone boundary; half its length when not given).
** '#' starts a comment
** line. Phone features come from phones, join frames are measured on the
** audio. Returns false with "FILE:LINE: why" in *error on the first bad line. */
bool manifest_load(const std::string &path, const PhonesetFile &phones, std::int32_t rate,
                   std::vector<VoxdbUnit> *units, std::string *error);

/* Parses one unit line's fields (no audio read): the phone names, the audio
** path as written, the piece ends and the KEY=VALUE pairs. Returns false
** with a message when a field is malformed. */
bool manifest_parse_line(const std::string &line, std::string *left, std::string *right,
                         std::string *audio, std::vector<std::uint32_t> *ends,
                         std::vector<std::pair<std::string, std::string>> *attributes,
                         std::string *error);

#endif
