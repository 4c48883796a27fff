#include "foundation/WebAddress.h"

#include "foundation/DebugLog.h"
#include "foundation/GbkText.h"
#include "foundation/ServiceSlot.h"

#include <QUrl>

namespace {

// No browser installed: every address is refused with a log line.
class TNoBrowserService : public IUrlOpenerService {
 public:
  bool OpenCheckedUrl(const std::string& url) override {
    WriteLogFmt("OpenUrl: no browser to open \"%s\"", url);
    return false;
  }
};

using TSlot = TServiceSlot<IUrlOpenerService, TNoBrowserService>;

}  // namespace

std::shared_ptr<IUrlOpenerService> GetUrlOpenerService() { return TSlot::Get(); }

void SetUrlOpenerService(std::shared_ptr<IUrlOpenerService> service) { TSlot::Set(std::move(service)); }

bool OpenUrl(const std::string& address) {
  if (address.empty()) return false;
  // An address that names http anywhere is taken as it is; any other gets
  // "http://" in front, and so does one that turns out to have no scheme.
  std::string full = address.find("http") != std::string::npos ? address : "http://" + address;
  QUrl url(GbkToQString(full).trimmed(), QUrl::TolerantMode);
  if (url.scheme().isEmpty()) {
    full = "http://" + full;
    url = QUrl(GbkToQString(full).trimmed(), QUrl::TolerantMode);
  }
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
      url.host().isEmpty()) {
    WriteLogFmt("OpenUrl: refused \"%s\" (only http and https addresses are opened)", full);
    return false;
  }
  const QByteArray encoded = url.toEncoded();
  return GetUrlOpenerService()->OpenCheckedUrl(std::string(encoded.constData(), static_cast<std::size_t>(encoded.size())));
}
