// Built with contraction on, unlike every other file: each function below
// must come out as the target's fused multiply-add, scalar and vector, and
// the disassembly check must recognise both before its verdict on the
// library means anything. Where the baseline instruction set has no fused
// form or no vector unit, the functions ask for an extension that has.
#if defined(__x86_64__) || defined(__i386__)
#define TARNWICK_CANARY_SCALAR __attribute__((target("fma")))
#define TARNWICK_CANARY_VECTOR __attribute__((target("fma")))
#elif defined(__s390x__)
#define TARNWICK_CANARY_SCALAR
#define TARNWICK_CANARY_VECTOR __attribute__((target("arch=z14")))
#else
#define TARNWICK_CANARY_SCALAR
#define TARNWICK_CANARY_VECTOR
#endif

typedef double TwoDoubles __attribute__((vector_size(16)));

extern "C" TARNWICK_CANARY_SCALAR double tarnwick_canary_scalar(double a, double b, double c) {
    return a * b + c;
}

extern "C" TARNWICK_CANARY_VECTOR TwoDoubles tarnwick_canary_vector(TwoDoubles a, TwoDoubles b, TwoDoubles c) {
    return a * b + c;
}
