// AES-256-GCM under a key derived from a pass phrase. Plain C++: no Python in here.
//
// The stored form is "aes1:" and then, in base64, a 12-byte nonce, the ciphertext and a 16-byte
// tag. The mark stands for all of it, the derivation included; stored containers rely on that.
#pragma once

#include <string>
#include <string_view>

namespace aes_crypto {

// Slow by design the first time a process sees a pass phrase, remembered after that. Not
// thread-safe: the interpreter lock guards what is remembered.
const std::string& derive_key(const std::string& pass_phrase);

std::string encrypt(std::string_view key, std::string_view plain);

// Throws std::invalid_argument unless `stored` is exactly what encrypt gave under this key.
std::string decrypt(std::string_view key, std::string_view stored);

}  // namespace aes_crypto
