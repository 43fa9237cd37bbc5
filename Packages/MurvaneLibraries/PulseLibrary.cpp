// libpulse's and libpulse-simple's functions the sound server's clients call, over the libraries
// opened on the first connection (they bring some thirty libraries with them: the sound-file
// codecs among them).
#include "MurvaneLibraries/Libraries.h"

#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

// Gives the program C functions with the names and signatures of the PulseAudio headers, so that
// callers are written as if the library were linked. An entry below does two things: while the
// program's static objects are set up it declares its name to the library, and it defines a
// forwarder that looks up the real function on its first call and keeps the pointer. libpulse is
// opened before libpulse-simple, which needs it. One declared name found in neither makes open()
// report an error for the pair, so an added entry raises what an installed library must offer. A
// forwarder called when open() has failed ends the program.
MURVANE_LAZY_LIBRARY(pulse, "PulseAudio", "libpulse.so.0", "libpulse-simple.so.0")

#define MURVANE_PULSE(result, name, parameters, arguments)                                                     \
    MURVANE_LAZY_FUNCTION(murvane::libraries::pulse, result, name, parameters, arguments)

extern "C" {
// The context and its queries.
MURVANE_PULSE(int, pa_context_connect, (pa_context * c, const char *server, pa_context_flags_t flags, const pa_spawn_api *api),
              (c, server, flags, api))
MURVANE_PULSE(void, pa_context_disconnect, (pa_context * c), (c))
MURVANE_PULSE(int, pa_context_errno, (const pa_context *c), (c))
MURVANE_PULSE(pa_operation *, pa_context_get_module_info_list, (pa_context * c, pa_module_info_cb_t cb, void *userdata),
              (c, cb, userdata))
MURVANE_PULSE(pa_operation *, pa_context_get_server_info, (pa_context * c, pa_server_info_cb_t cb, void *userdata),
              (c, cb, userdata))
MURVANE_PULSE(pa_operation *, pa_context_get_sink_info_list, (pa_context * c, pa_sink_info_cb_t cb, void *userdata),
              (c, cb, userdata))
MURVANE_PULSE(pa_operation *, pa_context_get_source_info_list, (pa_context * c, pa_source_info_cb_t cb, void *userdata),
              (c, cb, userdata))
MURVANE_PULSE(pa_operation *, pa_context_get_source_output_info_list,
              (pa_context * c, pa_source_output_info_cb_t cb, void *userdata), (c, cb, userdata))
MURVANE_PULSE(pa_context_state_t, pa_context_get_state, (const pa_context *c), (c))
MURVANE_PULSE(pa_context *, pa_context_new, (pa_mainloop_api * api, const char *name), (api, name))
MURVANE_PULSE(pa_operation *, pa_context_set_default_source,
              (pa_context * c, const char *name, pa_context_success_cb_t cb, void *userdata), (c, name, cb, userdata))
MURVANE_PULSE(void, pa_context_set_state_callback, (pa_context * c, pa_context_notify_cb_t cb, void *userdata),
              (c, cb, userdata))
MURVANE_PULSE(void, pa_context_set_subscribe_callback, (pa_context * c, pa_context_subscribe_cb_t cb, void *userdata),
              (c, cb, userdata))
MURVANE_PULSE(pa_operation *, pa_context_subscribe,
              (pa_context * c, pa_subscription_mask_t mask, pa_context_success_cb_t cb, void *userdata),
              (c, mask, cb, userdata))
MURVANE_PULSE(void, pa_context_unref, (pa_context * c), (c))
MURVANE_PULSE(pa_operation_state_t, pa_operation_get_state, (const pa_operation *o), (o))
MURVANE_PULSE(void, pa_operation_unref, (pa_operation * o), (o))
MURVANE_PULSE(const char *, pa_proplist_gets, (const pa_proplist *p, const char *key), (p, key))
// Property lists of our own: the fuzz target builds the ones the device readers are given.
MURVANE_PULSE(void, pa_proplist_free, (pa_proplist * p), (p))
MURVANE_PULSE(pa_proplist *, pa_proplist_new, (void), ())
MURVANE_PULSE(int, pa_proplist_set, (pa_proplist * p, const char *key, const void *data, size_t nbytes),
              (p, key, data, nbytes))
MURVANE_PULSE(const char *, pa_strerror, (int error), (error))

// Samples.
MURVANE_PULSE(size_t, pa_frame_size, (const pa_sample_spec *spec), (spec))
MURVANE_PULSE(int, pa_sample_spec_valid, (const pa_sample_spec *spec), (spec))
MURVANE_PULSE(size_t, pa_usec_to_bytes, (pa_usec_t t, const pa_sample_spec *spec), (t, spec))

// The main loops.
MURVANE_PULSE(int, pa_mainloop_dispatch, (pa_mainloop * m), (m))
MURVANE_PULSE(void, pa_mainloop_free, (pa_mainloop * m), (m))
MURVANE_PULSE(pa_mainloop_api *, pa_mainloop_get_api, (pa_mainloop * m), (m))
MURVANE_PULSE(pa_mainloop *, pa_mainloop_new, (void), ())
MURVANE_PULSE(int, pa_mainloop_poll, (pa_mainloop * m), (m))
MURVANE_PULSE(int, pa_mainloop_prepare, (pa_mainloop * m, int timeout), (m, timeout))
MURVANE_PULSE(void, pa_threaded_mainloop_free, (pa_threaded_mainloop * m), (m))
MURVANE_PULSE(pa_mainloop_api *, pa_threaded_mainloop_get_api, (pa_threaded_mainloop * m), (m))
MURVANE_PULSE(int, pa_threaded_mainloop_in_thread, (pa_threaded_mainloop * m), (m))
MURVANE_PULSE(void, pa_threaded_mainloop_lock, (pa_threaded_mainloop * m), (m))
MURVANE_PULSE(pa_threaded_mainloop *, pa_threaded_mainloop_new, (void), ())
MURVANE_PULSE(void, pa_threaded_mainloop_signal, (pa_threaded_mainloop * m, int waitForAccept), (m, waitForAccept))
MURVANE_PULSE(int, pa_threaded_mainloop_start, (pa_threaded_mainloop * m), (m))
MURVANE_PULSE(void, pa_threaded_mainloop_stop, (pa_threaded_mainloop * m), (m))
MURVANE_PULSE(void, pa_threaded_mainloop_unlock, (pa_threaded_mainloop * m), (m))
MURVANE_PULSE(void, pa_threaded_mainloop_wait, (pa_threaded_mainloop * m), (m))

// Streams.
MURVANE_PULSE(int, pa_stream_connect_playback,
              (pa_stream * s, const char *device, const pa_buffer_attr *attr, pa_stream_flags_t flags,
               const pa_cvolume *volume, pa_stream *syncStream),
              (s, device, attr, flags, volume, syncStream))
MURVANE_PULSE(int, pa_stream_connect_record,
              (pa_stream * s, const char *device, const pa_buffer_attr *attr, pa_stream_flags_t flags),
              (s, device, attr, flags))
MURVANE_PULSE(int, pa_stream_disconnect, (pa_stream * s), (s))
MURVANE_PULSE(pa_operation *, pa_stream_drain, (pa_stream * s, pa_stream_success_cb_t cb, void *userdata), (s, cb, userdata))
MURVANE_PULSE(int, pa_stream_drop, (pa_stream * s), (s))
MURVANE_PULSE(pa_stream_state_t, pa_stream_get_state, (const pa_stream *s), (s))
MURVANE_PULSE(pa_stream *, pa_stream_new, (pa_context * c, const char *name, const pa_sample_spec *spec, const pa_channel_map *map),
              (c, name, spec, map))
MURVANE_PULSE(int, pa_stream_peek, (pa_stream * s, const void **data, size_t *bytes), (s, data, bytes))
MURVANE_PULSE(void, pa_stream_set_moved_callback, (pa_stream * s, pa_stream_notify_cb_t cb, void *userdata), (s, cb, userdata))
MURVANE_PULSE(void, pa_stream_set_read_callback, (pa_stream * s, pa_stream_request_cb_t cb, void *userdata), (s, cb, userdata))
MURVANE_PULSE(void, pa_stream_set_state_callback, (pa_stream * s, pa_stream_notify_cb_t cb, void *userdata), (s, cb, userdata))
MURVANE_PULSE(void, pa_stream_unref, (pa_stream * s), (s))
MURVANE_PULSE(int, pa_stream_write,
              (pa_stream * s, const void *data, size_t bytes, pa_free_cb_t freeData, int64_t offset, pa_seek_mode_t seek),
              (s, data, bytes, freeData, offset, seek))

// The simple playback connection.
MURVANE_PULSE(int, pa_simple_drain, (pa_simple * s, int *error), (s, error))
MURVANE_PULSE(int, pa_simple_flush, (pa_simple * s, int *error), (s, error))
MURVANE_PULSE(void, pa_simple_free, (pa_simple * s), (s))
MURVANE_PULSE(pa_usec_t, pa_simple_get_latency, (pa_simple * s, int *error), (s, error))
MURVANE_PULSE(pa_simple *, pa_simple_new,
              (const char *server, const char *name, pa_stream_direction_t direction, const char *device,
               const char *streamName, const pa_sample_spec *spec, const pa_channel_map *map,
               const pa_buffer_attr *attr, int *error),
              (server, name, direction, device, streamName, spec, map, attr, error))
MURVANE_PULSE(int, pa_simple_write, (pa_simple * s, const void *data, size_t bytes, int *error), (s, data, bytes, error))
} // extern "C"
