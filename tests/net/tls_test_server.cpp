#include "tls_test_server.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

#include "loopback_socket.hpp"

namespace testing_http {
namespace {

// Turns a failed OpenSSL call into an exception that names the step, so a broken setup shows up
// there and not later as a puzzling client error.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("TLS test server: ") + what);
}

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

Key new_key() {
  Key key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  check(key != nullptr, "key generation failed");
  return key;
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context names both certificates because some values are computed from them: "hash" from
  // the subject's key, "keyid:always" from the issuer's key identifier.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "extension failed");
  // Adds a copy, so the extension made here still has to be freed.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for `key` named `common_name`, signed by the issuer (itself
// when none is given).
Cert new_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key, bool authority) {
  // Gives each certificate made in this process its own serial number, also when several servers
  // are built at once.
  static std::atomic<long> serial{1};
  Cert cert(X509_new(), &X509_free);
  check(cert != nullptr, "certificate failed");
  // The field counts from zero, so 2 means X.509 version 3, which extensions require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  // Valid from an hour ago until a day from now, which leaves room for small clock differences.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  // The key must be set before the extensions, since the subject key identifier is a hash of it.
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // Without an issuer the certificate is its own signer, which makes it a self-signed root.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (authority) {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    // Clients connect by address, and the host check then looks for an IP entry here; the common
    // name alone would not satisfy it.
    add_extension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1");
    add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
  }
  // Comes after the subject key identifier: for a self-signed authority the signer is this same
  // certificate, and the identifier to copy must already be there.
  add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  // Signing comes last because the signature covers everything set above; a later change would
  // invalidate it.
  check(X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) > 0, "signing failed");
  return cert;
}

std::string pem_of(X509* cert) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  PEM_write_bio_X509(bio.get(), cert);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  // data points into the BIO's own buffer, so the text is copied out before the BIO is freed.
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

// Defined here so that users of the header need no OpenSSL headers.
struct TlsTestServer::Tls {
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context{nullptr, &SSL_CTX_free};
};

// Makes a new key on each call, so its certificate cannot vouch for any server's, even though it
// is built in the same way as a real test authority.
std::string unrelated_ca_pem() {
  Key key = new_key();
  Cert ca = new_certificate(key.get(), "Unrelated Test CA", nullptr, nullptr, true);
  return pem_of(ca.get());
}

TlsTestServer::TlsTestServer(Handler handler) : handler_(std::move(handler)), tls_(std::make_unique<Tls>()) {
  Key ca_key = new_key();
  Cert ca = new_certificate(ca_key.get(), "Test CA", nullptr, nullptr, true);
  Key server_key = new_key();
  Cert server = new_certificate(server_key.get(), "127.0.0.1", ca.get(), ca_key.get(), false);
  ca_pem_ = pem_of(ca.get());

  tls_->context.reset(SSL_CTX_new(TLS_server_method()));
  check(tls_->context != nullptr, "context failed");
  // The context takes its own references to the certificate and key, so the local owners may
  // release theirs when the constructor ends. The authority's key is not kept at all; only its
  // certificate lives on, in ca_pem_.
  check(SSL_CTX_use_certificate(tls_->context.get(), server.get()) == 1, "certificate not usable");
  check(SSL_CTX_use_PrivateKey(tls_->context.get(), server_key.get()) == 1, "key not usable");

  listen_fd_ = listen_on_loopback(port_);
  // Started last, because workers use tls_ and handler_ as soon as a connection comes in.
  acceptor_ = std::thread([this] { accept_loop(); });
}

TlsTestServer::~TlsTestServer() {
  // The acceptor notices this after at most one poll interval. Workers are not interrupted: each
  // finishes its connection, and one that waits on a silent client is released by the receive
  // timeout set in serve().
  stopping_ = true;
  acceptor_.join();
  ::close(listen_fd_);
  for (auto& w : workers_) w.join();
}

std::string TlsTestServer::base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> TlsTestServer::targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

void TlsTestServer::accept_loop() {
  while (!stopping_) {
    int fd = accept_when_ready(listen_fd_);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

void TlsTestServer::serve(int fd) {
  // A client that gives up mid-handshake must not hold the server's end.
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(tls_->context.get()), &SSL_free);
  // The SSL object uses the descriptor without owning it, so it is closed separately at the end.
  SSL_set_fd(ssl.get(), fd);
  // Fails when the client rejects the certificate, as in the test with an unrelated authority; the
  // connection is then closed without recording a target.
  if (SSL_accept(ssl.get()) == 1) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      int n = SSL_read(ssl.get(), buffer, sizeof buffer);
      if (n <= 0) break;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    auto first_space = head.find(' ');
    auto second_space = head.find(' ', first_space + 1);
    // Both spaces of the request line are needed to cut out the target, so a connection that ended
    // before sending them gets no answer.
    if (first_space != std::string::npos && second_space != std::string::npos) {
      std::string target = head.substr(first_space + 1, second_space - first_space - 1);
      {
        std::lock_guard lock(mutex_);
        targets_.push_back(target);
      }
      const std::string answer = handler_(target);
      SSL_write(ssl.get(), answer.data(), static_cast<int>(answer.size()));
    }
    // Sends the TLS closing message, so the client can tell a finished answer from a connection
    // that was cut.
    SSL_shutdown(ssl.get());
  }
  // OpenSSL keeps errors in a queue per thread; a failed handshake or read can leave entries
  // there.
  ERR_clear_error();
  ::close(fd);
}

}  // namespace testing_http
