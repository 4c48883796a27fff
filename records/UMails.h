// System broadcast messages ("mails"), pushed by the server (message 6514) and
// kept for the broadcast viewer; the list only grows during a run.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/CollectionEx.h"

class TMailItem : public TCollectionDBItem {
 public:
  std::string content;   // message text
  int32_t cType = 0;
  double dt = 0;         // time of the message
  double dtEnd = 0;
  double dtStart = 0;
  int32_t FId = 0;
  int32_t itype = 0;
  std::string mailfrom;  // sender
  std::string mailto;    // addressee
  std::string remark;
  int32_t sendok = 0;
  int32_t state = 0;
  std::string subject;   // subject line

  DX_PROPERTIES(TMailItem)
};

DX_DEFINE_PROPERTIES(TMailItem, TCollectionDBItem, DX_PROP(TMailItem, content), DX_PROP(TMailItem, cType),
                     DX_PROP_AS(TMailItem, dt, DateTime), DX_PROP_AS(TMailItem, dtEnd, DateTime),
                     DX_PROP_AS(TMailItem, dtStart, DateTime), DX_PROP(TMailItem, FId), DX_PROP(TMailItem, itype),
                     DX_PROP(TMailItem, mailfrom), DX_PROP(TMailItem, mailto), DX_PROP(TMailItem, remark),
                     DX_PROP(TMailItem, sendok), DX_PROP(TMailItem, state), DX_PROP(TMailItem, subject))

class TMails : public TCollectionDBExT<TMailItem> {};
