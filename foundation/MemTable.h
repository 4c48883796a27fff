// Datasets: the interface the record lists transfer through, and MemTable, an
// in-memory table of typed columns and rows with a current record.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/RecordBase.h"

class TPersistent;

// A dataset operation in a state that does not allow it, a missing field, or
// a value a field cannot take.
class EDatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TDataSetState : uint8_t { Inactive, Browse, Edit, Insert };

enum class TFieldType : uint8_t {
  String,    // GBK bytes, at most Size bytes when Size > 0
  Integer,   // 32-bit
  Largeint,  // 64-bit
  Boolean,
  Float,
  DateTime,  // days since 1899-12-30
};

// What the record transfer needs of a dataset. Field values are read from and
// written to the current record; writing needs the edit or insert state.
class IDataSet {
 public:
  virtual ~IDataSet() = default;

  virtual bool Active() const = 0;
  virtual TDataSetState State() const = 0;
  // Appends a new record and enters the insert state (a pending record is posted first).
  virtual void Append() = 0;
  // Enters the edit state on the current record.
  virtual void Edit() = 0;
  // Stores the record being edited or inserted; browse state again.
  virtual void Post() = 0;
  // Drops the changes of the record being edited or inserted; browse state again.
  virtual void Cancel() = 0;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Eof() const = 0;
  virtual bool IsEmpty() const = 0;

  virtual int FieldCount() const = 0;
  // The field's number, looked up ignoring ASCII case; -1 when none.
  virtual int FindField(std::string_view name) const = 0;
  virtual const std::string& FieldName(int field) const = 0;
  virtual TFieldType FieldType(int field) const = 0;
  virtual bool FieldReadOnly(int field) const = 0;

  virtual bool IsNull(int field) const = 0;
  virtual int64_t AsInteger(int field) const = 0;
  virtual bool AsBoolean(int field) const = 0;
  virtual double AsFloat(int field) const = 0;
  virtual std::string AsString(int field) const = 0;
  virtual void SetAsInteger(int field, int64_t value) = 0;
  virtual void SetAsBoolean(int field, bool value) = 0;
  virtual void SetAsFloat(int field, double value) = 0;
  virtual void SetAsString(int field, const std::string& value) = 0;
  virtual void SetNull(int field) = 0;
};

// One column of a MemTable.
struct TFieldDef {
  std::string Name;
  TFieldType Type = TFieldType::String;
  int Size = 0;          // strings: the most bytes kept (0: no limit)
  bool ReadOnly = false;
};

class MemTable : public IDataSet {
 public:
  using TValue = std::variant<std::monostate, int64_t, bool, double, std::string>;

  MemTable() = default;

  // Field definitions: only while the table is closed.
  void AddField(std::string name, TFieldType type, int size = 0, bool readOnly = false);
  void ClearFields();
  const std::vector<TFieldDef>& FieldDefs() const { return m_Fields; }
  void SetFieldReadOnly(int field, bool readOnly);

  // Opens with the defined fields (an empty table the first time); Close keeps the rows.
  void Open();
  void Close();
  // Removes every row.
  void EmptyTable();

  int RecordCount() const { return static_cast<int>(m_Rows.size()); }
  // The current record's number, 0-based; -1 when there is none.
  int RecNo() const;
  void Last();
  void Prior();
  bool Bof() const { return m_Bof; }
  // Removes the current record.
  void Delete();
  // Orders the rows by one field, stable; the first record becomes current.
  void SortOn(std::string_view fieldName, bool descending = false);

  bool Active() const override { return m_Active; }
  TDataSetState State() const override;
  void Append() override;
  void Edit() override;
  void Post() override;
  void Cancel() override;
  void First() override;
  void Next() override;
  bool Eof() const override { return m_Eof; }
  bool IsEmpty() const override { return m_Rows.empty(); }

  int FieldCount() const override { return static_cast<int>(m_Fields.size()); }
  int FindField(std::string_view name) const override;
  const std::string& FieldName(int field) const override;
  TFieldType FieldType(int field) const override;
  bool FieldReadOnly(int field) const override;

  bool IsNull(int field) const override;
  int64_t AsInteger(int field) const override;
  bool AsBoolean(int field) const override;
  double AsFloat(int field) const override;
  std::string AsString(int field) const override;
  void SetAsInteger(int field, int64_t value) override;
  void SetAsBoolean(int field, bool value) override;
  void SetAsFloat(int field, double value) override;
  void SetAsString(int field, const std::string& value) override;
  void SetNull(int field) override;

  // The stored value of the current record's field.
  const TValue& Value(int field) const;
  // Field numbers by name, raising EDatabaseError "Field '%s' not found".
  int FieldByName(std::string_view name) const;

 private:
  using TRow = std::vector<TValue>;
  void CheckActive() const;
  void CheckField(int field) const;
  TValue& WritableValue(int field);
  const TRow* CurrentRow() const;
  void Store(int field, TValue value);

  std::vector<TFieldDef> m_Fields;
  std::vector<TRow> m_Rows;
  bool m_Active = false;
  TDataSetState m_State = TDataSetState::Inactive;
  int m_Current = -1;  // row of the current record in browse and edit state
  bool m_Eof = true;
  bool m_Bof = true;
  TRow m_Buffer;  // the record being edited or inserted
};

// Writes obj's published properties into the dataset's current record: false
// when the dataset is missing, not open, not editing or inserting, or the
// class publishes nothing; else every property whose name is a writable field
// (integers as integer, enumerations as Boolean, floats as float, strings as
// text), leaving out the names in except; true.
bool SavePublishedToDataSet(const TPersistent& obj, IDataSet* dataSet, const TNameList* except = nullptr);
// Fills obj's published properties from the dataset's current record: false
// when the dataset is missing, not open or empty, or the class publishes
// nothing; else every property whose name is a field; true.
bool LoadPublishedFromDataSet(TPersistent& obj, IDataSet* dataSet);
// Appends one record per item (count items), writes it with writeItem and
// posts it; when writeItem gives false or raises, the appended record is
// cancelled and the result is false.
bool AppendRecordsToDataSet(IDataSet* dataSet, int count, const std::function<bool(int)>& writeItem);
