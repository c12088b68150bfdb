// Sanitizer settings for every test program: an allocation too large to
// serve returns null (the allocator's failure path is under test), and the
// system libraries' own one-time allocations (display, D-Bus, GL drivers)
// are not reported as leaks of ours.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:libX11.so\n"
         "leak:libxcb.so\n"
         "leak:libSDL2\n"
         "leak:libGLX\n"
         "leak:libGL.so\n"
         "leak:dri.so\n"
         "leak:libLLVM\n"
         "leak:libfontconfig\n"
         "leak:libopenal\n";
}
