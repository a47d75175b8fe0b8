// The launcher's texts in its five languages, and the readme file that selects each.
#pragma once

// Caption columns of g_captions.
enum CaptionColumn {
  kCaptionPlay,
  kCaptionProfiler,
  kCaptionExit,
  kCaptionInstallArcade,
  kCaptionLaunchArcade,
  kCaptionTitle,
  kCaptionColumns
};

// Rows 0-5: English, French, German, Spanish, Italian, and English again for the "usa" readme.
const int kLanguageCount = 6;

extern const char* const g_readmeNames[kLanguageCount];
extern const char* const g_captions[kLanguageCount][kCaptionColumns];
// The blank between a program and its arguments on a command line.
extern const char* const g_argumentSeparator;
