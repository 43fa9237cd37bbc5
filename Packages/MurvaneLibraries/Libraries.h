// The libraries the programs open on first use, each opened by the module that needs it.
#pragma once

#include "MurvaneLibraries/LazyLibrary.h"

namespace murvane::libraries {

// SQLite: the local cache of lists and recordings.
LazyLibrary &sqlite();
// pocketsphinx and sphinxbase (and the BLAS they need): the on-device speech recognizer.
LazyLibrary &pocketSphinx();
// OpenBLAS: the Whisper engine's matrix work.
LazyLibrary &openBlas();
// libical: the local calendars' iCalendar files.
LazyLibrary &ical();
// libzip: zip archives of exported files.
LazyLibrary &zip();
// libpulse and libpulse-simple: capture, devices and playback through the sound server.
LazyLibrary &pulse();
// FFmpeg's libavutil, libswresample, libswscale, libavcodec and libavformat: recording, playback,
// imports, the record chime and the onboarding film (defined in MurvaneFFmpeg, which the modules
// that call FFmpeg link).
LazyLibrary &ffmpeg();

} // namespace murvane::libraries
