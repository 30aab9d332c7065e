// AddressSanitizer's options for every program of a sanitizer build, wherever it is started
// from (ctest, a test that runs the host, a developer's shell). GCC 12's runtime takes a
// dynamic TLS block that happens to start 16 bytes into a page for one with a pre-2.25 glibc
// header and reads garbage bounds from before it; LeakSanitizer's tracer then crashes at exit
// after a passing run. Without the __tls_get_addr interceptor it scans the threads' static TLS
// and their stacks as before.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}
