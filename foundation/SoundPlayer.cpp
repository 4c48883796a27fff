#include "foundation/SoundPlayer.h"

#include "foundation/FileUtil.h"
#include "foundation/ServiceSlot.h"

#include <canberra.h>

#include <mutex>

namespace {

class TCanberraSoundPlayer : public ISoundPlayerService {
 public:
  bool PlayFile(const std::string& path) override {
    static std::mutex mutex;
    // One context for the program's lifetime: a sound keeps playing after the
    // call returns, which needs its context alive.
    static TCanberraContext holder;
    std::lock_guard<std::mutex> lock(mutex);
    if (!holder.ctx) {
      if (ca_context_create(&holder.ctx) != CA_SUCCESS) {
        holder.ctx = nullptr;
        return false;
      }
    }
    const int rc = ca_context_play(holder.ctx, 0, CA_PROP_MEDIA_FILENAME, path.c_str(), nullptr);
    if (rc != CA_SUCCESS) {
      // No sound device or no backend: give the context up, a later call
      // tries again from scratch.
      ca_context_destroy(holder.ctx);
      holder.ctx = nullptr;
      return false;
    }
    return true;
  }

 private:
  struct TCanberraContext {
    ca_context* ctx = nullptr;
    ~TCanberraContext() {
      if (ctx) ca_context_destroy(ctx);
    }
  };
};

using TSlot = TServiceSlot<ISoundPlayerService, TCanberraSoundPlayer>;

}  // namespace

std::shared_ptr<ISoundPlayerService> GetSoundPlayerService() { return TSlot::Get(); }

void SetSoundPlayerService(std::shared_ptr<ISoundPlayerService> service) { TSlot::Set(std::move(service)); }

bool PlaySoundFile(const std::string& path) {
  if (!FileExists(path)) return false;
  return GetSoundPlayerService()->PlayFile(path);
}
