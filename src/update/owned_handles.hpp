#pragma once
#include <cstdio>
#include <memory>

#include <openssl/evp.h>

namespace update {

// Owners of the C library handles the updater and the release tool hold:
// each frees its handle the way that library asks for.
struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

using OwnedFile = std::unique_ptr<std::FILE, FileClose>;
using OwnedMdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using OwnedPkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using OwnedPkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

}  // namespace update
