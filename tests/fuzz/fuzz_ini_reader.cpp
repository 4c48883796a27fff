// The ini reader: any file read, queried and written back. What was written
// once must be written again byte for byte, and a change must read back.
#include "tests/fuzz/FuzzSupport.h"

#include "foundation/IniFile.h"

void FuzzOne(std::string_view data) {
  const std::string path = fuzzsupport::ScratchFile("user.cfg", data);
  TIniFile ini(path);
  for (const std::string& section : ini.ReadSections()) {
    for (const std::string& key : ini.ReadSection(section)) {
      // The results are dropped: the three reads only have to survive a value of the wrong kind,
      // such as text read as a number.
      ini.ReadString(section, key, "");
      ini.ReadInteger(section, key, 0);
      ini.ReadFloat(section, key, 0);
    }
    ini.ReadSectionValues(section);
  }
  // The comparison starts from the first output, not from the input, so the reader may drop or
  // normalise what it read, but a second pass may change nothing more.
  const std::string first = ini.ToBytes();
  const std::string again = TIniFile(fuzzsupport::ScratchFile("again.cfg", first)).ToBytes();
  if (again != first) std::abort();

  ini.WriteString("userConfig", "lastuser", "\xD5\xC5\xC8\xFD");
  ini.WriteInteger("NetSetting", "LastNet", 2);
  const std::string changed = ini.ToBytes();
  TIniFile reread(fuzzsupport::ScratchFile("changed.cfg", changed));
  // The defaults here, an empty text and 0, differ from the values written, so a lost key cannot
  // pass for a kept one.
  if (reread.ReadString("userConfig", "lastuser", "") != "\xD5\xC5\xC8\xFD") std::abort();
  if (reread.ReadInteger("NetSetting", "LastNet", 0) != 2) std::abort();
}

void WriteSeeds(TSeedWriter& seeds) {
  TIniFile ini(fuzzsupport::ScratchFolder() + "/seed.ini");
  ini.WriteString("userConfig", "SYSResourceFile", "Simplified");
  ini.WriteString("userConfig", "lastuser", "\xD5\xC5\xC8\xFD");
  ini.WriteInteger("NetSetting", "FirewallTypes", 1);
  ini.WriteFloat("Chart", "Zoom", 1.5);
  ini.WriteBool("Client", "Debug", false);
  seeds.Add("written", ini.ToBytes());
  seeds.Add("lf-comments", "; note\n[a]\nx = 1\n\n# other\n[b]\ny=\xB5\xC7\n");
}
