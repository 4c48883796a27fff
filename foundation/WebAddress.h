// Opening a web address in the user's browser. Only checked http and https
// addresses reach the browser service; the desktop's one is installed by
// foundation/ui over QDesktopServices::openUrl. Until then addresses are
// refused with a log line.
#pragma once

#include <memory>
#include <string>

class IUrlOpenerService {
 public:
  virtual ~IUrlOpenerService() = default;
  // Hands a checked address (UTF-8, encoded) to the browser; true when the
  // browser took it.
  virtual bool OpenCheckedUrl(const std::string& url) = 0;
};

// The service in force; never null.
std::shared_ptr<IUrlOpenerService> GetUrlOpenerService();
// Installs a service; null puts back the default one (no browser: refused).
void SetUrlOpenerService(std::shared_ptr<IUrlOpenerService> service);

// Opens a web address (GBK) in the default browser: nothing for an empty
// address; "http://" is put in front unless the address contains "http" (or
// when it has no scheme at all); then only a valid http or https address with
// a host is opened, anything else is refused and logged. True when the
// address was handed to the browser.
bool OpenUrl(const std::string& address);
