/*
 * Turns a text into "aes1:" plus base64 and back, with OpenSSL doing the cryptography. encrypt
 * draws a random nonce, runs the text through a Gcm object and joins nonce, ciphertext and tag;
 * decrypt cuts them apart again and returns the text once the tag has proved right. A Gcm object
 * serves one message: transform comes first, then make_tag or verify_tag, which finish the
 * context. derive_key keeps its results in a map for the life of the process. Unfit input throws
 * std::invalid_argument, a failed OpenSSL call std::runtime_error.
 */
#include "aes_crypto/cipher.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>

namespace aes_crypto {
namespace {

constexpr std::string_view kMark = "aes1:";
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
// OpenSSL counts in int, and base64 adds a third.
constexpr std::size_t kMaxTextBytes = 1 << 30;
// A text of the full 2^30 bytes is stored in 1,431,655,809 characters, mark included. This limit
// of 1,610,612,736 admits that and still fits an int.
constexpr std::size_t kMaxStoredBytes = kMaxTextBytes / 2 * 3;

// The salt is fixed so that one derivation serves every text under a pass phrase.
constexpr std::string_view kSalt = "kestro container cipher";
// Another cost, block size, lane count or salt derives another key, and texts already stored would
// no longer decrypt.
constexpr std::uint64_t kScryptCost = 1 << 15;
constexpr std::uint64_t kScryptBlockSize = 8;
constexpr std::uint64_t kScryptLanes = 1;
// With these parameters scrypt needs a little over 128 * 32768 * 8 bytes, which is 32 MiB. OpenSSL
// refuses to run when the need exceeds this limit, so raising the cost may mean raising it too.
constexpr std::uint64_t kScryptMaxMemoryBytes = 64 << 20;

const unsigned char* in(std::string_view bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}
unsigned char* out(std::string& bytes) { return reinterpret_cast<unsigned char*>(bytes.data()); }
int length(std::string_view bytes) { return static_cast<int>(bytes.size()); }

void check(bool succeeded) {
  if (succeeded) return;
  ERR_clear_error();  // The queue is shared with Python's ssl module.
  throw std::runtime_error("OpenSSL failed in the container cipher");
}

[[noreturn]] void refuse_foreign_text() {
  throw std::invalid_argument("cannot decrypt: this is not a text made by encrypt_text");
}

std::string to_base64(std::string_view bytes) {
  // EVP_EncodeBlock ends with a NUL that its result does not count. For 28 bytes the buffer has 30
  // / 3 * 4 + 1 = 41 characters, and the resize cuts it to 40.
  std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
  text.resize(EVP_EncodeBlock(out(text), in(bytes), length(bytes)));
  return text;
}

std::string from_base64(std::string_view text) {
  std::string bytes(text.size() / 4 * 3, '\0');
  const int padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  // EVP_DecodeBlock counts padding as zero bytes: "QQ==" gives 3, and 3 - 2 leaves the one real
  // byte. A failure is -1 and stays negative whatever is subtracted.
  const int size = EVP_DecodeBlock(out(bytes), in(text), length(text)) - padding;
  if (size < 0) refuse_foreign_text();
  bytes.resize(size);
  // OpenSSL overlooks blanks and spare bits, but an altered text must never pass.
  if (to_base64(bytes) != text) refuse_foreign_text();
  return bytes;
}

// One message's way through the cipher.
class Gcm {
 public:
  // The values are those of the `enc` flag that EVP_CipherInit_ex takes.
  enum Direction { kDecrypt = 0, kEncrypt = 1 };

  Gcm(Direction direction, std::string_view key, std::string_view nonce) {
    // OpenSSL gets a bare pointer and would read 32 bytes from a shorter key as well.
    if (key.size() != kKeyBytes) throw std::invalid_argument("the key must have 32 bytes");
    // Looking the algorithm up takes longer than a small message does.
    static const EVP_CIPHER* const algorithm = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    check(algorithm != nullptr && context_ != nullptr);
    // The nonce goes in without a length, too: the context reads 12 bytes, the default for GCM, so
    // kNonceBytes cannot change alone.
    check(EVP_CipherInit_ex(context_.get(), algorithm, nullptr, in(key), in(nonce), direction) ==
          1);
  }

  std::string transform(std::string_view input) {
    // GCM works as a stream, so the output is exactly as long as the input, and an empty text
    // gives an empty result.
    std::string output(input.size(), '\0');
    int written = 0;
    check(EVP_CipherUpdate(context_.get(), out(output), &written, in(input), length(input)) == 1);
    return output;
  }

  std::string make_tag() {
    std::string tag(kTagBytes, '\0');
    // The tag covers the whole message and can be read only after the final step.
    check(finish());
    check(EVP_CIPHER_CTX_ctrl(context_.get(), EVP_CTRL_GCM_GET_TAG, length(tag), out(tag)) == 1);
    return tag;
  }

  bool verify_tag(std::string tag) {
    // The expected tag must be in place before the final step, which does the comparison. False
    // means that it did not match.
    check(EVP_CIPHER_CTX_ctrl(context_.get(), EVP_CTRL_GCM_SET_TAG, length(tag), out(tag)) == 1);
    return finish();
  }

 private:
  bool finish() {
    unsigned char rest[EVP_MAX_BLOCK_LENGTH];  // GCM holds nothing back, but OpenSSL wants room.
    int written = 0;
    return EVP_CipherFinal_ex(context_.get(), rest, &written) == 1;
  }

  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context_{EVP_CIPHER_CTX_new(),
                                                                           EVP_CIPHER_CTX_free};
};

}  // namespace

const std::string& derive_key(const std::string& pass_phrase) {
  static std::map<std::string, std::string> keys;
  if (const auto known = keys.find(pass_phrase); known != keys.end()) return known->second;

  std::string key(kKeyBytes, '\0');
  check(EVP_PBE_scrypt(pass_phrase.data(), pass_phrase.size(), in(kSalt), kSalt.size(), kScryptCost,
                       kScryptBlockSize, kScryptLanes, kScryptMaxMemoryBytes, out(key),
                       key.size()) == 1);
  // Map nodes do not move, so the returned reference stays valid while other pass phrases are
  // added. A failed derivation throws before this and leaves nothing remembered.
  return keys.emplace(pass_phrase, std::move(key)).first->second;
}

std::string encrypt(std::string_view key, std::string_view plain) {
  if (plain.size() > kMaxTextBytes) throw std::invalid_argument("cannot encrypt more than 1 GiB");
  std::string message(kNonceBytes, '\0');
  check(RAND_bytes(out(message), length(message)) == 1);

  // At this point `message` is just the nonce. Ciphertext and tag are appended in the order in
  // which decrypt cuts them off.
  Gcm gcm(Gcm::kEncrypt, key, message);
  message += gcm.transform(plain);
  message += gcm.make_tag();
  return std::string(kMark) + to_base64(message);
}

std::string decrypt(std::string_view key, std::string_view stored) {
  if (!stored.starts_with(kMark) || stored.size() > kMaxStoredBytes) refuse_foreign_text();
  const std::string bytes = from_base64(stored.substr(kMark.size()));
  // The shortest message, for an empty text, has 12 + 16 = 28 bytes. With fewer than 16 the
  // subtraction below would wrap around.
  if (bytes.size() < kNonceBytes + kTagBytes) refuse_foreign_text();

  const std::string_view message = bytes;
  const std::size_t tag_at = message.size() - kTagBytes;
  Gcm gcm(Gcm::kDecrypt, key, message.substr(0, kNonceBytes));
  // Deciphered but not yet proved genuine, so it must not leave this function before verify_tag
  // has agreed.
  std::string plain = gcm.transform(message.substr(kNonceBytes, tag_at - kNonceBytes));
  if (!gcm.verify_tag(bytes.substr(tag_at))) {
    throw std::invalid_argument("cannot decrypt: wrong pass phrase, or the text was altered");
  }
  return plain;
}

}  // namespace aes_crypto
