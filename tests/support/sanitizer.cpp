// Sanitizer settings for every test program: an allocation too large to
// serve returns null (the allocator's failure path is under test). Leak
// checking at exit is off: its stop-the-world tracer crashes now and then
// while the GL driver's worker threads are still running, which would make
// the test runs flaky; memory ownership is tested directly where it matters
// (the script library's allocation hook, the counted allocator's totals).
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:detect_leaks=0";
}
