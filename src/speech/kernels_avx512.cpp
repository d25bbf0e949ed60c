// Kernels compiled for one instruction set (flags set in CMakeLists.txt).
#define LQ_ISA_NAMESPACE avx512
#define LQ_ISA_LABEL "avx512"
#include "kernels_impl.h"
