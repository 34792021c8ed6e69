/*
 * Decides whether 32 bytes decode to a curve point by solving the curve equation for x^2 and
 * testing whether that has a root, without computing x itself. Numbers are OpenSSL BIGNUMs held in
 * owning pointers, and a failed allocation or calculation ends in false, the same answer as for an
 * invalid point.
 */
#include "update/ed25519_point.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include <openssl/bn.h>

namespace update {
namespace {

struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
struct CtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

Bn bn() { return Bn(BN_new()); }

// Null when the parse fails; the caller tests for that.
Bn from_decimal(const char* text) {
  BIGNUM* b = nullptr;
  BN_dec2bn(&b, text);
  return Bn(b);
}

}  // namespace

bool is_valid_ed25519_point(std::span<const std::uint8_t, 32> encoded) {
  std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
  if (!ctx) return false;

  // p = 2^255 - 19, d = -121665 / 121666 mod p.
  Bn p = from_decimal("57896044618658097711785492504343953926634992332820282019728792003956564819949");
  Bn d = from_decimal("37095705934669439343138083508754565189542113879843219016388785533085940283555");

  std::array<std::uint8_t, 32> y_bytes{};
  std::copy(encoded.begin(), encoded.end(), y_bytes.begin());
  // The top bit of the last byte is the sign of x; the other 255 bits are y, least significant
  // byte first.
  bool sign = (y_bytes[31] & 0x80) != 0;
  y_bytes[31] &= 0x7F;

  Bn y(BN_lebin2bn(y_bytes.data(), static_cast<int>(y_bytes.size()), nullptr));
  if (!p || !d || !y) return false;
  // Without this the 19 values from p to 2^255 - 1 would be read as second spellings of 0 to 18.
  if (BN_cmp(y.get(), p.get()) >= 0) return false;

  // u = y^2 - 1, v = d y^2 + 1, w = u / v.
  Bn y2 = bn(), u = bn(), v = bn(), v_inv = bn(), w = bn(), e = bn(), legendre = bn();
  if (!y2 || !u || !v || !v_inv || !w || !e || !legendre) return false;
  bool ok = BN_mod_sqr(y2.get(), y.get(), p.get(), ctx.get()) &&
            BN_mod_sub(u.get(), y2.get(), BN_value_one(), p.get(), ctx.get()) &&
            BN_mod_mul(v.get(), d.get(), y2.get(), p.get(), ctx.get()) &&
            BN_mod_add(v.get(), v.get(), BN_value_one(), p.get(), ctx.get()) &&
            BN_mod_inverse(v_inv.get(), v.get(), p.get(), ctx.get()) != nullptr &&
            BN_mod_mul(w.get(), u.get(), v_inv.get(), p.get(), ctx.get());
  if (!ok) return false;

  // y = 1 gives u = 0 and ends here.
  if (BN_is_zero(w.get())) return !sign;  // x = 0 has no negative form

  // Euler's criterion: w^((p-1)/2) is 1 for a square, p-1 otherwise.
  ok = BN_sub(e.get(), p.get(), BN_value_one()) && BN_rshift1(e.get(), e.get()) &&
       BN_mod_exp(legendre.get(), w.get(), e.get(), p.get(), ctx.get());
  return ok && BN_is_one(legendre.get());
}

}  // namespace update
