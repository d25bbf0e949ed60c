// Kernels compiled for one instruction set (flags set in CMakeLists.txt).
#define LQ_ISA_NAMESPACE generic
#define LQ_ISA_LABEL "generic"
#include "kernels_impl.h"
