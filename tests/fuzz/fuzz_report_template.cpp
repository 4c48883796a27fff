// The statement template reader: any bytes are read; a template that is
// accepted must write back to a template that reads as the same layout.
#include "tests/fuzz/FuzzSupport.h"

#include "client/UReportLayout.h"

void FuzzOne(std::string_view data) {
  TReportLayout layout;
  std::string err;
  if (!ReadReportTemplate(data, layout, err)) return;
  const std::string written = WriteReportTemplate(layout);
  TReportLayout again;
  if (!ReadReportTemplate(written, again, err) || !(again == layout)) std::abort();
}

void WriteSeeds(TSeedWriter& seeds) {
  seeds.Add("account", WriteReportTemplate(BuiltinAccountStatementLayout()));
  seeds.Add("activity", WriteReportTemplate(BuiltinActivityStatementLayout()));
  seeds.Add("doctype", "<!DOCTYPE r [<!ENTITY a \"aa\">]><dexaro-report version=\"1\" title=\"&a;\"/>");
}
