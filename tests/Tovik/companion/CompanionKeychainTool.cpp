// Runs one credential-store call against the session bus in the
// environment and prints its outcome: "none", "loaded" and the JSON,
// "saved", "removed" or "unavailable". `save` reads the JSON on stdin.
#include <iostream>
#include <iterator>
#include <string>

#include "CompanionFailure.h"
#include "CompanionKeychain.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string command = argv[1];
  CompanionKeychain keychain;
  try {
    if (command == "load") {
      const auto credential = keychain.load();
      std::cout << (credential ? "loaded " + credential->toJSON().dump() : std::string("none")) << std::endl;
    } else if (command == "save") {
      const std::string json{std::istreambuf_iterator<char>(std::cin), {}};
      keychain.save(CompanionCredential::fromJSON(nlohmann::json::parse(json)));
      std::cout << "saved" << std::endl;
    } else if (command == "remove") {
      keychain.remove();
      std::cout << "removed" << std::endl;
    } else {
      return 2;
    }
  } catch (const CompanionError& error) {
    std::cout << (error.failure() == CompanionFailure::unavailable ? "unavailable" : "failed") << std::endl;
  }
  return 0;
}
