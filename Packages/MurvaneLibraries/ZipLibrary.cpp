// libzip's functions the exports and the reading of a model out of its package call, over the library opened on the first archive (it brings
// the compression and crypto libraries with it).
#include "MurvaneLibraries/Libraries.h"

#include <zip.h>

// Lets archive code call libzip by its usual names while the library itself is loaded only when
// first needed. The entries below declare their names before main, and open() looks for them all
// before it reports success; after that a forwarder finds its function once and then calls it
// through the kept pointer. Callers check zip().open() before the first archive call, because a
// forwarder has no way to return a loading error and aborts.
MURVANE_LAZY_LIBRARY(zip, "libzip", "libzip.so.4")

#define MURVANE_ZIP(result, name, parameters, arguments)                                                       \
    MURVANE_LAZY_FUNCTION(murvane::libraries::zip, result, name, parameters, arguments)

extern "C" {
// libzip's ownership rules pass straight through these forwarders. A failed zip_close leaves the
// archive allocated, so zip_discard is still needed to release it. zip_file_add takes over the
// source only when it succeeds; after a failure the caller still owns it and releases it with
// zip_source_free. zip_open and zip_fdopen report failure as a plain int, which the zip_error
// functions at the end turn into text: init with the code, read the string, then fini.
MURVANE_ZIP(int, zip_close, (zip_t * archive), (archive))
MURVANE_ZIP(zip_int64_t, zip_dir_add, (zip_t * archive, const char *name, zip_flags_t flags), (archive, name, flags))
MURVANE_ZIP(void, zip_discard, (zip_t * archive), (archive))
MURVANE_ZIP(zip_int64_t, zip_file_add, (zip_t * archive, const char *name, zip_source_t *source, zip_flags_t flags),
            (archive, name, source, flags))
MURVANE_ZIP(zip_t *, zip_open, (const char *path, int flags, int *error), (path, flags, error))
MURVANE_ZIP(zip_t *, zip_fdopen, (int descriptor, int flags, int *error), (descriptor, flags, error))
MURVANE_ZIP(zip_source_t *, zip_source_file, (zip_t * archive, const char *path, zip_uint64_t start, zip_int64_t length),
            (archive, path, start, length))
MURVANE_ZIP(void, zip_source_free, (zip_source_t * source), (source))
MURVANE_ZIP(const char *, zip_strerror, (zip_t * archive), (archive))
MURVANE_ZIP(zip_int64_t, zip_name_locate, (zip_t * archive, const char *name, zip_flags_t flags), (archive, name, flags))
MURVANE_ZIP(int, zip_stat_index, (zip_t * archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t *stat),
            (archive, index, flags, stat))
MURVANE_ZIP(zip_file_t *, zip_fopen_index, (zip_t * archive, zip_uint64_t index, zip_flags_t flags),
            (archive, index, flags))
MURVANE_ZIP(zip_int64_t, zip_fread, (zip_file_t * file, void *buffer, zip_uint64_t length), (file, buffer, length))
MURVANE_ZIP(int, zip_fclose, (zip_file_t * file), (file))
MURVANE_ZIP(const char *, zip_file_strerror, (zip_file_t * file), (file))
MURVANE_ZIP(void, zip_stat_init, (zip_stat_t * stat), (stat))
MURVANE_ZIP(void, zip_error_init_with_code, (zip_error_t * error, int code), (error, code))
MURVANE_ZIP(const char *, zip_error_strerror, (zip_error_t * error), (error))
MURVANE_ZIP(void, zip_error_fini, (zip_error_t * error), (error))
} // extern "C"
