// The update list: the file on the update server that names every file of the
// program folder with its MD5 digest and its place on the server, and the
// digest of a local file that the updater compares with it.
//
// The list file is TUpdateItem records back to back in the binary record
// format, nothing else. Texts are GBK byte strings as the list carries them.
#pragma once

#include "foundation/CollectionEx.h"
#include "foundation/Md5.h"

#include <cstdint>
#include <string>

class TUpdateItem : public TCollectionItemEx {
 public:
  std::string CheckSum;          // MD5 of the file, 32 hexadecimal digits, any letter case
  std::string DesPath;           // destination folder relative to the program folder; may be empty
  std::string FileName;          // the file's name, the same on the server and locally
  std::int32_t FileSize = 0;     // carried, not used by the updater
  std::int32_t NeedRestart = 0;  // carried, not used by the updater
  std::string SourcePath;        // folder on the server, relative to the log-in folder
  std::string Version;           // carried, not used by the updater

  DX_PROPERTIES(TUpdateItem)
};
DX_DEFINE_PROPERTIES(TUpdateItem, TCollectionItemEx, DX_PROP(TUpdateItem, CheckSum),
                     DX_PROP(TUpdateItem, DesPath), DX_PROP(TUpdateItem, FileName),
                     DX_PROP(TUpdateItem, FileSize), DX_PROP(TUpdateItem, NeedRestart),
                     DX_PROP(TUpdateItem, SourcePath), DX_PROP(TUpdateItem, Version))

// The list; Items(index) gives a TUpdateItem. Loading is LoadFromStream with
// the retrieved list file: the records that parse before the first one that
// does not are kept.
class TUpdateItems : public TCollectionExT<TUpdateItem> {};

// The MD5 digest of a file's whole content (path: UTF-8), read in pieces. A
// file that cannot be opened or read has the digest of no data.
TMd5Digest MD5File(const std::string& path);

// MD5File as 32 lower-case hexadecimal digits when the file exists (a regular
// file), else the empty text, which never equals a CheckSum.
std::string GetFileMD5(const std::string& path);

// Whether a digest in hexadecimal equals a CheckSum, ignoring letter case;
// never for an empty digest.
bool SameCheckSum(const std::string& digestHex, const std::string& checkSum);
