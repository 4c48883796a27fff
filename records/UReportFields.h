// Report dataset layouts: the record lists describe the in-memory tables that
// the statements are built from, one field per entry.
#pragma once

#include <initializer_list>

#include "MemTable.h"

struct TReportField {
  const char* Name;
  TFieldType Type;
  int Size = 0;  // strings: the most bytes kept
};

// Replaces the table's field definitions (the table must be closed).
inline void DefineFields(MemTable& Table, std::initializer_list<TReportField> Fields) {
  Table.ClearFields();
  for (const TReportField& f : Fields) Table.AddField(f.Name, f.Type, f.Size);
}
