/*
** The phoneset as the database builder reads it from data/phoneset.txt: one
** phone a line, its name and eight feature codes.
*/
#ifndef CARADEL_TOOLS_PHONESET_FILE_H
#define CARADEL_TOOLS_PHONESET_FILE_H

#include <string>
#include <vector>

#include "tools/voxdb_writer.h"

/* ORDER: the columns of data/phoneset.txt after the name. */
enum { PH_VC, PH_VLNG, PH_VHEIGHT, PH_VFRONT, PH_VRND, PH_CTYPE, PH_CPLACE, PH_CVOX, PH_FEATURES };

struct PhonesetPhone {
  std::string name;
  std::string features[PH_FEATURES]; /* one code each */
};

struct PhonesetFile {
  std::vector<PhonesetPhone> phones; /* in file order, sorted by name */

  /* The phone named name, or null. */
  const PhonesetPhone *find(const std::string &name) const;
};

/* Reads a phoneset file: '#' starts a comment line; each other non-blank
** line is a name and eight codes from the codes the columns allow. Names
** are sorted as unsigned bytes and unique. Returns false with "FILE:LINE:
** why" in *error on the first bad line. */
bool phoneset_load(const std::string &path, PhonesetFile *out, std::string *error);

/* Fills vc, cvox and ctype of the unit's two phone records from the
** phoneset. Returns false with a message when a phone is not in it. */
bool phoneset_fill_unit(const PhonesetFile &phones, VoxdbUnit *unit, std::string *error);

#endif
