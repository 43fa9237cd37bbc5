// pocketsphinx's and sphinxbase's functions the speech recognizer calls, over the libraries opened
// on the first recognizer (they bring BLAS and LAPACK, whose thread pool starts when loaded).
#include "MurvaneLibraries/Libraries.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <array>
#include <tuple>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

MURVANE_LAZY_LIBRARY(pocketSphinx, "pocketsphinx", "libsphinxbase.so.3", "libpocketsphinx.so.3")

#define MURVANE_SPHINX(result, name, parameters, arguments)                                                    \
    MURVANE_LAZY_FUNCTION(murvane::libraries::pocketSphinx, result, name, parameters, arguments)

extern "C" {
MURVANE_SPHINX(int, cmd_ln_free_r, (cmd_ln_t * config), (config))
MURVANE_SPHINX(void, err_set_logfp, (FILE * stream), (stream))
MURVANE_SPHINX(arg_t const *, ps_args, (void), ())
MURVANE_SPHINX(int, ps_end_utt, (ps_decoder_t * ps), (ps))
MURVANE_SPHINX(int, ps_free, (ps_decoder_t * ps), (ps))
MURVANE_SPHINX(char const *, ps_get_hyp, (ps_decoder_t * ps, int32 *bestScore), (ps, bestScore))
MURVANE_SPHINX(uint8, ps_get_in_speech, (ps_decoder_t * ps), (ps))
MURVANE_SPHINX(ps_decoder_t *, ps_init, (cmd_ln_t * config), (config))
MURVANE_SPHINX(int, ps_process_raw, (ps_decoder_t * ps, int16 const *data, size_t samples, int noSearch, int fullUtterance),
               (ps, data, samples, noSearch, fullUtterance))
MURVANE_SPHINX(void, ps_seg_frames, (ps_seg_t * segment, int *startFrame, int *endFrame), (segment, startFrame, endFrame))
MURVANE_SPHINX(ps_seg_t *, ps_seg_iter, (ps_decoder_t * ps), (ps))
MURVANE_SPHINX(ps_seg_t *, ps_seg_next, (ps_seg_t * segment), (segment))
MURVANE_SPHINX(char const *, ps_seg_word, (ps_seg_t * segment), (segment))
MURVANE_SPHINX(int, ps_start_utt, (ps_decoder_t * ps), (ps))

[[maybe_unused]] static const bool murvane_declared_cmd_ln_init = murvane::libraries::pocketSphinx().declare("cmd_ln_init");

// Its options are name and value pairs ended by a null name. A variadic list cannot be passed on,
// so the pairs are read here and given to the library's function with null pointers after them
// (it reads up to the first null one).
cmd_ln_t *cmd_ln_init(cmd_ln_t *config, arg_t const *definitions, int32 strict, ...)
{
    constexpr std::size_t maximumPairs = 16;
    std::array<const char *, 2 * maximumPairs + 1> options{};
    va_list arguments;
    va_start(arguments, strict);
    std::size_t count = 0;
    while (const char *name = va_arg(arguments, const char *)) {
        if (count + 2 >= options.size()) {
            va_end(arguments);
            std::fprintf(stderr, "cmd_ln_init: more than %zu options\n", maximumPairs);
            std::abort();
        }
        options[count++] = name;
        // A name without a value: the library refuses the list, as it would have.
        if (!(options[count++] = va_arg(arguments, const char *)))
            break;
    }
    va_end(arguments);
    using Function = cmd_ln_t *(*)(cmd_ln_t *, arg_t const *, int32, ...);
    static const auto function = reinterpret_cast<Function>(murvane::libraries::pocketSphinx().function("cmd_ln_init"));
    return std::apply([&](auto... option) { return function(config, definitions, strict, option...); }, options);
}
} // extern "C"
