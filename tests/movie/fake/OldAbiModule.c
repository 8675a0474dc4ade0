/* A movie module of an older interface version: the platform must refuse it
   without calling anything in its table. */
#include <stddef.h>

struct OldModule {
    int abiVersion;
    void* functions[7];
};

static const struct OldModule kOld = {1, {NULL, NULL, NULL, NULL, NULL, NULL, NULL}};

__attribute__((visibility("default"))) const struct OldModule* varnel_movie_module(void)
{
    return &kOld;
}
