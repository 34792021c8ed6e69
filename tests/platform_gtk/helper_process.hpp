#pragma once
// A program a test starts on the virtual display (a tray host, a window
// manager) and ends, by its process id, when the test is done.
#include <sys/types.h>

#include <string>
#include <vector>

namespace gtk_test {

class HelperProcess {
 public:
  // Starts argv[0] from PATH; started() is false when it is not installed.
  explicit HelperProcess(const std::vector<std::string>& argv);
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

}  // namespace gtk_test
