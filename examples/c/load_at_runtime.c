/* A host that knows the library only by its file name, as R, Python or a
 * Windows program would: load it at run time, look both entries up by name,
 * call them. Usage: tarnwick-example [path to the library]. */
#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#define LIBRARY_HANDLE HMODULE
#define OPEN_LIBRARY(path) LoadLibraryA(path)
#define FIND_ENTRY(library, name) ((void (*)(void))GetProcAddress(library, name))
#else
#include <dlfcn.h>
#define LIBRARY_HANDLE void *
#define OPEN_LIBRARY(path) dlopen(path, RTLD_NOW | RTLD_LOCAL)
#define FIND_ENTRY(library, name) ((void (*)(void))dlsym(library, name))
#endif

#ifndef TARNWICK_LIBRARY_PATH
#define TARNWICK_LIBRARY_PATH "libTarnwick.so"
#endif

typedef double (*subr_entry)(int, double, const double *, const double *);
typedef void (*cdf_entry)(const int *, const double *, const double *, const double *, double *);

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : TARNWICK_LIBRARY_PATH;
    LIBRARY_HANDLE library = OPEN_LIBRARY(path);
    if (!library) {
        fprintf(stderr, "cannot load %s\n", path);
        return 1;
    }
    subr_entry subr = (subr_entry)FIND_ENTRY(library, "subr");
    cdf_entry cdf = (cdf_entry)FIND_ENTRY(library, "cdf");
    if (!subr || !cdf) {
        fprintf(stderr, "%s does not export cdf and subr\n", path);
        return 1;
    }

    const int n = 2;
    const double x = 2.5, p[] = {0.5, 0.25}, w[] = {1, 2};
    double by_reference = 0;
    cdf(&n, &x, p, w, &by_reference);
    const double by_value = subr(n, x, p, w);

    printf("P(S <= 2.5) = %.17g\n", by_reference);
    if (by_reference != 0.875 || memcmp(&by_reference, &by_value, sizeof by_value) != 0) {
        fprintf(stderr, "cdf gave %a and subr %a, expected 0x1.cp-1 from both\n", by_reference, by_value);
        return 1;
    }
    return 0;
}
