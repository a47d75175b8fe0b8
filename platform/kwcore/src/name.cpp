/*
 * Gives a name's text a 32-bit identifier, taken from a table of forced values if listed there and
 * otherwise hashed.
 */
#include "kwName.h"

#include <map>
#include <string>

#include "nameState.h"

std::map<std::string, uint32_t>& forcedNameIdentifiers() {
  // Built on the first call, so names constructed during static initialisation can already use it.
  static std::map<std::string, uint32_t> forced;
  return forced;
}

// 32-bit FNV-1a over the bytes of the text.
static uint32_t hashText(const char* text) {
  uint32_t hash = 2166136261u;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    hash ^= *p;
    hash *= 16777619u;
  }
  return hash;
}

uint32_t kwCName::identifierOf(const char* text) {
  // Null counts as empty text, matching what the constructor stores.
  if (!text) text = "";
  const auto& forced = forcedNameIdentifiers();
  if (!forced.empty()) {
    const auto it = forced.find(text);
    if (it != forced.end()) return it->second;
  }
  return hashText(text);
}

kwCName::kwCName() : text(), id(identifierOf("")) {}

kwCName::kwCName(const char* t) : text(t ? t : ""), id(identifierOf(t)) {}

kwCName::~kwCName() = default;
