/*
** The development voice: one short synthetic unit for every ordered pair of
** phones of the phoneset, written where the plug-in looks for its database.
*/
#ifndef CARADEL_TOOLS_DEVVOICE_H
#define CARADEL_TOOLS_DEVVOICE_H

#include <string>
#include <vector>

#include "tools/phoneset_file.h"
#include "tools/voxdb_writer.h"

/* Samples in each half of a development unit. */
constexpr int kDevHalfSamples = 160;

/* The units, in phoneset order of left then right phone: each holds two
** pieces, the left phone's sound then the right phone's, both made
** deterministically from the phone's features. */
std::vector<VoxdbUnit> devvoice_units(const PhonesetFile &phones);

/* The database path below voice_dir: VOICE_DIR/NAME/CHECKSUM/NAME22v. */
std::string devvoice_path(const std::string &voice_dir, const VoxdbOptions &options);

/* Builds the development voice with options (name, checksum, rate, codec)
** and writes it at devvoice_path, creating the folders. Returns false with
** a message on failure. */
bool devvoice_write(const std::string &voice_dir, const PhonesetFile &phones,
                    const VoxdbOptions &options, VoxdbBuildInfo *info, std::string *error);

#endif
