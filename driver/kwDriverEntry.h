// The driver library's only export: makes and destroys the one render context.
#ifndef KW_DRIVER_ENTRY_H
#define KW_DRIVER_ENTRY_H

class kwCRenderContext;

#if defined(_WIN32)
#define KW_DRIVER_EXPORT __declspec(dllexport)
#else
#define KW_DRIVER_EXPORT __attribute__((visibility("default")))
#endif

// The driver's only export. create true: the one render context, made on
// the first call (null when it cannot be allocated; the next call tries
// again). create false: destroys it, whatever the number of earlier calls,
// and answers null.
extern "C" KW_DRIVER_EXPORT kwCRenderContext* kwDriverEntry(bool create);

// The signature the engine resolves with dlsym.
typedef kwCRenderContext* (*kwDriverEntryFunction)(bool create);

#endif
