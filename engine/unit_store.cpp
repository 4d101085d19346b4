/*
** The unit store of an engine: opened on the first engine_say, kept until
** the engine closes.
*/
#include "engine/unit_store.h"

UnitStore::~UnitStore() { unit_reader_free(reader); }

UnitStore *unit_store_for(std::unique_ptr<UnitStore> *slot, const DiphoneDb *db, std::string *error) {
  if (*slot != nullptr && (*slot)->db == db) return slot->get();
  // The old store goes before the new one is opened, so a failure below leaves the slot empty and
  // the next call tries again.
  slot->reset();
  auto store = std::make_unique<UnitStore>();
  char why[256] = "";
  if (unit_tables_open(db, &store->tables, why, sizeof why) == 0) {
    *error = std::string("the voice's database has no usable unit tables: ") + why;
    return nullptr;
  }
  // Once set, the reader belongs to the store's destructor; on the return above it is still null,
  // which unit_reader_free accepts.
  store->reader = unit_reader_open(db);
  if (store->reader == nullptr) {
    *error = "the voice's database cannot be opened for its unit audio";
    return nullptr;
  }
  store->pool_texts = PoolTexts(store->tables.strings, store->tables.strings_size);
  store->db = db;
  *slot = std::move(store);
  return slot->get();
}
