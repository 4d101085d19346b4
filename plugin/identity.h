/*
** The voice's identity: what registration stores and what the shipped voice
** database must carry in its header (name and checksum) and in its path
** (VOICE_DIR/vox_cy_caradel/<checksum>/vox_cy_caradel22v).
*/
#ifndef CARADEL_PLUGIN_IDENTITY_H
#define CARADEL_PLUGIN_IDENTITY_H

#include <cstdint>

inline constexpr char kVoiceName[] = "vox_cy_caradel";

/* The database checksum as ten decimal digits. It is compared with the
** header's checksum read as a signed 32-bit number, so it stays below 2^31. */
inline constexpr char kVoiceChecksum[] = "1794206531";
inline constexpr std::uint32_t kVoiceChecksumValue = 1794206531u;

inline constexpr char kLanguageCode[] = "cy-GB";
inline constexpr char kVoiceDisplayName[] = "Caradel";
inline constexpr char kVoiceGender[] = "Male";
inline constexpr char kVoiceAge[] = "32";
inline constexpr char kEngineVersion[] = "1.6.25";

#endif
