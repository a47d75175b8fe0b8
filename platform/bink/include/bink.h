// Video API of the binkw32 library: open a video file, decode its frames one
// after the other into memory the caller locked, in the pixel layout the
// caller names, and pace them at the video's frame rate.
#ifndef BINK_H
#define BINK_H

#include <stdint.h>

#ifdef _WIN32
#define BINKAPI __declspec(dllimport)
#elif defined(__GNUC__)
#define BINKAPI __attribute__((visibility("default")))
#else
#define BINKAPI
#endif
#ifdef BINK_BUILDING_LIBRARY
#undef BINKAPI
#ifdef _WIN32
#define BINKAPI __declspec(dllexport)
#else
#define BINKAPI __attribute__((visibility("default")))
#endif
#endif

typedef uint32_t U32;
typedef int32_t S32;

#ifdef __cplusplus
struct IDirect3DSurface8;
extern "C" {
#else
typedef struct IDirect3DSurface8 IDirect3DSurface8;
#endif

// An open video. The fields are read directly by the caller; the library
// keeps its own state behind them.
typedef struct BINK {
  U32 Width;  // pixels per row of a frame
  U32 Height;  // rows of a frame
  U32 Frames;  // frames in the video
  U32 FrameNum;  // the current frame, 1 after BinkOpen, Frames at the last frame
  U32 LastFrameNum;  // the frame decoded last, 0 before the first BinkDoFrame
  U32 FrameRate;  // frames per FrameRateDiv seconds
  U32 FrameRateDiv;
  U32 ReadError;  // non-zero once reading the file failed
  U32 OpenFlags;  // the flags given to BinkOpen
} BINK, *HBINK;

// ---- BinkOpen flags
#define BINKSNDTRACK 0x00004000u
#define BINKNOSKIP 0x00080000u
#define BINKSIMULATE 0x00400000u  // read at the rate given to BinkSetSimulate

// ---- BinkCopyToBuffer flags: a surface type in the low bits
#define BINKSURFACE8P 0
#define BINKSURFACE24 1
#define BINKSURFACE24R 2
#define BINKSURFACE32 3  // B, G, R, unused byte in memory (X8R8G8B8)
#define BINKSURFACE32R 4
#define BINKSURFACE32A 5  // B, G, R, A in memory (A8R8G8B8)
#define BINKSURFACE32RA 6
#define BINKSURFACE4444 7
#define BINKSURFACE5551 8
#define BINKSURFACE555 9  // X1R5G5B5
#define BINKSURFACE565 10  // R5G6B5
#define BINKSURFACE655 11
#define BINKSURFACE664 12
#define BINKSURFACEYUY2 13
#define BINKSURFACEUYVY 14
#define BINKSURFACEYV12 15
#define BINKSURFACEMASK 15
#define BINKCOPYALL 0x80000000u

// ---- Sound output
typedef struct BINKSND BINKSND;
typedef S32 (*BINKSNDOPEN)(BINKSND* sound, U32 frequency, S32 bits, S32 channels, U32 flags, HBINK bink);
typedef BINKSNDOPEN (*BINKSNDSYSOPEN)(U32 param);

// The DirectSound output; param is the DirectSound object, 0 for the library's own.
BINKAPI BINKSNDOPEN BinkOpenDirectSound(U32 param);
// Chooses the sound output of the videos opened afterwards; non-zero on success.
BINKAPI S32 BinkSetSoundSystem(BINKSNDSYSOPEN open, U32 param);

// ---- Opening and closing
// The data rate in bytes per second that BINKSIMULATE reads at.
BINKAPI void BinkSetSimulate(U32 bytesPerSecond);
// Null when the file is missing, cannot be read or holds no video the
// library decodes; BinkGetError then says why.
BINKAPI HBINK BinkOpen(const char* name, U32 flags);
BINKAPI void BinkClose(HBINK bink);
BINKAPI const char* BinkGetError(void);

// ---- Sound
// 32768 is full volume, 0 silence.
BINKAPI void BinkSetVolume(HBINK bink, U32 trackId, S32 volume);

// ---- Frames
// Non-zero while the current frame is not yet due.
BINKAPI S32 BinkWait(HBINK bink);
// Decodes the current frame; 0 on success.
BINKAPI S32 BinkDoFrame(HBINK bink);
// Writes the decoded frame into dest: Width columns and at most destHeight
// rows, pitch bytes apart, starting at (destX, destY), in the surface type of
// flags. 0 when the frame was written.
BINKAPI S32 BinkCopyToBuffer(HBINK bink, void* dest, S32 destPitch, U32 destHeight, U32 destX, U32 destY, U32 flags);
// Moves on to the next frame.
BINKAPI void BinkNextFrame(HBINK bink);

// The BinkCopyToBuffer surface type that matches a Direct3D 8 surface's
// format, or -1 when there is none.
BINKAPI S32 BinkDX8SurfaceType(IDirect3DSurface8* surface);

#ifdef __cplusplus
}
#endif

#endif
