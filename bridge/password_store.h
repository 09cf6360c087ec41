// The bridge's device access password between starts of the program: kept only
// encrypted for the current Windows user (the system's data-protection API), in a file
// of the user's application data. There is no built-in password.
#pragma once
#include <string>

enum { BRIDGE_PASSWORD_LENGTH = 8 };

// A password of exactly eight ASCII digits.
bool IsBridgePassword(const char *text);

// The stored password into out (9 bytes, zero-terminated); false when none is stored or
// the file cannot be decrypted for this user. The caller wipes out after use.
bool LoadBridgePassword(char out[BRIDGE_PASSWORD_LENGTH + 1]);
bool HasBridgePassword();
// Encrypts and stores a password (IsBridgePassword); false when it could not be stored.
bool SaveBridgePassword(const char *password);

// The file that holds the encrypted password; empty: the default in the user's
// application data. For tests.
void SetBridgePasswordFile(const std::wstring &path);
std::wstring BridgePasswordFile();
