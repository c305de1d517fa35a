/*
 * Hands the arguments, without the program name, to BridgeEntry and exits with its result.
 */
#include "BridgeEntry.h"

int main(int argc, char** argv) {
  return BridgeEntry::run(std::vector<std::string>(argv + 1, argv + argc));
}
