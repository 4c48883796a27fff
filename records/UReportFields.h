// Report dataset layouts: the record lists describe the in-memory tables that
// the statements are built from, one field per entry.
#pragma once

#include <initializer_list>

#include "foundation/MemTable.h"

struct TReportField {
  const char* Name;
  TFieldType Type;
  int Size = 0;  // strings: the most bytes kept
};

// Replaces the table's field definitions (the table must be closed).
inline void DefineFields(MemTable& table, std::initializer_list<TReportField> fields) {
  table.ClearFields();
  for (const TReportField& f : fields) table.AddField(f.Name, f.Type, f.Size);
}
