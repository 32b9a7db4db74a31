// The plug-in's two exported entry points, with plain C names.
#pragma once

#define CENTERLINE_EXPORT __attribute__((visibility("default")))

extern "C" {

// Called by the host once after loading the library: registers the update handlers. No argument is read.
CENTERLINE_EXPORT void zelusr(char* parameter, int* return_code, int parameter_length);

// The library's unload policy: always 3.
CENTERLINE_EXPORT int zelusr_ask_unload();
}
