#pragma once
// Sends this process's standard error stream (fd 2, any thread) to a file
// while alive, so tests can read diagnostic lines.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>

namespace test_support {

class StderrCapture {
 public:
  StderrCapture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nuvra-stderr-XXXXXX").string();
    int fd = mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    path_ = pattern;
    std::cerr.flush();
    saved_ = dup(2);
    dup2(fd, 2);
    close(fd);
  }
  ~StderrCapture() {
    std::cerr.flush();
    dup2(saved_, 2);
    close(saved_);
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  std::string text() const {
    std::cerr.flush();
    std::ifstream in(path_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Polls until the captured text contains `needle` or ten seconds pass.
  bool wait_for(const std::string& needle) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (text().find(needle) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  std::filesystem::path path_;
  int saved_ = -1;
};

}  // namespace test_support
