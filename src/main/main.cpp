#include "lib/run.hpp"

int main() { return lib::run(); }
