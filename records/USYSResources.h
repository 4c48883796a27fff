// The language resource table: every user-visible text that a language file
// can replace, keyed by a section (ClassId: a form's name, or empty for global
// words and error texts) and a key (ResID).
//
// The table is loaded from a language file (".lng": TResItem records back to
// back in the binary record format), completed with the built-in default
// texts, and queried by key. A key that is asked for and missing is added with
// the caller's default text, so that a run collects every text it uses; in
// debug configuration the data module saves the table at shut-down, which
// turns that collection into a complete language file.
//
// Texts are GBK byte strings. A text with placeholders is filled only through
// FormatText (the safe formatter), never through printf.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "foundation/CollectionEx.h"
#include "foundation/SafeFormat.h"

class TResItem : public TCollectionItemEx {
 public:
  std::string ClassId;   // section: a form's name, or empty for global and error texts
  std::string ResID;     // key within the section
  std::string Resource;  // the text (GBK)

  DX_PROPERTIES(TResItem)
};
DX_DEFINE_PROPERTIES(TResItem, TCollectionItemEx, DX_PROP(TResItem, ClassId), DX_PROP(TResItem, ResID),
                     DX_PROP(TResItem, Resource))

// The section and key that a form's own caption is kept under.
inline constexpr const char* kFormCaptionKey = "Caption";
// Components and forms with this Tag are never translated.
inline constexpr int kNoTranslateTag = 99;

class TSYSResources : public TCollectionExT<TResItem> {
 public:
  // An empty table with the built-in default texts (unsorted).
  TSYSResources();

  // Replaces the whole content: the records of CollectionFile when it exists
  // (a record that does not parse ends the loading), then the defaults the
  // file lacks, then SortTexts. True when the file was read whole; a missing
  // or damaged file still leaves the defaults.
  bool LoadFromFile() override;
  // All records, in table order, into CollectionFile (through a temporary
  // file, so a failed save keeps the old file).
  bool SaveToFile() override;

  // The text of (ClassId, ResID), compared ignoring ASCII case; the first
  // match in table order wins, even when its text is empty. A missing pair is
  // added with fallback, which is then the result.
  std::string GetText(std::string_view classId, std::string_view resID, std::string_view fallback);
  // GetText with the decimal text of Code as the key.
  std::string GetCodeText(std::string_view classId, int32_t code, std::string_view fallback);
  // The first record of the pair gets Text when Replace is set (else it stays
  // as it is); a missing pair is appended. The table is not re-sorted.
  void SetText(std::string_view classId, std::string_view resID, bool replace, std::string_view text);
  void SetCodeText(std::string_view classId, int32_t code, bool replace, std::string_view text);

  // GetText, then the placeholders (%s, %d ...) of the text filled from Args
  // by the safe formatter: a language file cannot make the program read
  // arguments that are not there.
  std::string FormatText(std::string_view classId, std::string_view resID, std::string_view fallback,
                         std::initializer_list<TFormatArg> args);

  // Orders the records by ClassId, then ResID, both by byte value.
  void SortTexts();
  // 1 when the file name part of CollectionFile contains "Simplified", else 0
  // when it contains "English", else 2.
  uint8_t LanguageCode() const;
  // Adds the built-in texts without replacing texts already held.
  void AddDefaultTexts();

  // The lookups of form translation (the widget walk lives with the dialogs):
  // the new caption of a form, taken from (Section, "Caption"); an empty text
  // in the table empties it.
  std::string TranslateFormCaption(std::string_view section, std::string_view caption);
  // The new caption of the component Name, or Caption unchanged when the
  // component is not translated: no name, an empty caption or a menu
  // separator "-" (never added to the table), or an empty text in the table.
  // The caller skips components with Tag 99 and controls bound to an action.
  std::string TranslateComponentCaption(std::string_view section, std::string_view name, std::string_view caption);

  // The index of the first record of the pair, -1 when none.
  int IndexOfText(std::string_view classId, std::string_view resID) const;
};
