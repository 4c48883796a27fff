/*
 * Keeps an ini file as a list of lines, each classified as header, key line or other, and answers
 * reads and writes by searching that list. A key belongs to the nearest header above it, so the
 * order of the lines is the data structure. Reads and writes go through repeated sections in the
 * same order and so meet the same line. Typed access converts to and from text around ReadString
 * and WriteString, and UpdateFile joins the lines again to replace the file.
 */
#include "foundation/IniFile.h"

#include "foundation/DebugLog.h"
#include "foundation/FileUtil.h"
#include "foundation/GbkText.h"
#include "foundation/TextUtils.h"
#include "foundation/NumberUtils.h"

#include <algorithm>

namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);
// An ini file larger than this is not read (it is no settings file).
constexpr std::uint64_t kMaxIniFileBytes = 16u * 1024u * 1024u;

// Blanks go in before the trim, so a trailing line break vanishes, while a CR LF between two
// letters becomes two blanks.
std::string CleanValue(std::string_view v) {
  std::string out(v);
  for (char& c : out)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  return std::string(TrimView(out));
}

// Whether a key can be written as one key line that reads back as that key.
bool IsWritableKey(std::string_view key) {
  const std::string_view t = TrimView(key);
  if (t.empty() || t.size() != key.size()) return false;
  // A key starting with '[' would turn its line into a header as soon as the value held a ']'; ';'
  // and '#' would make it a comment.
  if (t.front() == '[' || t.front() == ';' || t.front() == '#') return false;
  return key.find_first_of("=\r\n") == std::string_view::npos && key.find('\0') == std::string_view::npos;
}

bool IsWritableSection(std::string_view section) {
  const std::string_view t = TrimView(section);
  if (t.empty() || t.size() != section.size()) return false;
  // Parse ends the name at the first ']', so a section "a]b" would read back as "a".
  return section.find_first_of("]\r\n") == std::string_view::npos && section.find('\0') == std::string_view::npos;
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : m_FileName(std::move(fileName)) {
  std::string bytes;
  if (ReadFileBytes(m_FileName, bytes, kMaxIniFileBytes)) Parse(bytes);
}

void TIniFile::Parse(std::string_view bytes) {
  // Left in place, the mark would hide a '[' at the start of the first line; ToBytes puts it back.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    m_Bom = true;
    bytes.remove_prefix(3);
  }
  // One CR LF anywhere, or no line break at all, selects CR LF; a file with mixed breaks is thus
  // written with CR LF throughout.
  m_Crlf = bytes.find('\n') == std::string_view::npos || bytes.find("\r\n") != std::string_view::npos;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t nl = bytes.find('\n', pos);
    if (nl == std::string_view::npos) nl = bytes.size();
    std::string_view text = bytes.substr(pos, nl - pos);
    // For a last line without a break this passes the end and stops the loop. A final break adds
    // no empty line, since pos then equals the size.
    pos = nl + 1;
    // Every CR before the line break goes: a line kept ending in CR would be
    // written with the break after it as CR LF, and the next read would take
    // the file for another line-break style and give other bytes again.
    while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    Line line;
    line.text = std::string(text);
    const std::string_view t = TrimView(text);
    if (!t.empty() && t.front() == '[' && t.find(']') != std::string_view::npos) {
      line.isSection = true;
      // In "[Main] x" the ']' is at 5, so 4 characters give "Main"; the rest survives only in
      // line.text.
      line.section = std::string(TrimView(t.substr(1, t.find(']') - 1)));
    } else if (!t.empty() && t.front() != ';' && t.front() != '#') {
      const std::size_t eq = t.find('=');
      // A line such as "=5" or "abc" is neither header nor key, but is still kept and written
      // back.
      if (eq != std::string_view::npos && !TrimView(t.substr(0, eq)).empty()) {
        line.isKey = true;
        line.key = std::string(TrimView(t.substr(0, eq)));
      }
    }
    m_Lines.push_back(std::move(line));
  }
}

std::size_t TIniFile::FindSection(std::string_view section) const {
  for (std::size_t i = 0; i < m_Lines.size(); ++i)
    if (m_Lines[i].isSection && GbkSameText(m_Lines[i].section, section)) return i;
  return npos;
}

std::size_t TIniFile::SectionEnd(std::size_t h) const {
  std::size_t i = h + 1;
  while (i < m_Lines.size() && !m_Lines[i].isSection) ++i;
  return i;
}

std::size_t TIniFile::FindKey(std::size_t h, std::string_view key) const {
  const std::size_t end = SectionEnd(h);
  for (std::size_t i = h + 1; i < end; ++i)
    if (m_Lines[i].isKey && GbkSameText(m_Lines[i].key, key)) return i;
  return npos;
}

// A later section of the same name is searched when an earlier one lacks the key, so repeated
// sections read as one. The pointer goes into m_Lines and holds only until lines are inserted or
// erased.
const TIniFile::Line* TIniFile::FindKeyLine(std::string_view section, std::string_view key) const {
  for (std::size_t h = 0; h < m_Lines.size(); ++h) {
    if (!m_Lines[h].isSection || !GbkSameText(m_Lines[h].section, section)) continue;
    const std::size_t k = FindKey(h, key);
    if (k != npos) return &m_Lines[k];
  }
  return nullptr;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  const Line* line = FindKeyLine(section, key);
  if (!line) return std::string(def);
  const std::string_view text = line->text;
  // A key line has an '=', and the first one divides it: "path=a=b" gives "a=b".
  return std::string(TrimView(text.substr(text.find('=') + 1)));
}

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const {
  std::int32_t v = 0;
  // The separate lookup makes a missing key give def without any parsing; text that fails to parse
  // gives def too.
  return FindKeyLine(section, key) && TryStrToInt(ReadString(section, key, {}), v) ? v : def;
}

std::int64_t TIniFile::ReadInt64(std::string_view section, std::string_view key, std::int64_t def) const {
  std::int64_t v = 0;
  return FindKeyLine(section, key) && TryStrToInt64(ReadString(section, key, {}), v) ? v : def;
}

double TIniFile::ReadFloat(std::string_view section, std::string_view key, double def) const {
  double v = 0;
  return FindKeyLine(section, key) && TryStrToFloat(ReadString(section, key, {}), v) ? v : def;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  if (!IsWritableSection(section) || !IsWritableKey(key)) {
    WriteLogFmt("TIniFile: key [%s] %s not written to %s", std::string(section), std::string(key), m_FileName);
    return;
  }
  const std::string clean = CleanValue(value);
  for (std::size_t h = 0; h < m_Lines.size(); ++h) {
    if (!m_Lines[h].isSection || !GbkSameText(m_Lines[h].section, section)) continue;
    const std::size_t k = FindKey(h, key);
    if (k == npos) continue;
    std::string text = m_Lines[k].key + "=" + clean;
    // Only a difference in the line counts as a change, but that includes spacing: writing 1 over
    // "Key = 1" gives "Key=1" and sets m_Modified.
    if (text != m_Lines[k].text) {
      m_Lines[k].text = std::move(text);
      m_Modified = true;
    }
    return;
  }
  Line line;
  line.isKey = true;
  line.key = std::string(key);
  line.text = line.key + "=" + clean;
  m_Modified = true;
  const std::size_t h = FindSection(section);
  if (h != npos) {
    // After the last key of the section (or its header), so that blank lines
    // and the comments of the next section stay where they are.
    std::size_t at = h + 1;
    // With the header at 3, keys at 4 and 5 and a blank line at 6, at ends as 6 and the new key
    // goes in before the blank.
    for (std::size_t i = h + 1; i < SectionEnd(h); ++i)
      if (m_Lines[i].isKey) at = i + 1;
    m_Lines.insert(m_Lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    return;
  }
  if (!m_Lines.empty() && !TrimView(m_Lines.back().text).empty()) m_Lines.push_back(Line{});
  Line header;
  header.isSection = true;
  header.section = std::string(section);
  header.text = "[" + header.section + "]";
  m_Lines.push_back(std::move(header));
  m_Lines.push_back(std::move(line));
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, std::int64_t value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
  WriteString(section, key, FloatToText(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(std::string_view section) const { return FindSection(section) != npos; }

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
  return FindKeyLine(section, key) != nullptr;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> keys;
  for (std::size_t h = 0; h < m_Lines.size(); ++h) {
    if (!m_Lines[h].isSection || !GbkSameText(m_Lines[h].section, section)) continue;
    const std::size_t end = SectionEnd(h);
    for (std::size_t i = h + 1; i < end; ++i) {
      if (!m_Lines[i].isKey) continue;
      const bool seen =
          std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return GbkSameText(k, m_Lines[i].key); });
      if (!seen) keys.push_back(m_Lines[i].key);
    }
  }
  return keys;
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const Line& line : m_Lines) {
    if (!line.isSection) continue;
    const bool seen =
        std::any_of(names.begin(), names.end(), [&](const std::string& n) { return GbkSameText(n, line.section); });
    if (!seen) names.push_back(line.section);
  }
  return names;
}

std::vector<std::string> TIniFile::ReadSectionValues(std::string_view section) const {
  std::vector<std::string> values;
  // ReadString looks the key up anew and finds its first line, so a repeated key shows its first
  // value.
  for (const std::string& key : ReadSection(section)) values.push_back(key + "=" + ReadString(section, key, {}));
  return values;
}

void TIniFile::EraseSection(std::string_view section) {
  std::size_t h;
  // Erasing shifts the indexes, so each round searches from the top; the loop ends because each
  // round removes one header.
  while ((h = FindSection(section)) != npos) {
    const std::size_t end = SectionEnd(h);
    m_Lines.erase(m_Lines.begin() + static_cast<std::ptrdiff_t>(h), m_Lines.begin() + static_cast<std::ptrdiff_t>(end));
    m_Modified = true;
  }
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
  for (std::size_t h = 0; h < m_Lines.size(); ++h) {
    if (!m_Lines[h].isSection || !GbkSameText(m_Lines[h].section, section)) continue;
    std::size_t k;
    // Repeats must go too, or the next one would start to answer reads. The erased lines come
    // after the header, so h stays valid.
    while ((k = FindKey(h, key)) != npos) {
      m_Lines.erase(m_Lines.begin() + static_cast<std::ptrdiff_t>(k));
      m_Modified = true;
    }
  }
}

// Each line gets a break, also the last, so a file read without a final break gains one.
std::string TIniFile::ToBytes() const {
  const char* eol = m_Crlf ? "\r\n" : "\n";
  std::string out;
  if (m_Bom) out = "\xEF\xBB\xBF";
  for (const Line& line : m_Lines) {
    out += line.text;
    out += eol;
  }
  return out;
}

bool TIniFile::UpdateFile() {
  // A failed write leaves m_Modified set and the lines in memory, so the caller can try again.
  if (!WriteFileAtomic(m_FileName, ToBytes())) return false;
  m_Modified = false;
  return true;
}

// Reads and parses the whole file on every call; for several values one TIniFile is cheaper.
bool IniReadBool(const std::string& fileName, std::string_view section, std::string_view key, bool def) {
  return TIniFile(fileName).ReadBool(section, key, def);
}
