/*
 * Drives the retry logic without a browser or a clock. A fake engine writes each request it gets
 * into a log, while the tests play the real engine's part by reporting loads, failures and timer
 * firings, and then compare the log as a whole, order included. The delay steps and the failure
 * page's HTML are plain functions and are checked on their own.
 */
#include "page_load_retry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "retry_delay.hpp"

namespace {

TEST(RetryDelay, WaitsDoubleFromOneSecondAndStopAtThirty) {
  std::vector<unsigned> waits;
  unsigned wait = 0;
  // Each result goes back in as the next input, starting from 0. After 16 the doubled 32 is cut to
  // 30, and 30 stays 30.
  for (int i = 0; i < 9; ++i) waits.push_back(wait = platform::next_retry_delay_seconds(wait));
  EXPECT_EQ(waits, (std::vector<unsigned>{1, 2, 4, 8, 16, 30, 30, 30, 30}));
}

// An engine that records what the retry asks of it, and whose loads the
// test reports back as the engine would.
struct Engine {
  std::vector<std::string> log;
  // The callbacks capture this, so an Engine has to stay where it was built: a copy would go on
  // writing to the first one's log.
  platform::PageLoadRetry retry{platform::PageLoadRetry::Primitives{
      [this](const std::string& url) { log.push_back("load " + url); },
      [this] { log.push_back("reload"); },
      [this](const std::string&, const std::string& url) { log.push_back("failure page " + url); },
      [this](unsigned seconds) { log.push_back("timer " + std::to_string(seconds)); },
      [this] { log.push_back("cancel"); }}};
  void page_loads() {
    retry.load_started();
    retry.load_committed();
  }
};

TEST(PageLoadRetry, AFailedPageIsShownAsSuchAndTriedAgainLaterAndLater) {
  Engine engine;
  const std::string url = "https://parlora.example/app";
  engine.retry.load_failed(url, "connection refused");
  engine.page_loads();  // the failure page itself: no success
  engine.retry.timer_fired();
  engine.retry.load_failed(url, "connection refused");
  engine.page_loads();
  engine.retry.timer_fired();
  EXPECT_EQ(engine.log, (std::vector<std::string>{"timer 1", "failure page " + url, "load " + url, "timer 2",
                                                  "failure page " + url, "load " + url}));

  // It comes: no more tries, and the next failure waits 1 s again.
  engine.log.clear();
  engine.page_loads();
  engine.retry.timer_fired();
  engine.retry.load_failed(url, "reset");
  // The successful load cancels the timer, and the firing reported after it adds no entry.
  EXPECT_EQ(engine.log, (std::vector<std::string>{"cancel", "timer 1", "failure page " + url}));
}

TEST(PageLoadRetry, TheReloadKeyTriesTheFailedPageAtOnceOrElseReloads) {
  Engine engine;
  engine.retry.reload();
  engine.retry.load_failed("https://parlora.example/", "timed out");
  engine.page_loads();
  engine.log.clear();
  // The failed address is still remembered although the failure page has loaded, so that address
  // is loaded and not the failure page again.
  engine.retry.reload();
  EXPECT_EQ(engine.log, (std::vector<std::string>{"cancel", "load https://parlora.example/"}));
}

TEST(PageLoadRetry, TheFailurePageShowsAddressAndReasonAsText) {
  const std::string page =
      platform::load_failure_page("https://parlora.example/?q=<script>alert(1)</script>&x=\"y\"", "bad <b>gateway</b>");
  EXPECT_NE(page.find("The page could not be loaded"), std::string::npos);
  EXPECT_NE(page.find("?q=&lt;script&gt;alert(1)&lt;/script&gt;&amp;x=&quot;y&quot;"), std::string::npos);
  EXPECT_NE(page.find("bad &lt;b&gt;gateway&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_NE(platform::load_failure_page("https://x/", "").find("unknown error"), std::string::npos);
}

}  // namespace
