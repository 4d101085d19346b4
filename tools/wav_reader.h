/*
** Audio files of the database builder: a checked reader of 16-bit mono PCM
** WAV files and of raw 16-bit little-endian files, and a WAV writer.
*/
#ifndef CARADEL_TOOLS_WAV_READER_H
#define CARADEL_TOOLS_WAV_READER_H

#include <cstdint>
#include <string>
#include <vector>

/* Reads a RIFF/WAVE file of 16-bit PCM, one channel. Returns true with the
** samples and the rate (Hz); false with a message when the file cannot be
** read, is not such a WAV file or has a chunk running past its end. */
bool wav_read(const std::string &path, std::vector<std::int16_t> *samples, std::int32_t *rate,
              std::string *error);

/* Reads a whole file as 16-bit little-endian samples. Returns false with a
** message when it cannot be read or holds an odd number of bytes. */
bool raw_read(const std::string &path, std::vector<std::int16_t> *samples, std::string *error);

/* Writes samples as a 16-bit mono PCM WAV file. Returns false with a
** message when the file cannot be written. */
bool wav_write(const std::string &path, const std::vector<std::int16_t> &samples,
               std::int32_t rate, std::string *error);

#endif
