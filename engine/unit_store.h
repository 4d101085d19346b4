/*
** What engine_say keeps of the voice's unit database from one call to the
** next: the unit tables, checked once; the pool's texts; the search's
** working storage with the units' records read so far; the unit audio
** reader, whose decoder is set up once; and the units decoded lately. A
** screen reader speaks many short texts, often the same phrases, each a
** call, and would otherwise pay for all of it every time.
** An engine serves one thread, so it has one store.
*/
#ifndef CARADEL_ENGINE_UNIT_STORE_H
#define CARADEL_ENGINE_UNIT_STORE_H

#include <memory>
#include <string>

#include "engine/join.h"
#include "engine/phone_records.h"
#include "engine/search.h"
#include "engine/unit_reader.h"
#include "voice_cy_caradel.h"

/* Room for decoded units: some 10 minutes of speech at 22050 Hz (the
** lists that find them take some 4% more). */
inline constexpr std::size_t kUnitStoreAudioBytes = 24u << 20;

struct UnitStore {
  const DiphoneDb *db = nullptr;
  UnitTables tables{};
  PoolTexts pool_texts;
  /* Its unit records grow with the units the engine has searched, to at
  ** most two phone records and two join frames per unit of the voice. */
  SearchScratch scratch;
  UnitAudioReader *reader = nullptr;
  /* The units decoded lately, for the joiners of the engine's calls. */
  UnitAudioCache audio{kUnitStoreAudioBytes};

  UnitStore() = default;
  UnitStore(const UnitStore &) = delete;
  UnitStore &operator=(const UnitStore &) = delete;
  ~UnitStore();
};

/* The store in *slot when it is of db, else a new one opened on db in its
** place; null after setting *error (and *slot emptied) when db's unit
** tables are unusable or its audio cannot be read. The store must be
** released before the voice that owns db. */
UnitStore *unit_store_for(std::unique_ptr<UnitStore> *slot, const DiphoneDb *db, std::string *error);

#endif
