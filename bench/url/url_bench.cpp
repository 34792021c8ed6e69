// Parser throughput on the kinds of addresses the shell handles: the main
// window URL, navigation targets resolved against it, international hosts,
// and the query strings of the sign-in flow.
#include <benchmark/benchmark.h>

#include <string>

#include "url/url.hpp"

namespace {

void BM_ParseAbsolute(benchmark::State& state) {
  for (auto _ : state) {
    auto parsed = url::Url::parse("https://parlora.nuvra.app/parlora/room/42?join=1#top");
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_ParseAbsolute);

void BM_ParseRelativeAgainstBase(benchmark::State& state) {
  // Parsed once outside the loop, so only the resolution against it is timed.
  const auto base = url::Url::parse("https://parlora.nuvra.app/parlora/room/42");
  for (auto _ : state) {
    // Resolving drops the last segment "42", then each ".." drops one more: /parlora/room/ becomes
    // /parlora/, then /, which gives /oidc/google/start.
    auto parsed = url::Url::parse("../../oidc/google/start?next=%2Fparlora", &*base);
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_ParseRelativeAgainstBase);

void BM_ParseInternationalHost(benchmark::State& state) {
  for (auto _ : state) {
    // The literal is split because "c" is a hex digit and would otherwise be read as part of the
    // \xBC escape.
    auto parsed = url::Url::parse("https://b\xC3\xBC" "cher.fa\xC3\x9F.example/");
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_ParseInternationalHost);

void BM_ParseIpv6Host(benchmark::State& state) {
  for (auto _ : state) {
    // Two zero runs of equal length make this the tie case for "::" shortening, and 8080 is not
    // the default port of http.
    auto parsed = url::Url::parse("http://[2001:db8:0:0:1:0:0:1]:8080/");
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_ParseIpv6Host);

void BM_AppendSignInQuery(benchmark::State& state) {
  const auto start = url::Url::parse("https://parlora.nuvra.app/oidc/google/native/start");
  const url::form::Pairs pairs = {
      {"redirect_uri", "http://127.0.0.1:53117/callback"},
      {"state", "Jd8kq2mZ0xVbT4nLr7sWc1yHe6uA9pQf"},
      {"code_challenge", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"},
      {"code_challenge_method", "S256"},
      {"client", "desktop"},
  };
  for (auto _ : state) {
    // A fresh copy each time, because appending changes the address and its query would otherwise
    // grow with every iteration; the copy is part of the measured time.
    url::Url address = *start;
    address.append_query_pairs(pairs);
    benchmark::DoNotOptimize(address);
  }
}
BENCHMARK(BM_AppendSignInQuery);

void BM_FormParse(benchmark::State& state) {
  // Exercises both form decodings: "%2F" becomes "/" in the code, and "+" becomes a space, so
  // scope reads "openid email".
  const std::string query = "code=4%2F0AbCdEf-gh_ij&state=Jd8kq2mZ0xVbT4nLr7sWc1yHe6uA9pQf&scope=openid+email";
  for (auto _ : state) {
    auto pairs = url::form::parse(query);
    benchmark::DoNotOptimize(pairs);
  }
}
BENCHMARK(BM_FormParse);

}  // namespace

BENCHMARK_MAIN();
