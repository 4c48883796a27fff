// Playing a sound file. The real player is libcanberra; any error of the
// sound library (no device, no backend) means "no sound".
#pragma once

#include <memory>
#include <string>

class ISoundPlayerService {
 public:
  virtual ~ISoundPlayerService() = default;
  // Starts playing an existing sound file (UTF-8 path) without waiting; true
  // when playing started.
  virtual bool PlayFile(const std::string& path) = 0;
};

// The service in force; never null.
std::shared_ptr<ISoundPlayerService> GetSoundPlayerService();
// Installs a service; null puts back the real one.
void SetSoundPlayerService(std::shared_ptr<ISoundPlayerService> service);

// Starts playing a sound file (UTF-8 path) without waiting; nothing when the
// file does not exist or there is no sound. True when playing started.
bool PlaySoundFile(const std::string& path);
