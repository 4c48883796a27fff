// Secrets kept in a user's files (saved passwords) in protected form.
//
// A value is sealed with a libsodium secret box (XSalsa20-Poly1305) under a
// per-user key of 32 random bytes. The key lives in a file of mode 0600 in the
// user's configuration folder ($XDG_CONFIG_HOME/dexaro, else ~/.config/dexaro),
// created on first use; tests point it elsewhere with SetSecretKeyFolder.
//
// The stored text is the marker "dxsb1:" followed by the URL-safe Base64 (no
// padding) of nonce and box. A value without the marker is clear text (a file
// written before protection, or edited by hand). Nothing here logs a secret.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view kProtectedSecretMarker = "dxsb1:";
inline constexpr const char* kSecretKeyFileName = "secret.key";

// The folder the key file is kept in: the override when one is set, else
// $XDG_CONFIG_HOME/dexaro (~/.config/dexaro when that is unset).
std::filesystem::path SecretKeyFolder();
// Points the key file to another folder (tests); an empty path restores the default.
void SetSecretKeyFolder(const std::filesystem::path& folder);
std::filesystem::path SecretKeyFile();

// True when the stored text carries the protection marker.
bool IsProtectedSecret(std::string_view stored);

// The protected form of Clear; the empty text stays empty. nullopt when no key
// could be read or created (the caller then stores nothing).
std::optional<std::string> ProtectSecret(std::string_view clear);

// The clear value of a stored text: an unmarked text is returned as it is; a
// marked one is opened with the user's key. nullopt when a marked value does
// not open (another user's key, damaged text, no key file).
std::optional<std::string> UnprotectSecret(std::string_view stored);
