/*
 * Hands out references, so a caller can replace each value as well as read it.
 */
#ifndef KW_ENGINE_STATE_H
#define KW_ENGINE_STATE_H

#include <cstdint>

class kwCRenderContext;

kwCRenderContext*& activeContextSlot();
int32_t& frameCountSlot();
uint32_t& timeSlot();

#endif
