// Ini files over GBK bytes.
//
// The whole file is read when the object is made and kept as its lines, so
// that saving keeps what the program does not know: unknown sections and keys,
// comments, blank lines and the order of everything. Section and key names are
// compared ignoring ASCII letter case; keys and values are trimmed (bytes up
// to 0x20). Of repeated sections or keys the first counts. Changes stay in
// memory until UpdateFile, which replaces the file atomically.
//
// A missing or unreadable file reads as empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TIniFile {
 public:
  // fileName: file-system path (UTF-8).
  explicit TIniFile(std::string fileName);

  const std::string& FileName() const { return m_FileName; }

  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
  // Decimal, or hexadecimal after "$" or "0x"; a value that is not an integer
  // of 32 bits gives the default.
  std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const;
  std::int64_t ReadInt64(std::string_view section, std::string_view key, std::int64_t def) const;
  // A number with "." as decimal separator; anything else gives the default.
  double ReadFloat(std::string_view section, std::string_view key, double def) const;
  // An integer, non-zero is true; a missing key or a value that is no integer
  // gives the default.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;

  // Writes replace a key's value in place (keeping its spelling) or add the key
  // at the end of its section (adding the section at the end of the file).
  // Line breaks in a value are written as blanks, so one value stays one line.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, std::int64_t value);
  void WriteFloat(std::string_view section, std::string_view key, double value);
  void WriteBool(std::string_view section, std::string_view key, bool value);  // "1" or "0"

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  // Keys of the section in file order (first occurrence of each).
  std::vector<std::string> ReadSection(std::string_view section) const;
  std::vector<std::string> ReadSections() const;
  // "key=value" lines of the section, trimmed, in file order.
  std::vector<std::string> ReadSectionValues(std::string_view section) const;
  // Removes every section of that name with all its lines.
  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view key);

  bool Modified() const { return m_Modified; }
  // Writes the file (through WriteFileAtomic); false when that failed.
  bool UpdateFile();

  // The file's bytes as UpdateFile would write them.
  std::string ToBytes() const;

 private:
  struct Line {
    std::string text;     // the line as read or written, without line break
    std::string section;  // for a header line: the section's name (trimmed)
    std::string key;      // for a key line: the key (trimmed)
    bool isSection = false;
    bool isKey = false;
  };

  void Parse(std::string_view bytes);
  // Index of the first header line of the section, or npos.
  std::size_t FindSection(std::string_view section) const;
  // End of the section that starts at header index h: index of the next
  // header line or the line count.
  std::size_t SectionEnd(std::size_t h) const;
  std::size_t FindKey(std::size_t h, std::string_view key) const;
  const Line* FindKeyLine(std::string_view section, std::string_view key) const;

  std::string m_FileName;
  std::vector<Line> m_Lines;
  bool m_Crlf = true;
  bool m_Bom = false;
  bool m_Modified = false;
};

// The Boolean value of an ini key (an integer, non-zero is true), the default
// when the file or the key is missing (fileName: UTF-8 path).
bool IniReadBool(const std::string& fileName, std::string_view section, std::string_view key, bool def);
