/*
 * Keeps a table of typed records in memory with a cursor, and copies published properties between
 * objects and a dataset. Append and Edit fill a separate record buffer, the setters convert values
 * into it through Store, and Post moves it into the rows; Cancel drops it. Moving the cursor or
 * sorting posts a pending record first. Fields can be added or cleared just while the table is
 * closed, values can be written just while a record is being edited or inserted. The transfer
 * functions at the end work through IDataSet and leave Append and Post to their caller, a role
 * AppendRecordsToDataSet fills.
 */
#include "foundation/MemTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "foundation/DebugLog.h"
#include "foundation/GbkText.h"
#include "foundation/PropertyTable.h"
#include "foundation/SafeFormat.h"
#include "foundation/NumberUtils.h"

namespace {

std::string FloatText(double v) {
  char buf[64];
  // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 is written as "0.3". The
  // longest such text is far shorter than the buffer.
  const int n = std::snprintf(buf, sizeof buf, "%.15g", v);
  return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

[[noreturn]] void NotValid(std::string_view what, const std::string& text) {
  throw EConvertError(SafeFormat("'%s' is not a valid %s value", {TFormatArg(text), TFormatArg(what)}));
}

// Cuts a GBK text to at most size bytes without splitting a double-byte character.
std::string CutToSize(const std::string& s, int size) {
  // A size of 0 or less means no limit.
  if (size <= 0 || s.size() <= static_cast<std::size_t>(size)) return s;
  std::size_t end = 0;
  while (end < s.size()) {
    const std::size_t n = GbkCharLength(s, end);
    // With size 3 and two double-byte characters, the second would end at byte 4, so the text is
    // cut after byte 2.
    if (end + n > static_cast<std::size_t>(size)) break;
    end += n;
  }
  return s.substr(0, end);
}

}  // namespace

// --- definitions and state ------------------------------------------------------

void MemTable::AddField(std::string name, TFieldType type, int size, bool readOnly) {
  if (m_Active) throw EDatabaseError("Cannot perform this operation on an open dataset");
  if (FindField(name) >= 0) throw EDatabaseError(SafeFormat("Duplicate field name '%s'", {TFormatArg(name)}));
  m_Fields.push_back(TFieldDef{std::move(name), type, size, readOnly});
  // A row holds one value per field, in field order, and values are looked up by field index. Rows
  // kept from before the table was closed therefore grow by a null for the new field.
  for (TRow& row : m_Rows) row.resize(m_Fields.size());
}

void MemTable::ClearFields() {
  if (m_Active) throw EDatabaseError("Cannot perform this operation on an open dataset");
  m_Fields.clear();
  // Stored values have no meaning without the field positions they belong to, so the rows go
  // together with the definitions.
  m_Rows.clear();
}

// Allowed on an open table too; WritableValue reads the flag at each write, so the change counts
// from the next setter call.
void MemTable::SetFieldReadOnly(int field, bool readOnly) {
  CheckField(field);
  m_Fields[static_cast<std::size_t>(field)].ReadOnly = readOnly;
}

void MemTable::Open() {
  // A second Open changes nothing: the cursor and a record being edited stay as they are.
  if (m_Active) return;
  m_Active = true;
  m_State = TDataSetState::Browse;
  First();
}

// Discards a pending record without posting it. The rows stay and are there again after the next
// Open.
void MemTable::Close() {
  m_Active = false;
  m_State = TDataSetState::Inactive;
  m_Buffer.clear();
  m_Current = -1;
  m_Eof = m_Bof = true;
}

// Removes the rows and any pending record but keeps the field definitions. An open table stays
// open, ready for Append.
void MemTable::EmptyTable() {
  m_Rows.clear();
  m_Buffer.clear();
  m_Current = -1;
  m_Eof = m_Bof = true;
  if (m_Active) m_State = TDataSetState::Browse;
}

void MemTable::CheckActive() const {
  if (!m_Active) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

void MemTable::CheckField(int field) const {
  if (field < 0 || field >= FieldCount())
    throw EDatabaseError(SafeFormat("Field index out of range (%d)", {TFormatArg(field)}));
}

TDataSetState MemTable::State() const { return m_State; }

// Counts from 0, and is -1 when closed or empty. During an insert it is still the row that was
// current before Append, because the new record gets its place in Post.
int MemTable::RecNo() const { return m_Active ? m_Current : -1; }

// --- navigation and editing --------------------------------------------------------

void MemTable::Append() {
  CheckActive();
  // Two Appends in a row thus store the first record, even if no field was set, before the second
  // one begins.
  if (m_State == TDataSetState::Edit || m_State == TDataSetState::Insert) Post();
  // One null per field, so the buffer has the same shape as a stored row.
  m_Buffer.assign(m_Fields.size(), TValue{});
  m_State = TDataSetState::Insert;
}

void MemTable::Edit() {
  CheckActive();
  // Copying the row again here would throw away the values already set in the buffer.
  if (m_State == TDataSetState::Edit || m_State == TDataSetState::Insert) return;
  // Without a row to edit, Edit starts a new record, and the following Post adds it instead of
  // replacing one.
  if (m_Rows.empty() || m_Current < 0) {
    Append();
    return;
  }
  m_Buffer = m_Rows[static_cast<std::size_t>(m_Current)];
  m_State = TDataSetState::Edit;
}

void MemTable::Post() {
  CheckActive();
  if (m_State == TDataSetState::Insert) {
    // New records go to the end wherever the cursor stood, and the cursor follows them there.
    m_Rows.push_back(std::move(m_Buffer));
    m_Current = static_cast<int>(m_Rows.size()) - 1;
  } else if (m_State == TDataSetState::Edit) {
    m_Rows[static_cast<std::size_t>(m_Current)] = std::move(m_Buffer);
  } else {
    throw EDatabaseError("Dataset not in edit or insert mode");
  }
  // A moved-from vector has an unspecified content, so the buffer is emptied explicitly.
  m_Buffer.clear();
  m_State = TDataSetState::Browse;
  m_Eof = m_Bof = false;
}

void MemTable::Cancel() {
  // Does nothing without a pending record, and does not raise on a closed table. As Append leaves
  // the cursor alone, cancelling an insert returns to the row that was current before it.
  if (m_State != TDataSetState::Edit && m_State != TDataSetState::Insert) return;
  m_Buffer.clear();
  m_State = TDataSetState::Browse;
  if (m_Current >= static_cast<int>(m_Rows.size())) m_Current = static_cast<int>(m_Rows.size()) - 1;
  m_Eof = m_Bof = m_Rows.empty();
}

void MemTable::First() {
  CheckActive();
  // After CheckActive, a state other than Browse means a pending record, which is stored before
  // the cursor leaves it.
  if (m_State != TDataSetState::Browse) Post();
  m_Current = m_Rows.empty() ? -1 : 0;
  m_Bof = true;
  m_Eof = m_Rows.empty();
}

void MemTable::Last() {
  CheckActive();
  if (m_State != TDataSetState::Browse) Post();
  // An empty table gives -1, the value for no current row.
  m_Current = static_cast<int>(m_Rows.size()) - 1;
  m_Eof = true;
  m_Bof = m_Rows.empty();
}

void MemTable::Next() {
  CheckActive();
  if (m_State != TDataSetState::Browse) Post();
  m_Bof = false;
  // The end is flagged by the step past the last row, not on reaching it, and the cursor stays on
  // that row. With 3 rows, the third Next after First sets Eof, so a loop that runs until Eof
  // visits each row once.
  if (m_Current + 1 < static_cast<int>(m_Rows.size())) ++m_Current;
  else m_Eof = true;
}

void MemTable::Prior() {
  CheckActive();
  if (m_State != TDataSetState::Browse) Post();
  m_Eof = false;
  // The mirror of Next: on the first row the cursor stays and Bof is set.
  if (m_Current > 0) --m_Current;
  else m_Bof = true;
}

void MemTable::Delete() {
  CheckActive();
  if (m_State == TDataSetState::Insert || m_State == TDataSetState::Edit) Cancel();
  if (m_Current < 0 || m_Current >= static_cast<int>(m_Rows.size()))
    throw EDatabaseError("Cannot perform this operation on an empty dataset");
  m_Rows.erase(m_Rows.begin() + m_Current);
  // After the erase, the same index names the row that followed. If the last row was deleted, the
  // cursor steps back: with 3 rows and index 2 it becomes 1, and deleting the sole row leaves -1.
  if (m_Current >= static_cast<int>(m_Rows.size())) m_Current = static_cast<int>(m_Rows.size()) - 1;
  m_Eof = m_Rows.empty();
  m_Bof = m_Rows.empty();
}

void MemTable::SortOn(std::string_view fieldName, bool descending) {
  CheckActive();
  // Must come before the sort: Post writes an edited record back by its index, and after sorting
  // that index could name another row.
  if (m_State != TDataSetState::Browse) Post();
  const auto f = static_cast<std::size_t>(FieldByName(fieldName));
  auto rank = [](const TValue& v) { return v.index(); };
  auto less = [&](const TRow& x, const TRow& y) {
    const TValue& a = x[f];
    const TValue& b = y[f];
    // Values of different kinds are ordered by their variant index. This also ensures that the
    // std::get calls below find the same kind in b as in a.
    if (a.index() != b.index()) return rank(a) < rank(b);  // nulls first
    if (const auto* s = std::get_if<std::string>(&a)) return GbkCompareText(*s, std::get<std::string>(b)) < 0;
    if (const auto* d = std::get_if<double>(&a)) return *d < std::get<double>(b);
    if (const auto* i = std::get_if<int64_t>(&a)) return *i < std::get<int64_t>(b);
    // False sorts before true.
    if (const auto* t = std::get_if<bool>(&a)) return !*t && std::get<bool>(b);
    return false;
  };
  // Swapping the arguments, rather than reversing the result, keeps rows with equal values in
  // their previous order. Nulls come last in this direction.
  if (descending)
    std::stable_sort(m_Rows.begin(), m_Rows.end(), [&](const TRow& x, const TRow& y) { return less(y, x); });
  else std::stable_sort(m_Rows.begin(), m_Rows.end(), less);
  First();
}

// --- fields --------------------------------------------------------------------------

int MemTable::FindField(std::string_view name) const {
  // A linear search with GbkSameText. AddField uses it to refuse duplicates, so at most one field
  // can match.
  for (std::size_t i = 0; i < m_Fields.size(); ++i)
    if (GbkSameText(m_Fields[i].Name, name)) return static_cast<int>(i);
  return -1;
}

int MemTable::FieldByName(std::string_view name) const {
  const int f = FindField(name);
  if (f < 0) throw EDatabaseError(SafeFormat("Field '%s' not found", {TFormatArg(name)}));
  return f;
}

const std::string& MemTable::FieldName(int field) const {
  CheckField(field);
  return m_Fields[static_cast<std::size_t>(field)].Name;
}

TFieldType MemTable::FieldType(int field) const {
  CheckField(field);
  return m_Fields[static_cast<std::size_t>(field)].Type;
}

bool MemTable::FieldReadOnly(int field) const {
  CheckField(field);
  return m_Fields[static_cast<std::size_t>(field)].ReadOnly;
}

const MemTable::TRow* MemTable::CurrentRow() const {
  // While a record is edited or inserted, reads see the buffer, including values set but not yet
  // posted.
  if (m_State == TDataSetState::Edit || m_State == TDataSetState::Insert) return &m_Buffer;
  if (m_Active && m_Current >= 0 && m_Current < static_cast<int>(m_Rows.size()))
    return &m_Rows[static_cast<std::size_t>(m_Current)];
  return nullptr;
}

const MemTable::TValue& MemTable::Value(int field) const {
  // Static, so that the reference returned when there is no current row stays valid after the
  // call.
  static const TValue kNull;
  CheckField(field);
  const TRow* row = CurrentRow();
  return row ? (*row)[static_cast<std::size_t>(field)] : kNull;
}

bool MemTable::IsNull(int field) const { return std::holds_alternative<std::monostate>(Value(field)); }

// Null, an empty text and the absence of a current row read as 0; a text that does not parse
// raises EConvertError. AsFloat follows the same rule.
int64_t MemTable::AsInteger(int field) const {
  const TValue& v = Value(field);
  if (const auto* i = std::get_if<int64_t>(&v)) return *i;
  if (const auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
  if (const auto* d = std::get_if<double>(&v)) return RoundToInt64(*d);
  if (const auto* s = std::get_if<std::string>(&v)) {
    int64_t out = 0;
    if (s->empty()) return 0;
    if (!TryStrToInt64(*s, out)) NotValid("integer", *s);
    return out;
  }
  return 0;
}

bool MemTable::AsBoolean(int field) const {
  const TValue& v = Value(field);
  if (const auto* b = std::get_if<bool>(&v)) return *b;
  if (const auto* i = std::get_if<int64_t>(&v)) return *i != 0;
  if (const auto* d = std::get_if<double>(&v)) return *d != 0;
  if (const auto* s = std::get_if<std::string>(&v)) {
    // Texts other than these raise EConvertError: "1" and "True" are accepted, "2" is not,
    // although the integer 2 reads as true.
    if (s->empty() || GbkSameText(*s, "False") || *s == "0") return false;
    if (GbkSameText(*s, "True") || *s == "1") return true;
    NotValid("boolean", *s);
  }
  return false;
}

double MemTable::AsFloat(int field) const {
  const TValue& v = Value(field);
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
  if (const auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
  if (const auto* s = std::get_if<std::string>(&v)) {
    double out = 0;
    if (s->empty()) return 0;
    if (!TryStrToFloat(*s, out)) NotValid("floating point", *s);
    return out;
  }
  return 0;
}

std::string MemTable::AsString(int field) const {
  const TValue& v = Value(field);
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (const auto* b = std::get_if<bool>(&v)) return *b ? "True" : "False";
  if (const auto* d = std::get_if<double>(&v)) return FloatText(*d);
  return {};
}

// The gate for every write: it checks the index, the open state, the edit state and the read-only
// flag, then returns a slot of the buffer, so no stored row changes before Post.
MemTable::TValue& MemTable::WritableValue(int field) {
  CheckField(field);
  CheckActive();
  if (m_State != TDataSetState::Edit && m_State != TDataSetState::Insert)
    throw EDatabaseError("Dataset not in edit or insert mode");
  const TFieldDef& def = m_Fields[static_cast<std::size_t>(field)];
  if (def.ReadOnly) throw EDatabaseError(SafeFormat("Field '%s' cannot be modified", {TFormatArg(def.Name)}));
  return m_Buffer[static_cast<std::size_t>(field)];
}

// Stores a value converted to the field's type.
void MemTable::Store(int field, TValue value) {
  TValue& slot = WritableValue(field);
  const TFieldDef& def = m_Fields[static_cast<std::size_t>(field)];
  // Null skips the conversion but not the checks in WritableValue, so clearing a read-only field
  // raises as well.
  if (std::holds_alternative<std::monostate>(value)) {
    slot = std::monostate{};
    return;
  }
  // The slot is assigned after the conversion has succeeded; a value that raises leaves the
  // field's earlier content in the buffer.
  switch (def.Type) {
    case TFieldType::String: {
      if (const auto* s = std::get_if<std::string>(&value)) slot = CutToSize(*s, def.Size);
      else if (const auto* i = std::get_if<int64_t>(&value)) slot = CutToSize(std::to_string(*i), def.Size);
      else if (const auto* b = std::get_if<bool>(&value)) slot = std::string(*b ? "True" : "False");
      else slot = CutToSize(FloatText(std::get<double>(value)), def.Size);
      break;
    }
    case TFieldType::Integer:
    case TFieldType::Largeint: {
      int64_t n = 0;
      if (const auto* i = std::get_if<int64_t>(&value)) n = *i;
      else if (const auto* b = std::get_if<bool>(&value)) n = *b ? 1 : 0;
      else if (const auto* d = std::get_if<double>(&value)) n = RoundToInt64(*d);
      else if (const auto* s = std::get_if<std::string>(&value)) {
        // An empty text becomes null for non-text fields, while a String field stores it as an
        // empty text.
        if (s->empty()) {
          slot = std::monostate{};
          return;
        }
        if (!TryStrToInt64(*s, n)) NotValid("integer", *s);
      }
      // Both integer types are held as int64_t, so the 32-bit range has to be checked here:
      // 2147483648 is refused by an Integer field and accepted by a Largeint field.
      if (def.Type == TFieldType::Integer &&
          (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())) {
        throw EDatabaseError(SafeFormat("%d is not a valid value for field '%s'", {TFormatArg(n), TFormatArg(def.Name)}));
      }
      slot = n;
      break;
    }
    case TFieldType::Boolean: {
      if (const auto* b = std::get_if<bool>(&value)) slot = *b;
      else if (const auto* i = std::get_if<int64_t>(&value)) slot = *i != 0;
      else if (const auto* d = std::get_if<double>(&value)) slot = *d != 0;
      else {
        const std::string& s = std::get<std::string>(value);
        if (s.empty()) slot = std::monostate{};
        else if (GbkSameText(s, "True") || s == "1") slot = true;
        else if (GbkSameText(s, "False") || s == "0") slot = false;
        else NotValid("boolean", s);
      }
      break;
    }
    case TFieldType::Float:
    case TFieldType::DateTime: {
      if (const auto* d = std::get_if<double>(&value)) slot = *d;
      else if (const auto* i = std::get_if<int64_t>(&value)) slot = static_cast<double>(*i);
      else if (const auto* b = std::get_if<bool>(&value)) slot = *b ? 1.0 : 0.0;
      else {
        const std::string& s = std::get<std::string>(value);
        double d = 0;
        if (s.empty()) slot = std::monostate{};
        else if (TryStrToFloat(s, d)) slot = d;
        else NotValid("floating point", s);
      }
      break;
    }
  }
}

// Each setter passes its argument as the variant kind of its own type, and the field's type
// decides what is stored: SetAsInteger with 1 gives "1" in a String field and true in a Boolean
// field.
void MemTable::SetAsInteger(int field, int64_t value) { Store(field, value); }
void MemTable::SetAsBoolean(int field, bool value) { Store(field, value); }
void MemTable::SetAsFloat(int field, double value) { Store(field, value); }
void MemTable::SetAsString(int field, const std::string& value) { Store(field, value); }
void MemTable::SetNull(int field) { Store(field, std::monostate{}); }

// --- record transfer ----------------------------------------------------------------

bool SavePublishedToDataSet(const TPersistent& obj, IDataSet* dataSet, const TNameList* except) {
  if (!dataSet || !dataSet->Active()) return false;
  const TDataSetState state = dataSet->State();
  // The caller must have started an edit or insert and must post afterwards. An exception from a
  // setter passes through and leaves the fields set so far in the pending record.
  if (state != TDataSetState::Edit && state != TDataSetState::Insert) return false;
  const TPropertyTable& table = obj.Properties();
  if (table.Props.empty()) return false;
  for (const TPropInfo& p : table.Props) {
    if (except && NameListContains(*except, p.Name)) continue;
    const int f = dataSet->FindField(p.Name);
    // Properties without a writable field of the same name are skipped and do not affect the
    // result.
    if (f < 0 || dataSet->FieldReadOnly(f)) continue;
    switch (p.Kind) {
      case TPropKind::Integer:
      case TPropKind::Int64:
        dataSet->SetAsInteger(f, p.GetOrd(obj));
        break;
      // Enumerations travel as Booleans: an ordinal of 2 is written as true, and
      // LoadPublishedFromDataSet turns true into ordinal 1.
      case TPropKind::Enumeration: dataSet->SetAsBoolean(f, p.GetOrd(obj) != 0); break;
      case TPropKind::Float:
        // A float property offers either a double accessor or the GetFloat one; the double
        // accessor is preferred when present.
        dataSet->SetAsFloat(f, p.GetDouble ? p.GetDouble(obj) : static_cast<double>(p.GetFloat(obj)));
        break;
      case TPropKind::AnsiString:
      case TPropKind::ShortString:
        dataSet->SetAsString(f, p.GetStr(obj));
        break;
      case TPropKind::WideString:
        // Wide text is stored as GBK bytes, and loading converts it back the same way.
        dataSet->SetAsString(f, QStringToGbk(QString::fromStdU16String(p.GetWStr(obj))));
        break;
      case TPropKind::Other:
        break;
    }
  }
  return true;
}

bool LoadPublishedFromDataSet(TPersistent& obj, IDataSet* dataSet) {
  if (!dataSet || !dataSet->Active() || dataSet->IsEmpty()) return false;
  const TPropertyTable& table = obj.Properties();
  if (table.Props.empty()) return false;
  for (const TPropInfo& p : table.Props) {
    const int f = dataSet->FindField(p.Name);
    // A property without a matching field keeps its value. With a MemTable, a field that is null
    // overwrites the property with 0, false or an empty text.
    if (f < 0) continue;
    switch (p.Kind) {
      case TPropKind::Integer:
      case TPropKind::Int64:
        p.SetOrd(obj, dataSet->AsInteger(f));
        break;
      case TPropKind::Enumeration: p.SetOrd(obj, dataSet->AsBoolean(f) ? 1 : 0); break;
      case TPropKind::Float:
        if (p.SetDouble) p.SetDouble(obj, dataSet->AsFloat(f));
        else p.SetFloat(obj, dataSet->AsFloat(f));
        break;
      case TPropKind::AnsiString:
      case TPropKind::ShortString:
        p.SetStr(obj, dataSet->AsString(f));
        break;
      case TPropKind::WideString: p.SetWStr(obj, GbkToQString(dataSet->AsString(f)).toStdU16String()); break;
      case TPropKind::Other:
        break;
    }
  }
  return true;
}

// Stops at the first failure; records posted before it stay in the dataset. A count of 0 returns
// true, even without a dataset.
bool AppendRecordsToDataSet(IDataSet* dataSet, int count, const std::function<bool(int)>& writeItem) {
  for (int i = 0; i < count; ++i) {
    if (!dataSet) return false;
    bool appended = false;
    bool ok = false;
    try {
      dataSet->Append();
      // Set after Append returns, so that Cancel runs only for a record this round really started.
      appended = true;
      ok = writeItem(i);
      // Inside the try block, so a record that Post refuses is cancelled like one that writeItem
      // could not fill.
      if (ok) dataSet->Post();
    } catch (const std::exception& e) {
      WriteLogFmt("AppendRecordsToDataSet  %s", e.what());
      ok = false;
    }
    if (!ok) {
      // The appended record is dropped, never left half-written.
      if (appended) {
        // Cancel may raise too; that is logged, and the caller still gets false instead of an
        // exception.
        try {
          dataSet->Cancel();
        } catch (const std::exception& e) {
          WriteLogFmt("AppendRecordsToDataSet  %s", e.what());
        }
      }
      return false;
    }
  }
  return true;
}
