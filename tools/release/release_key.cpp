/*
 * Creates, loads and uses the Ed25519 key that signs releases. A key from generate_key or load_key
 * goes as a plain EVP_PKEY pointer to sign_base64 and public_key_base64, whose fixed 64 and 32
 * byte buffers fit this key type alone. Failures come back as results with a message, except in
 * public_key_base64, which returns an empty string.
 */
#include "release_key.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <openssl/err.h>
#include <openssl/pem.h>

#include "text/base64.hpp"
#include "update/os_error.hpp"

namespace release {
namespace {

std::string openssl_error(const std::string& what) {
  // Takes the oldest entry off the calling thread's OpenSSL error queue. Zero means the queue is
  // empty, as when a C library call failed instead, and then `what` stands alone.
  unsigned long code = ERR_get_error();
  if (code == 0) return what;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return what + ": " + text;
}

}  // namespace

platform::Result<PrivateKey> generate_key(const std::filesystem::path& path) {
  EVP_PKEY* raw = nullptr;
  update::OwnedPkeyCtx ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1) {
    return platform::failure(openssl_error("cannot generate an Ed25519 key"));
  }
  // Takes ownership at once, so each return below frees the key.
  PrivateKey key(raw);

  // O_EXCL makes the existence test and the creation one step, so two runs cannot both claim the
  // path.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    // Saved first, because building the message may change errno.
    int err = errno;
    if (err == EEXIST) return platform::failure("'" + path.string() + "' already exists; not replacing a key");
    return platform::failure("cannot create '" + path.string() + "': " + update::os_error_text(err));
  }
  // The umask may have taken bits away, never added any; make it exact.
  ::fchmod(fd, 0600);
  // On success the stream takes over fd; only when fdopen fails must fd be closed directly.
  update::OwnedFile out(::fdopen(fd, "w"));
  if (!out) {
    ::close(fd);
    return platform::failure("cannot write '" + path.string() + "': " + update::os_error_text(errno));
  }
  // Null cipher and passphrase arguments write the PEM unencrypted. The flush pushes buffered
  // bytes out now, while a full disk can still be reported.
  if (PEM_write_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      std::fflush(out.get()) != 0) {
    std::string message = openssl_error("cannot write '" + path.string() + "'");
    // Close and remove the partial file, or O_EXCL would refuse the next attempt at this path.
    out.reset();
    ::unlink(path.c_str());
    return platform::failure(message);
  }
  return key;
}

platform::Result<PrivateKey> load_key(const std::filesystem::path& path) {
  errno = 0;
  update::OwnedFile in(std::fopen(path.c_str(), "r"));
  if (!in) return platform::failure("cannot read '" + path.string() + "': " + update::os_error_text(errno));
  PrivateKey key(PEM_read_PrivateKey(in.get(), nullptr, nullptr, nullptr));
  if (!key) return platform::failure(openssl_error("'" + path.string() + "' holds no readable private key"));
  // The PEM reader accepts other key types too, such as RSA.
  if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
    return platform::failure("'" + path.string() + "' is not an Ed25519 key");
  }
  return key;
}

std::string public_key_base64(EVP_PKEY* key) {
  std::vector<std::uint8_t> raw(32);
  std::size_t len = raw.size();
  // `len` goes in as the buffer size and comes out as the key size.
  if (EVP_PKEY_get_raw_public_key(key, raw.data(), &len) != 1 || len != 32) return {};
  return text::encode_base64(raw);
}

platform::Result<std::string> sign_base64(EVP_PKEY* key, std::string_view message) {
  std::vector<std::uint8_t> signature(64);
  std::size_t len = signature.size();
  update::OwnedMdCtx ctx(EVP_MD_CTX_new());
  // The digest argument is null because Ed25519 does its own hashing; for the same reason the
  // one-shot EVP_DigestSign is used, not update and final calls.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1 ||
      EVP_DigestSign(ctx.get(), signature.data(), &len, reinterpret_cast<const unsigned char*>(message.data()),
                     message.size()) != 1 ||
      len != 64) {
    return platform::failure(openssl_error("signing failed"));
  }
  return text::encode_base64(signature);
}

}  // namespace release
