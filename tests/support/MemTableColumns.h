// The texts of one column of a dataset, row by row: what tests compare a
// filled table or a report's dataset with.
#pragma once

#include <string>
#include <vector>

#include "foundation/MemTable.h"

inline std::vector<std::string> ColumnTexts(MemTable& table, const char* field) {
  std::vector<std::string> out;
  const int f = table.FieldByName(field);
  for (table.First(); !table.Eof(); table.Next()) out.push_back(table.AsString(f));
  return out;
}

// The same for a dataset that may be missing: no rows then.
inline std::vector<std::string> ColumnTexts(MemTable* table, const char* field) {
  return table ? ColumnTexts(*table, field) : std::vector<std::string>{};
}
