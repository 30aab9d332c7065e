// ThreadSanitizer's suppressions for every program of a sanitizer build. oneTBB is not
// instrumented, so the sanitizer cannot see its own synchronisation: on a machine with many
// cores its market frees a worker's buffer that another worker compared earlier (memcmp and
// operator delete[] called from libtbb), which it reports as a race. Only calls that oneTBB
// itself makes into the sanitizer's interceptors are left out; the tasks it runs are checked.
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_suppressions() {
  return "called_from_lib:libtbb.so.12\n";
}
