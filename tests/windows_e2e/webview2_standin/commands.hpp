#pragma once
#include <nlohmann/json.hpp>

namespace standin {

// A command of the test (its "do" names it), on the main thread; one it
// cannot carry out is reported as refused.
void run_command(const nlohmann::json& command);

}  // namespace standin
