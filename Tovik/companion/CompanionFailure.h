#pragma once
// The errors of the phone link. They carry no text: the server turns each
// into its own sentence, and nothing about keys or stored data leaks out.

#include <exception>

enum class CompanionFailure {
  invalidInvitation,  // a pairing that cannot key a link
  invalidFrame,       // a frame that is empty, too long or badly announced
  unavailable,        // no secure randomness, or the credential store failed
};

class CompanionError : public std::exception {
 public:
  explicit CompanionError(CompanionFailure failure) : failure_(failure) {}
  CompanionFailure failure() const { return failure_; }
  const char* what() const noexcept override;

 private:
  CompanionFailure failure_;
};
