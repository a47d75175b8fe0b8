#ifndef KW_NAME_STATE_H
#define KW_NAME_STATE_H

#include <cstdint>
#include <map>
#include <string>

// Texts whose identifier a test has forced.
std::map<std::string, uint32_t>& forcedNameIdentifiers();

#endif
