// The company settings of the distribution file "Distribution.dst", shipped
// in the program folder and read by both programs (neither writes it).
//
// File layout: the settings record in the binary record format (at most 8192
// bytes), then for each of the two title pictures a signed 32-bit
// little-endian length and, when it is positive, that many bytes in the format
// named by the picture's class name ("TGIFImage", "TJPEGImage", "TBitmap",
// compared ignoring case). Anything after the second picture is ignored.
#pragma once

#include <QImage>

#include <cstdint>
#include <string>

#include "foundation/CollectionEx.h"

// The settings record is read from at most this many bytes at the file's start.
inline constexpr std::int64_t kDistributionRecordMaxBytes = 8192;
// Decoding one title picture may take at most this many megabytes.
inline constexpr int kDistributionPictureAllocationLimitMB = 32;

// Class names of the pictures.
inline constexpr const char* kPictureClassGif = "TGIFImage";
inline constexpr const char* kPictureClassJpeg = "TJPEGImage";
inline constexpr const char* kPictureClassBitmap = "TBitmap";

class TSoftDistribution : public TCollectionItemEx {
 public:
  std::string AdminUpdateFile;        // update-list name when the admin program is present
  std::string ClientUpdateFile;       // update-list name when the terminal is present
  std::string CompanyName;            // shown in the updater's window text
  std::string CompHomepage;           // label and link of the login dialog
  std::string CompShortName;          // About box; replaces "<CompShortName>" in SoftStatement
  std::int32_t CustPayType = 0;       // kind of deposit and withdrawal page
  std::string CustPayUrl;             // address of the deposit and withdrawal page
  std::string DataHost;               // tick-centre host, main line
  std::string DataHost2;              // tick-centre host, backup line
  std::int32_t DataPort = 0;          // tick-centre port, all groups and lines
  std::int32_t DataPort2 = 0;         // not used
  std::string ImgCompTitleClassName;  // picture class of the company title picture
  std::string ImgSoftTitleClassName;  // picture class of the software title picture
  std::string ManageUpdateFile;       // update-list name otherwise
  std::string SoftHelpUrl;            // not used
  std::string SoftName;               // application title of both programs
  std::string SoftStatement;          // About text (HTML)
  std::int32_t TickHPort = 0;         // not used
  std::int32_t TickHPort2 = 0;        // not used
  std::int32_t TickHPort3 = 0;        // not used
  std::int32_t TickHPort4 = 0;        // not used
  std::int32_t TickHPort5 = 0;        // not used
  std::int32_t TickPort = 0;          // quote port, group 1
  std::int32_t TickPort2 = 0;         // quote port, group 2
  std::int32_t TickPort3 = 0;         // quote port, group 3
  std::int32_t TickPort4 = 0;         // quote port, group 4
  std::int32_t TickPort5 = 0;         // quote port, group 5
  std::string TradeHost;              // dealing host, group 1, main line
  std::string TradeHost2;             // dealing host, group 2, main line
  std::string TradeHost2B;            // dealing host, group 2, backup line
  std::string TradeHost3;             // dealing host, group 3, main line
  std::string TradeHost3B;            // dealing host, group 3, backup line
  std::string TradeHost4;             // dealing host, group 4, main line
  std::string TradeHost4B;            // dealing host, group 4, backup line
  std::string TradeHost5;             // dealing host, group 5, main line
  std::string TradeHost5B;            // dealing host, group 5, backup line
  std::string TradeHostB;             // dealing host, group 1, backup line
  std::string TradeHostName;          // display name of group 1
  std::string TradeHostName2;         // display name of group 2
  std::string TradeHostName3;         // display name of group 3
  std::string TradeHostName4;         // display name of group 4
  std::string TradeHostName5;         // display name of group 5
  std::int32_t TradePort = 0;         // dealing port, group 1
  std::int32_t TradePort2 = 0;        // dealing port, group 2
  std::int32_t TradePort3 = 0;        // dealing port, group 3
  std::int32_t TradePort4 = 0;        // dealing port, group 4
  std::int32_t TradePort5 = 0;        // dealing port, group 5
  std::string UpdateHost;             // FTP host of the updater
  std::int32_t UpdatePort = 0;        // FTP port of the updater
  std::int32_t UserRegType = 0;       // 1 opens UserRegUrl, 2 hides the registration link
  std::string UserRegUrl;             // address of the registration page

  // The software title picture (the updater's window) and the company title
  // picture (the About box); null images when the file has none.
  QImage ImgSoftTitle;
  QImage ImgCompTitle;

  TSoftDistribution() = default;

  // Reads the file: the settings record, then the two pictures. The settings
  // and pictures change only when the whole file reads: a missing file, a
  // record that does not parse, a picture length past the end of the file or
  // a picture that does not decode leave them as they were and give false
  // with the reason in ErrText (GBK).
  [[nodiscard]] bool LoadDistributionFile(const std::string& fileName, std::string& errText);

  // "Distribution.dst" in the program folder, the file both programs read.
  static std::string DistributionFileName();

  DX_PROPERTIES(TSoftDistribution)
};

DX_DEFINE_PROPERTIES(TSoftDistribution, TCollectionItemEx, DX_PROP(TSoftDistribution, AdminUpdateFile),
                     DX_PROP(TSoftDistribution, ClientUpdateFile), DX_PROP(TSoftDistribution, CompanyName),
                     DX_PROP(TSoftDistribution, CompHomepage), DX_PROP(TSoftDistribution, CompShortName),
                     DX_PROP(TSoftDistribution, CustPayType), DX_PROP(TSoftDistribution, CustPayUrl),
                     DX_PROP(TSoftDistribution, DataHost), DX_PROP(TSoftDistribution, DataHost2),
                     DX_PROP(TSoftDistribution, DataPort), DX_PROP(TSoftDistribution, DataPort2),
                     DX_PROP(TSoftDistribution, ImgCompTitleClassName),
                     DX_PROP(TSoftDistribution, ImgSoftTitleClassName),
                     DX_PROP(TSoftDistribution, ManageUpdateFile), DX_PROP(TSoftDistribution, SoftHelpUrl),
                     DX_PROP(TSoftDistribution, SoftName), DX_PROP(TSoftDistribution, SoftStatement),
                     DX_PROP(TSoftDistribution, TickHPort), DX_PROP(TSoftDistribution, TickHPort2),
                     DX_PROP(TSoftDistribution, TickHPort3), DX_PROP(TSoftDistribution, TickHPort4),
                     DX_PROP(TSoftDistribution, TickHPort5), DX_PROP(TSoftDistribution, TickPort),
                     DX_PROP(TSoftDistribution, TickPort2), DX_PROP(TSoftDistribution, TickPort3),
                     DX_PROP(TSoftDistribution, TickPort4), DX_PROP(TSoftDistribution, TickPort5),
                     DX_PROP(TSoftDistribution, TradeHost), DX_PROP(TSoftDistribution, TradeHost2),
                     DX_PROP(TSoftDistribution, TradeHost2B), DX_PROP(TSoftDistribution, TradeHost3),
                     DX_PROP(TSoftDistribution, TradeHost3B), DX_PROP(TSoftDistribution, TradeHost4),
                     DX_PROP(TSoftDistribution, TradeHost4B), DX_PROP(TSoftDistribution, TradeHost5),
                     DX_PROP(TSoftDistribution, TradeHost5B), DX_PROP(TSoftDistribution, TradeHostB),
                     DX_PROP(TSoftDistribution, TradeHostName), DX_PROP(TSoftDistribution, TradeHostName2),
                     DX_PROP(TSoftDistribution, TradeHostName3), DX_PROP(TSoftDistribution, TradeHostName4),
                     DX_PROP(TSoftDistribution, TradeHostName5), DX_PROP(TSoftDistribution, TradePort),
                     DX_PROP(TSoftDistribution, TradePort2), DX_PROP(TSoftDistribution, TradePort3),
                     DX_PROP(TSoftDistribution, TradePort4), DX_PROP(TSoftDistribution, TradePort5),
                     DX_PROP(TSoftDistribution, UpdateHost), DX_PROP(TSoftDistribution, UpdatePort),
                     DX_PROP(TSoftDistribution, UserRegType), DX_PROP(TSoftDistribution, UserRegUrl))
