/*
** The engine's type registry: core's releases. The waves and tracks the
** voice hands over are records of the public header, which core releases
** on the shared process heap; the engine owns no other object type.
*/
#include "core/registry.h"

extern constexpr ValTypeTable val_type_table = val_type_table_with();
