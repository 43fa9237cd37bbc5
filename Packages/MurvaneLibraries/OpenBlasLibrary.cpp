// OpenBLAS's functions the Whisper engine calls, over the library opened on the first model (its
// thread pool starts when it is loaded).
#include "MurvaneLibraries/Libraries.h"

#include <cblas.h>

MURVANE_LAZY_LIBRARY(openBlas, "OpenBLAS", "libopenblas.so.0")

#define MURVANE_BLAS(result, name, parameters, arguments)                                                      \
    MURVANE_LAZY_FUNCTION(murvane::libraries::openBlas, result, name, parameters, arguments)

extern "C" {
MURVANE_BLAS(void, cblas_sgemm,
             (OPENBLAS_CONST enum CBLAS_ORDER order, OPENBLAS_CONST enum CBLAS_TRANSPOSE transposeA,
              OPENBLAS_CONST enum CBLAS_TRANSPOSE transposeB, OPENBLAS_CONST blasint m, OPENBLAS_CONST blasint n,
              OPENBLAS_CONST blasint k, OPENBLAS_CONST float alpha, OPENBLAS_CONST float *a,
              OPENBLAS_CONST blasint lda, OPENBLAS_CONST float *b, OPENBLAS_CONST blasint ldb,
              OPENBLAS_CONST float beta, float *c, OPENBLAS_CONST blasint ldc),
             (order, transposeA, transposeB, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc))
MURVANE_BLAS(void, openblas_set_num_threads, (int threads), (threads))
} // extern "C"
