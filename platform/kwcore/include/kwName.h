#ifndef KW_NAME_H
#define KW_NAME_H

#include <cstdint>
#include <string>

// The engine's name: a text and a 32-bit identifier that is equal for equal
// texts. Lookups compare the identifier first and the text after it, so two
// different texts that share an identifier are still told apart.
class kwCName {
 public:
  kwCName();
  kwCName(const char* text);  // NOLINT: names are built from texts implicitly
  kwCName(const kwCName&) = default;
  kwCName& operator=(const kwCName&) = default;
  ~kwCName();

  const char* getString() const { return text.c_str(); }
  uint32_t getId() const { return id; }

  // Identifier, then the bytes including the terminator (case-sensitive).
  bool operator==(const kwCName& other) const { return id == other.id && text == other.text; }
  bool operator!=(const kwCName& other) const { return !(*this == other); }

  // The identifier that a text gets.
  static uint32_t identifierOf(const char* text);

 private:
  std::string text;
  uint32_t id;
};

#endif
