// Kernels compiled for one instruction set (flags set in CMakeLists.txt).
#define LQ_ISA_NAMESPACE avx2
#define LQ_ISA_LABEL "avx2"
#include "kernels_impl.h"
